// brenvik-structure ALGORITHM THREADS PARENT: the solution structure of one system, computed by
// Normaliz in a process of its own, so that the driver neither loads Normaliz nor shares its
// threads, interrupts or faults.
//
// Standard input: "flag m n", then m rows of n coefficients and the right-hand side, decimal.
// Standard output: first the protocol's version line (kStructureProtocolLine, "brenvik-structure
// 1"), then "structure ALGORITHM" (the algorithm whose result it is), the number of
// Hilbert basis rows and those rows, the number of minimal solutions (0 when flag is 0) and
// those rows, then "end"; one row a line, entries decimal of any size. "failed" when Normaliz
// fails, "dropped" when it dropped a goal on numbers too large for its conversions. Exit status 0
// after any answer, 2 on bad arguments or input. Standard error is not used: the driver points it
// at /dev/null, where Normaliz's failed assertions go.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <poll.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "libnormaliz/libnormaliz.h"
#include "structure/normaliz_structure.h"
#include "structure/structure_algorithm.h"

namespace {

// A stream that drops everything, for Normaliz's verbose and error output.
std::ostream& discarding() {
    class Discard : public std::streambuf {
        int overflow(int c) override {
            return c == EOF ? 0 : c;
        }
    };
    static Discard buffer;
    static std::ostream stream(&buffer);
    return stream;
}

// Ends the process when the reader of standard output goes away (the driver ended, or replaced
// itself by another program), so that no computation outlives the run that asked for it.
void end_with_reader() {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        return;
    }
    std::thread([] {
        for (;;) {
            pollfd out{STDOUT_FILENO, 0, 0};
            if (poll(&out, 1, -1) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                _exit(1);
            }
        }
    }).detach();
}

// Reads "flag m n" and the rows; false on malformed input.
bool read_system(std::istream& in, BigRows& A, std::vector<mpz_class>& b, std::size_t& n,
                 bool& inhomogeneous) {
    int flag = 0;
    std::size_t m = 0;
    if (!(in >> flag >> m >> n) || n == 0) {
        return false;
    }
    inhomogeneous = flag != 0;
    A.assign(m, std::vector<mpz_class>(n));
    b.assign(m, 0);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (!(in >> A[i][j])) {
                return false;
            }
        }
        if (!(in >> b[i])) {
            return false;
        }
    }
    return true;
}

static_assert(static_cast<int>(NormalizAlgorithm::library) + 1 == kStructureAlgorithms,
              "NormalizAlgorithm lists the named algorithms in their order");

// The algorithm `name` names; false for none.
bool named_algorithm(const char* name, NormalizAlgorithm& algorithm) {
    const int index = structure_algorithm_index(name);
    if (index < 0) {
        return false;
    }
    algorithm = static_cast<NormalizAlgorithm>(index);
    return true;
}

void put_rows(const BigRows& rows, std::ostream& out) {
    out << rows.size() << '\n';
    for (const auto& row : rows) {
        for (std::size_t j = 0; j < row.size(); ++j) {
            out << (j > 0 ? " " : "") << row[j].get_str();
        }
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    // A parent killed outright must not leave Normaliz running on every core.
    const long parent = std::strtol(argv[3], nullptr, 10);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        return 1;
    }
    end_with_reader();
    NormalizAlgorithm algorithm = NormalizAlgorithm::dual;
    const int threads = std::atoi(argv[2]);
    if (!named_algorithm(argv[1], algorithm) || threads < 1) {
        return 2;
    }
    BigRows A;
    std::vector<mpz_class> b;
    std::size_t n = 0;
    bool inhomogeneous = false;
    if (!read_system(std::cin, A, b, n, inhomogeneous)) {
        return 2;
    }
    libnormaliz::setVerboseDefault(false);
    libnormaliz::setVerboseOutput(discarding());
    libnormaliz::setErrorOutput(discarding());
    libnormaliz::set_thread_limit(threads);
    NormalizStructure s;
    std::ostringstream answer;
    answer << kStructureProtocolLine << '\n';
    if (!normaliz_structure(A, b, n, inhomogeneous, algorithm, s)) {
        answer << "failed\n";
    } else if (s.goals_dropped) {
        answer << "dropped\n";
    } else {
        answer << "structure " << kStructureAlgorithmNames[static_cast<int>(s.algorithm)] << '\n';
        put_rows(s.hilbert, answer);
        put_rows(s.minimal, answer);
        answer << "end\n";
    }
    std::cout << answer.str();
    std::cout.flush();
    return std::cout ? 0 : 1;
}
