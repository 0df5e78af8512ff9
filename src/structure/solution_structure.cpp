#include "structure/solution_structure.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <new>
#include <ostream>
#include <poll.h>
#include <streambuf>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fourti2/fourti2_call.h"
#include "libnormaliz/libnormaliz.h"

using _4ti2_::Index;
using _4ti2_::Size;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

using Matrix = std::vector<std::vector<mpz_class>>;

// Wall time of the first attempt of each algorithm, and the factor by which later ones grow.
constexpr double kFirstSlice = 8.0;
constexpr double kSliceGrowth = 4.0;
constexpr double kSingleThreadSlice = 0.25;
constexpr Size kThreadedUnknowns = 20;
using Rows = std::vector<std::vector<IntegerType>>;

// Points Normaliz's verbose and error streams at a stream that drops everything.
void silence_normaliz() {
    libnormaliz::setVerboseDefault(false);
    libnormaliz::setVerboseOutput(discarding_stream());
    libnormaliz::setErrorOutput(discarding_stream());
}

// The rows of A as Normaliz's equations: (A_i) for a homogeneous system, (A_i, -b_i) for an
// inhomogeneous one.
Matrix equations(const VectorArray& A, const Vector& b, bool inhomogeneous) {
    Matrix rows;
    for (Index i = 0; i < A.get_number(); ++i) {
        std::vector<mpz_class> row;
        for (Index j = 0; j < A.get_size(); ++j) {
            row.emplace_back(static_cast<long>(A[i][j]));
        }
        if (inhomogeneous) {
            row.emplace_back(-static_cast<mpz_class>(static_cast<long>(b[i])));
        }
        rows.push_back(row);
    }
    return rows;
}

// The first n entries of each row of `m`, or false when one does not fit IntegerType.
bool to_rows(const Matrix& m, Size n, Rows& out) {
    for (const auto& row : m) {
        if (static_cast<Size>(row.size()) < n) {
            return false;
        }
        std::vector<IntegerType> r;
        for (Index j = 0; j < n; ++j) {
            if (!row[j].fits_slong_p()) {
                return false;
            }
            r.push_back(static_cast<IntegerType>(row[j].get_si()));
        }
        out.push_back(r);
    }
    return true;
}

// `rows` sorted lexicographically ascending, as an array of n columns.
VectorArray sorted_array(Rows rows, Size n) {
    std::sort(rows.begin(), rows.end());
    VectorArray a(static_cast<Size>(rows.size()), n, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (Index j = 0; j < n; ++j) {
            a[static_cast<Index>(i)][j] = rows[i][j];
        }
    }
    return a;
}

// How one run of Normaliz ended.
enum class Outcome { done, interrupted, failed, too_large };

// Runs Normaliz on A x = b with the given algorithm and fills hilbert and minimal on success.
Outcome compute(const VectorArray& A, const Vector& b, bool inhomogeneous,
                StructureAlgorithm algorithm, SolutionStructure& s) {
    const Size n = A.get_size();
    std::map<libnormaliz::InputType, Matrix> input;
    input[libnormaliz::Type::signs] = Matrix{std::vector<mpz_class>(n, 1)};
    if (A.get_number() > 0) {
        input[inhomogeneous ? libnormaliz::Type::inhom_equations : libnormaliz::Type::equations] =
            equations(A, b, inhomogeneous);
    }
    libnormaliz::ConeProperties goals(libnormaliz::ConeProperty::HilbertBasis);
    if (inhomogeneous) {
        goals.set(libnormaliz::ConeProperty::ModuleGenerators);
    }
    if (algorithm == StructureAlgorithm::dual) {
        goals.set(libnormaliz::ConeProperty::DualMode);
    } else if (algorithm == StructureAlgorithm::primal) {
        goals.set(libnormaliz::ConeProperty::PrimalMode);
    }
    Rows hilbert;
    Rows minimal;
    try {
        libnormaliz::Cone<mpz_class> cone(input);
        cone.compute(goals);
        // On numbers too large for its conversions Normaliz may drop goals ("Reducing
        // computation goals") and leave the Hilbert basis or the module generators empty;
        // every algorithm meets the same numbers.
        if (!cone.isComputed(libnormaliz::ConeProperty::HilbertBasis) ||
            (inhomogeneous && !cone.isComputed(libnormaliz::ConeProperty::ModuleGenerators))) {
            return Outcome::too_large;
        }
        if (!to_rows(cone.getHilbertBasis(), n, hilbert) ||
            (inhomogeneous && !to_rows(cone.getModuleGenerators(), n, minimal))) {
            return Outcome::too_large;
        }
    } catch (const libnormaliz::InterruptException&) {
        return Outcome::interrupted;
    } catch (const libnormaliz::NormalizException&) {
        return Outcome::failed;
    } catch (const std::exception&) {
        return Outcome::failed;
    }
    s.hilbert = sorted_array(hilbert, n);
    s.minimal = sorted_array(minimal, n);
    s.algorithm = algorithm;
    return Outcome::done;
}

