#include "inpout.h"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

#include "groebner/VectorArrayStream.h"
#include "groebner/VectorStream.h"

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
    // Vectors, not lists: a line of millions of coefficients takes 4 bytes for each.
    std::vector<int> coefs;
    std::vector<int> rhs;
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

namespace {

// Room for the 256 characters that a segment scan may store and the terminating null.
constexpr int segment_size = 256 + 1;

// A file in the current directory, its name made from the template "4ti2XXXXXX" by mkstemp,
// removed when the object goes out of scope: it never outlives the reader that made it, on any
// path. Streams on it are declared after it, so they are closed before it is removed.
class TempFile {
   public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (created_) {
            static_cast<void>(std::remove(name_));
        }
    }
    // Reserves the file; false when mkstemp fails. The descriptor is closed at once: the file
    // is written through a stream opened by name.
    bool create() {
        const int fd = mkstemp(name_);
        if (fd < 0) {
            return false;
        }
        close(fd);
        created_ = true;
        return true;
    }
    const char* name() const {
        return name_;
    }

   private:
    char name_[11] = "4ti2XXXXXX";
    bool created_ = false;
};

void syntax_error(const char* detail) {
    std::cerr << "Error sintactico: " << detail << std::endl;
}

// What reading one decimal integer found: none, a number in the 32-bit range, or one beyond it.
enum class Scan { none, number, out_of_range };

// Reads, as "%d%n" would, the integer at the start of `s` (white space and a sign allowed
// before its digits) into `value` and the characters it takes into `used`; unlike "%d", a
// number outside the 32-bit range is reported instead of read as some other value.
Scan scan_int(const char* s, int& value, int& used) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s) {
        return Scan::none;
    }
    used = static_cast<int>(end - s);
    if (errno == ERANGE || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
        return Scan::out_of_range;
    }
    value = static_cast<int>(v);
    return Scan::number;
}

// Reads, as fscanf's "%d" would, one integer from `in`: white space, a sign, the digits. The
// first character after it stays in the input.
Scan scan_int(FILE* in, int& value) {
    std::string text;
    int c = std::fgetc(in);
    while (c != EOF && std::isspace(c) != 0) {
        c = std::fgetc(in);
    }
    if (c == '-' || c == '+') {
        text += static_cast<char>(c);
        c = std::fgetc(in);
    }
    while (c != EOF && std::isdigit(c) != 0) {
        text += static_cast<char>(c);
        c = std::fgetc(in);
    }
    if (c != EOF) {
        std::ungetc(c, in);
    }
    int used = 0;
    return scan_int(text.c_str(), value, used);
}

void range_error(const char* reader) {
    std::cerr << reader << ": numero fuera del rango de enteros de 32 bits.\n";
}

}  // namespace

