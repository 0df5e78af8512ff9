#include "inpout.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#include "datman.h"

using _4ti2_::Vector;
using _4ti2_::VectorArray;

int command_line(int argc, char** argv) {
    int result = 1;
    int i = 1;
    while (i < argc && result != 0) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "--ayuda") {
            std::cout << "No documentada.\n";
            result = 0;
        } else {
            std::ifstream probe(argv[i]);
            if (probe.is_open()) {
                probe.close();
                result = i;
            } else {
                std::cout << "El parametro indicado es incorrecto.\n";
                result = 0;
            }
        }
        ++i;
    }
    if (i == 1) {
        return -1;
    }
    return result;
}

int command_line_with_args(int argc, char** argv, int nopts, char** opts,
                           std::list<std::string>& found) {
    int matches = 0;
    for (int o = 0; o < nopts; ++o) {
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], opts[o], 10) == 0) {
                found.emplace_back(argv[i]);
                ++matches;
                break;
            }
        }
    }
    if (argc <= 1) {
        return -1;
    }
    return matches > 0 ? matches : argc - 1;
}

int read_long_equations(std::istream& in, VectorArray& A, Vector& b, int& flag) {
    enum class State { coefficients, rhs, finished };
    std::list<int> coefs;
    std::list<int> rhs;
    // Coefficients of each comma-separated segment; the last entry is the current segment.
    std::vector<int> segment_counts(1, 0);
    int rows = 0;
    int cols = 0;
    State state = State::coefficients;

    in >> std::skipws;
    while (state != State::finished) {
        if (in.eof()) {
            std::cerr << "read_long_equations: fin de fichero inesperado.\n";
            return 0;
        }
        int value = 0;
        if (in >> value) {
            if (state == State::coefficients) {
                coefs.push_back(value);
                ++cols;
                ++segment_counts.back();
            } else {
                rhs.push_back(value);
                ++rows;
            }
            continue;
        }
        // A failed extraction stores 0 when no digits were read and the extreme value of the
        // type when the digits overflowed it.
        if (value != 0) {
            std::cerr << "read_long_equations: numero fuera del rango de enteros de 32 bits.\n";
            return 0;
        }
        in.clear();
        char c = 0;
        if (!(in >> c)) {
            std::cerr << "read_long_equations: fallo de lectura indeterminado.\n";
            return 0;
        }
        switch (c) {
            case '.':
                state = State::finished;
                break;
            case '=':
                state = State::rhs;
                break;
            case ',':
                state = State::coefficients;
                cols = 0;
                segment_counts.push_back(0);
                break;
            default:
                std::cerr << "read_long_equations: caracter leido " << c << std::endl;
                return 0;
        }
    }

    // Every segment must hold one row of coefficients (one equation per segment) or all
    // segments together the rows (rows first, then all right-hand sides): never cut a row
    // across segments, drop coefficients or read past them.
    for (const int count : segment_counts) {
        if (count != cols) {
            std::cerr << "read_long_equations: las ecuaciones tienen distinto numero de "
                         "coeficientes.\n";
            return 0;
        }
    }
    const long long expected = static_cast<long long>(rows) * cols;
    if (static_cast<long long>(coefs.size()) != expected) {
        std::cerr << "read_long_equations: hay " << coefs.size() << " coeficientes para " << rows
                  << " ecuaciones de " << cols << " incognitas.\n";
        return 0;
    }

    VectorArray matrix(rows, cols, 0);
    Vector rhs_vector(rows, 0);
    int inhomogeneous = 0;
    auto coef = coefs.begin();
    auto value = rhs.begin();
    for (int k = 0; k < rows; ++k, ++value) {
        rhs_vector[k] = *value;
        if (*value != 0) {
            inhomogeneous = 1;
        }
        for (int j = 0; j < cols; ++j, ++coef) {
            matrix[k][j] = *coef;
        }
    }
    A = matrix;
    replace_vector(b, rhs_vector);
    flag = inhomogeneous;
    return 1;
}

int read_long_equations(VectorArray& A, Vector& b, int& flag) {
    return read_long_equations(std::cin, A, b, flag);
}
