#include "solution_structure.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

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
using Rows = std::vector<std::vector<IntegerType>>;

// Points Normaliz's verbose and error streams at a stream that drops everything.
void silence_normaliz() {
    struct NullBuffer : std::streambuf {
        int overflow(int c) override {
            return traits_type::not_eof(c);
        }
    };
    static NullBuffer buffer;
    static std::ostream null_stream(&buffer);
    libnormaliz::setVerboseDefault(false);
    libnormaliz::setVerboseOutput(null_stream);
    libnormaliz::setErrorOutput(null_stream);
}

// Sets Normaliz's interrupt flag once `seconds` (> 0) of wall time have passed, unless it is
// destroyed first; the destructor clears the flag, so that later computations run. The flag
// (a volatile sig_atomic_t) is Normaliz's only way in: its loops read it at many points and then
// throw an InterruptException.
class Watchdog {
   public:
    explicit Watchdog(double seconds) {
        if (seconds > 0) {
            thread_ = std::thread([this, seconds] {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!stopped_.wait_for(lock, std::chrono::duration<double>(seconds),
                                       [this] { return done_; })) {
                    libnormaliz::nmz_interrupted = 1;
                }
            });
        }
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        libnormaliz::nmz_interrupted = 0;
    }

   private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    std::thread thread_;
};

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

// One run under a time limit (0: none), with Normaliz's global settings made first; s is
// emptied unless the run is done.
Outcome attempt(const VectorArray& A, const Vector& b, int flag, StructureAlgorithm algorithm,
                int threads, double seconds, SolutionStructure& s) {
    assert(threads >= 1);
    silence_normaliz();
    libnormaliz::set_thread_limit(threads);
    Outcome outcome = Outcome::failed;
    {
        const Watchdog watchdog(seconds);
        outcome = compute(A, b, flag != 0, algorithm, s);
    }
    if (outcome != Outcome::done) {
        clear(A.get_size(), s);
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
    // Most structures take a moment on one thread. OpenMP's waiting threads spin, which costs
    // more than it gains then, and far more when other processes share the processors: the
    // likelier algorithm first runs alone briefly, and only a structure that takes longer
    // gets the threads.
    if (threads > 1) {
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