int read_equations(FILE* in, VectorArray& A, Vector& b, int& flag) {
    std::cout << "ecuaciones normales\n";
    TempFile coef_file;
    if (!coef_file.create()) {
        std::cerr << "No se pudo crear el fichero temporal de coef.\n";
        return 0;
    }
    std::ofstream coef_out(coef_file.name(), std::ios::out | std::ios::trunc);
    TempFile rhs_file;
    if (!rhs_file.create()) {
        std::cerr << "No se pudo crear el fichero temporal termino indep.\n";
        return 0;
    }
    std::ofstream rhs_out(rhs_file.name(), std::ios::out | std::ios::trunc);
    if (coef_out.fail() || rhs_out.fail()) {
        std::cerr << "Error al crear un archivo temporal.\n";
        return 0;
    }

    int result = 1;
    int previous = 0;
    int rows = 0;
    flag = 0;
    char segment[segment_size] = {};
    bool point = false;
    while (!point && std::fscanf(in, "%256[^=,.]", segment) == 1) {
        // The coefficients are the integers at the start of the segment; the rest is ignored.
        int count = 0;
        int pos = 0;
        int value = 0;
        int used = 0;
        Scan scan = Scan::none;
        while ((scan = scan_int(segment + pos, value, used)) == Scan::number) {
            coef_out << value << ' ';
            ++count;
            pos += used;
        }
        if (scan == Scan::out_of_range) {
            range_error("read_equations");
            return 0;
        }
        if (count == 0) {
            syntax_error("debe especificar al menos un coeficiente");
            result = 0;
            break;
        }
        if (previous != 0 && count != previous) {
            syntax_error("numero de coeficientes distinto al de la fila anterior");
            result = 0;
            break;
        }
        // Counted before its right-hand side is known: a missing one makes the read-back fail.
        ++rows;
        coef_out << '\n';
        previous = count;
        int rhs = 0;
        int scanned = 0;
        const int equals = std::fgetc(in);
        if (equals == '=') {
            const Scan rhs_scan = scan_int(in, rhs);
            if (rhs_scan == Scan::out_of_range) {
                range_error("read_equations");
                return 0;
            }
            if (rhs_scan == Scan::number) {
                scanned = 1 + (std::fscanf(in, "%256[^0-9-]", segment) == 1 ? 1 : 0);
            }
        } else if (equals != EOF) {
            std::ungetc(equals, in);
        }
        if (scanned < 1) {
            syntax_error("dede especificar el termino independiente");
            result = 0;
            break;
        }
        if (scanned == 2 && std::strchr(segment, '.') != nullptr) {
            point = true;
        }
        if (rhs != 0) {
            flag = 1;
        }
        rhs_out << rhs << ' ';
    }
    rhs_out << '\n';
    coef_out.close();
    rhs_out.close();

    VectorArray matrix(rows, previous, 0);
    std::ifstream coef_in(coef_file.name());
    coef_in >> matrix;
    if (coef_in.fail()) {
        std::cerr << "Error al leer el fichero de coef.\n";
        return 0;
    }
    coef_in.close();

    Vector rhs_vector(rows, 0);
    std::ifstream rhs_in(rhs_file.name());
    rhs_in >> rhs_vector;
    if (rhs_in.fail()) {
        std::cerr << "Error al leer el fichero de terminos indep.\n";
        return 0;
    }
    rhs_in.close();

    A = matrix;
    replace_vector(b, rhs_vector);
    return result;
}

int read_equations(VectorArray& A, Vector& b, int& flag) {
    return read_equations(stdin, A, b, flag);
}

namespace {

// True when `rest`, what a chunk holds after its last number, is white space and then a sign
// as its last character.
bool lone_sign_at_end(const char* rest) {
    const std::size_t len = std::strlen(rest);
    if (len == 0 || (rest[len - 1] != '-' && rest[len - 1] != '+')) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < len; ++i) {
        if (std::isspace(static_cast<unsigned char>(rest[i])) == 0) {
            return false;
        }
    }
    return true;
}

// How reading the coefficients of one equation ended.
enum class Chunks { complete, syntax_error, out_of_range };