// Empties s: no rows, n columns, no algorithm.
void clear(Size n, SolutionStructure& s) {
    s.hilbert = VectorArray(0, n, 0);
    s.minimal = VectorArray(0, n, 0);
    s.algorithm = StructureAlgorithm::none;
}

// The flat form of an outcome and its rows, as the child process sends them.
void put_rows(const VectorArray& a, std::vector<std::int64_t>& data) {
    data.push_back(a.get_number());
    data.push_back(a.get_size());
    for (Index i = 0; i < a.get_number(); ++i) {
        for (Index j = 0; j < a.get_size(); ++j) {
            data.push_back(a[i][j]);
        }
    }
}

bool get_rows(const std::vector<std::int64_t>& data, std::size_t& at, Size n, VectorArray& a) {
    if (data.size() - at < 2 || data[at] < 0 || data[at + 1] != n) {
        return false;
    }
    const auto rows = static_cast<std::size_t>(data[at]);
    at += 2;
    if (n > 0 && rows > (data.size() - at) / static_cast<std::size_t>(n)) {
        return false;
    }
    a = VectorArray(static_cast<Size>(rows), n, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        for (Index j = 0; j < n; ++j) {
            a[static_cast<Index>(i)][j] = data[at++];
        }
    }
    return true;
}

// Writes all of data to fd; false when it cannot.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// In the child: one run of Normaliz, its outcome and rows written to fd.
[[noreturn]] void run_child(int fd, pid_t parent, const VectorArray& A, const Vector& b, int flag,
                            StructureAlgorithm algorithm, int threads) {
    // A parent killed outright must not leave Normaliz running on every core.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(1);
    }
    // Failures are reported to the parent, not on the standard streams: Normaliz's failed
    // assertions write to standard error directly.
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
        _exit(1);
    }
    close(null_fd);
    std::set_new_handler(nullptr);
    std::signal(SIGFPE, SIG_DFL);
    silence_normaliz();
    libnormaliz::set_thread_limit(threads);
    SolutionStructure s;
    clear(A.get_size(), s);
    const Outcome outcome = compute(A, b, flag != 0, algorithm, s);
    std::vector<std::int64_t> data{static_cast<std::int64_t>(outcome)};
    put_rows(s.hilbert, data);
    put_rows(s.minimal, data);
    const bool sent = write_all(fd, reinterpret_cast<const char*>(data.data()),
                                data.size() * sizeof(std::int64_t));
    _exit(sent ? 0 : 1);
}

// One run of Normaliz in a child process, given up (the child killed) after `seconds` of wall
// time (0: no limit); s is emptied unless the run is done. Normaliz's threads, its interrupts
// and its faults stay in the child, so that a crash or a stray thread there costs this
// process nothing but the structure; the child starts from a process that has run no Normaliz
// threads.
Outcome attempt(const VectorArray& A, const Vector& b, int flag, StructureAlgorithm algorithm,
                int threads, double seconds, SolutionStructure& s) {
    assert(threads >= 1);
    clear(A.get_size(), s);
    int fds[2];
    if (pipe(fds) != 0) {
        return Outcome::failed;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return Outcome::failed;
    }
    if (child == 0) {
        close(fds[0]);
        run_child(fds[1], parent, A, b, flag, algorithm, threads);
    }
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    std::vector<char> bytes;
    bool timed_out = false;
    char buffer[1 << 16];
    for (;;) {
        int wait_ms = -1;
        if (seconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(left, 1000000LL));
        }
        pollfd ready{fds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, wait_ms);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(fds[0]);
    if (timed_out) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        return Outcome::interrupted;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        bytes.size() % sizeof(std::int64_t) != 0 || bytes.empty()) {
        return Outcome::failed;
    }
    std::vector<std::int64_t> data(bytes.size() / sizeof(std::int64_t));
    std::memcpy(data.data(), bytes.data(), bytes.size());
    const Size n = A.get_size();
    std::size_t at = 1;
    VectorArray hilbert;
    VectorArray minimal;
    if (data[0] < 0 || data[0] > static_cast<std::int64_t>(Outcome::too_large) ||
        !get_rows(data, at, n, hilbert) || !get_rows(data, at, n, minimal) || at != data.size()) {
        return Outcome::failed;
    }
    const auto outcome = static_cast<Outcome>(data[0]);
    if (outcome == Outcome::done) {
        s.hilbert = hilbert;
        s.minimal = minimal;
        s.algorithm = algorithm;
    }
    return outcome;
}