// Reads the coefficients of one equation from `in` in chunks through `chunk`, up to and
// including its '=', counting them in `cols` and writing them to `coef_out`. Ends after a
// syntax message when a chunk cannot be read or the equation has no coefficient, and at once,
// without a message, at a number outside the 32-bit range.
Chunks read_coefficient_chunks(FILE* in, char* chunk, int& cols, std::ofstream& coef_out) {
    bool equals = false;
    while (!equals) {
        if (std::fscanf(in, "%256[^=,.]", chunk) != 1) {
            syntax_error("no hay termino independiente");
            return Chunks::syntax_error;
        }
        const bool full = std::strlen(chunk) == segment_size - 1;
        bool cut = false;
        int cut_value = 0;
        int cut_pos = 0;
        int cut_used = 0;
        int pos = 0;
        int value = 0;
        int used = 0;
        Scan scan = Scan::none;
        while ((scan = scan_int(chunk + pos, value, used)) == Scan::number) {
            if (full && pos + used == segment_size - 1) {
                // The number reaches the end of a full chunk: its digits may go on in the input.
                cut = true;
                cut_value = value;
                cut_pos = pos;
                cut_used = used;
                break;
            }
            ++cols;
            coef_out << value << ' ';
            if (coef_out.bad()) {
                std::cout << "fallo de escritura de coef.\n";
            }
            std::cout << value << " * " << used << " (" << cols << ")\n";
            pos += used;
        }
        if (scan == Scan::out_of_range) {
            return Chunks::out_of_range;
        }
        if (!cut && full && lone_sign_at_end(chunk + pos)) {
            // A sign that is the last character of a full chunk belongs to the number that
            // the next chunk begins with: give it back to the input.
            std::ungetc(chunk[segment_size - 2], in);
        }
        int next = 0;
        if (cut) {
            std::cout << "_d " << cut_pos << ", _i " << cut_used << std::endl;
            // The whole number, its digits after the boundary included, must be in range.
            std::string whole(chunk + cut_pos, static_cast<std::size_t>(cut_used));
            ++cols;
            coef_out << cut_value;
            std::cout << cut_value;
            next = std::fgetc(in);
            while (next != EOF && std::isdigit(next) != 0) {
                const char digit = static_cast<char>(next);
                chunk[0] = digit;
                whole += digit;
                std::cout << "cifra " << digit << ", ";
                coef_out << digit;
                if (coef_out.bad()) {
                    std::cout << "fallo de escritura de coef.\n";
                }
                next = std::fgetc(in);
            }
            std::cout << " (" << cols << ")\n";
            coef_out << ' ';
            int joined = 0;
            int joined_used = 0;
            if (scan_int(whole.c_str(), joined, joined_used) == Scan::out_of_range) {
                return Chunks::out_of_range;
            }
        } else {
            next = std::fgetc(in);
        }
        if (next == '=') {
            equals = true;
        } else {
            std::cout << "devolucion.\n";
            std::ungetc(next, in);
        }
        if (cols == 0) {
            syntax_error("debe especificar al menos un coeficiente");
            return Chunks::syntax_error;
        }
    }
    return Chunks::complete;
}

}  // namespace

int read_long_equations_para_olvidar(FILE* in, VectorArray& A, Vector& b, int& flag) {
    std::cout << "ecuaciones largas\n";
    TempFile coef_file;
    if (!coef_file.create()) {
        std::cerr << "No se pudo obtener el nombre del fichero temporal de coef.\n";
        return 0;
    }
    std::cout << "Fichero de coef. : " << coef_file.name() << std::endl;
    std::ofstream coef_out(coef_file.name(), std::ios::out | std::ios::trunc);
    TempFile rhs_file;
    if (!rhs_file.create()) {
        std::cerr << "No se pudo obtener el nombre del fichero temporal termino indep.\n";
        return 0;
    }
    std::cout << "Fichero de indep. : " << rhs_file.name() << std::endl;
    std::ofstream rhs_out(rhs_file.name(), std::ios::out | std::ios::trunc);
    if (coef_out.fail() || rhs_out.fail()) {
        std::cerr << "Error al crear un archivo temporal.\n";
        return 0;
    }

    int result = 1;
    int previous = 0;
    int rows = 0;
    flag = 0;
    char chunk[segment_size] = {};
    bool point = false;
    while (!point) {
        int cols = 0;
        // A failed chunk step still lets the equation be counted and its right-hand side be
        // scanned; that scan then fails in turn unless input is left to take.
        const Chunks chunks = read_coefficient_chunks(in, chunk, cols, coef_out);
        if (chunks == Chunks::out_of_range) {
            range_error("read_long_equations_para_olvidar");
            return 0;
        }
        if (chunks == Chunks::syntax_error) {
            result = 0;
        }
        if (previous != 0 && cols != previous) {
            syntax_error("numero de coeficientes distinto al de la fila anterior");
            result = 0;
            break;
        }
        ++rows;
        coef_out << std::endl;
        previous = cols;
        int rhs = 0;
        const Scan rhs_scan = scan_int(in, rhs);
        if (rhs_scan == Scan::out_of_range) {
            range_error("read_long_equations_para_olvidar");
            return 0;
        }
        const int scanned =
            rhs_scan == Scan::none ? 0 : 1 + (std::fscanf(in, "%1[,.]", chunk) == 1 ? 1 : 0);
        if (scanned < 1) {
            syntax_error("dede especificar el termino independiente");
            result = 0;
            break;
        }
        if (scanned == 2 && chunk[0] == '.') {
            point = true;
        } else if (scanned == 2) {
            std::cout << "siguiente ecuacion.\n" << std::endl;
        } else {
            // Without a separator the buffer still holds what the last chunk left in it.
            std::cout << "Salio el caracter " << chunk[0];
        }
        if (rhs != 0) {
            flag = 1;
        }
        rhs_out << rhs << ' ';
        if (rhs_out.fail()) {
            std::cout << "fallo de escritura de term. indep.\n";
        }
        std::cout << "Num. de filas = " << rows << std::endl;
        std::cout << "Num. de columnas = " << cols << std::endl;
        std::cout << "Termino indep. = " << rhs << std::endl;
    }
    rhs_out << std::endl;
    coef_out.close();
    rhs_out.close();
    if (coef_out.fail() || coef_out.bad() || rhs_out.fail() || rhs_out.bad()) {
        std::cout << "fallo al cerrar los ficheros intermedios.\n";
    }

    Vector rhs_vector(rows, 0);
    std::cout << "Termino indep. creado\n" << rhs_vector << std::endl;
    std::ifstream rhs_in(rhs_file.name());
    rhs_in >> rhs_vector;
    if (rhs_in.fail()) {
        std::cerr << "Error al leer el fichero de terminos indep.\n";
        return 0;
    }
    rhs_in.close();
    std::cout << "Termino indep. leido\n" << rhs_vector << "\n vacio?\n";

    VectorArray matrix(rows, previous, 0);
    std::ifstream coef_in(coef_file.name());
    coef_in >> matrix;
    std::cout << matrix.get_number() << " x " << matrix.get_size() << std::endl;
    if (coef_in.fail()) {
        std::cerr << "Error al leer el fichero de coef.\n";
        return 0;
    }
    coef_in.close();

    A = matrix;
    replace_vector(b, rhs_vector);
    return result;
}

namespace {

void write_indent(int indent) {
    for (int i = 0; i < indent; ++i) {
        std::cout << ' ';
    }
}

}  // namespace

void display_eqsystem(const VectorArray& A, const Vector& b, int indent) {
    const int nfil = A.get_number();
    // The condition text is part of the failure report.
    // clang-format off
    assert(nfil == b.get_size());
    // clang-format on
    for (int i = 0; i < nfil; ++i) {
        write_indent(indent);
        for (int j = 0; j < A.get_size(); ++j) {
            std::cout << A[i][j] << ' ';
        }
        std::cout << "= " << b[i] << (i + 1 < nfil ? ",\n" : ".\n");
    }
}

void display_ieqsystem(const VectorArray& Ab, int indent) {
    const int rows = Ab.get_number();
    for (int i = 0; i < rows; ++i) {
        write_indent(indent);
        for (int j = 1; j < Ab.get_size(); ++j) {
            std::cout << Ab[i][j] << ' ';
        }
        std::cout << "= " << Ab[i][0] << (i + 1 < rows ? ",\n" : ".\n");
    }
}

void display_array(const VectorArray& M, int indent) {
    for (int i = 0; i < M.get_number(); ++i) {
        write_indent(indent);
        std::cout << "| ";
        for (int j = 0; j < M.get_size(); ++j) {
            std::cout << M[i][j] << ' ';
        }
        std::cout << "|\n";
    }
}

void display_vector(const Vector& v, int indent) {
    for (int i = 0; i < v.get_size(); ++i) {
        write_indent(indent);
        std::cout << "| " << v[i] << " |\n";
    }
}