// The structure of a system without unknowns, which Normaliz does not take: no Hilbert basis,
// and the empty vector as the one minimal solution of an inhomogeneous system whose right-hand
// sides are all 0.
void structure_without_unknowns(const Vector& b, int flag, SolutionStructure& s) {
    bool solvable = true;
    for (Index i = 0; i < b.get_size(); ++i) {
        solvable = solvable && b[i] == 0;
    }
    s.minimal = VectorArray(flag != 0 && solvable ? 1 : 0, 0, 0);
}

// True when some rows show every solution bounded: a row whose coefficients are all >= 0 bounds
// each unknown with a positive coefficient in it (by b_i, or to 0 when b_i = 0).
bool rows_bound_every_unknown(const VectorArray& A) {
    std::vector<bool> bounded(static_cast<std::size_t>(A.get_size()), false);
    for (Index i = 0; i < A.get_number(); ++i) {
        bool nonnegative = true;
        for (Index j = 0; j < A.get_size(); ++j) {
            nonnegative = nonnegative && A[i][j] >= 0;
        }
        for (Index j = 0; nonnegative && j < A.get_size(); ++j) {
            if (A[i][j] > 0) {
                bounded[static_cast<std::size_t>(j)] = true;
            }
        }
    }
    return std::all_of(bounded.begin(), bounded.end(), [](bool x) { return x; });
}

}  // namespace

int solution_structure_by(const VectorArray& A, const Vector& b, int flag,
                          StructureAlgorithm algorithm, int threads, double seconds,
                          SolutionStructure& s) {
    assert(algorithm != StructureAlgorithm::none);
    assert(b.get_size() == A.get_number());
    clear(A.get_size(), s);
    if (A.get_size() == 0) {
        structure_without_unknowns(b, flag, s);
        return 1;
    }
    return attempt(A, b, flag, algorithm, threads, seconds, s) == Outcome::done ? 1 : 0;
}

int solution_structure(const VectorArray& A, const Vector& b, int flag, int threads, double seconds,
                       SolutionStructure& s) {
    assert(b.get_size() == A.get_number());
    clear(A.get_size(), s);
    if (A.get_size() == 0) {
        structure_without_unknowns(b, flag, s);
        return 1;
    }
    // Dual mode is fast on cones with large Hilbert bases and few equations, but slow on
    // bounded systems, where a triangulation of the (trivial) cone or, for b != 0, Normaliz's
    // own choice (lattice points by projection) finish at once. The likelier one runs first;
    // while they run out of time the two alternate in slices that grow fourfold, so a wrong
    // guess costs a bounded factor of the better one's time. An algorithm that fails otherwise
    // is not run again; an entry beyond 64 bits ends the search, as every algorithm finds it.
    const bool bounded = rows_bound_every_unknown(A);
    StructureAlgorithm order[2] = {StructureAlgorithm::dual, StructureAlgorithm::dual};
    order[bounded ? 0 : 1] = flag != 0 ? StructureAlgorithm::library : StructureAlgorithm::primal;
    bool usable[2] = {true, true};
    const auto start = std::chrono::steady_clock::now();
    // Most structures of narrow systems take a moment on one thread. OpenMP's waiting threads
    // spin, which costs more than it gains then, and far more when other processes share the
    // processors: for them the likelier algorithm first runs alone briefly, and only a
    // structure that takes longer gets the threads.
    if (threads > 1 && A.get_size() < kThreadedUnknowns) {
        const double first =
            seconds > 0 ? std::min(kSingleThreadSlice, seconds) : kSingleThreadSlice;
        const Outcome outcome = attempt(A, b, flag, order[0], 1, first, s);
        if (outcome == Outcome::done) {
            return 1;
        }
        if (outcome == Outcome::too_large) {
            return 0;
        }
        usable[0] = outcome == Outcome::interrupted;
    }
    double slice = kFirstSlice;
    for (int round = 0; usable[0] || usable[1]; ++round) {
        const int k = round % 2;
        if (k == 0 && round > 0) {
            slice *= kSliceGrowth;
        }
        if (!usable[k]) {
            continue;
        }
        double limit = slice;
        if (seconds > 0) {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (spent >= seconds) {
                return 0;
            }
            limit = std::min(slice, seconds - spent);
        }
        const Outcome outcome = attempt(A, b, flag, order[k], threads, limit, s);
        if (outcome == Outcome::done) {
            return 1;
        }
        if (outcome == Outcome::too_large) {
            return 0;
        }
        usable[k] = outcome == Outcome::interrupted;
    }
    return 0;
}
