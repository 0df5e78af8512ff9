#include "structure/normaliz_structure.h"

#include <exception>
#include <map>

#include "libnormaliz/libnormaliz.h"
#include "structure/primal_trust.h"

namespace {

using Cone = libnormaliz::Cone<mpz_class>;

// The cone of A x = b, x >= 0: equations (A_i) for a homogeneous system, inhomogeneous
// equations (A_i, -b_i) for the other, and every coordinate nonnegative.
std::map<libnormaliz::InputType, BigRows> cone_input(const BigRows& A,
                                                     const std::vector<mpz_class>& b, std::size_t n,
                                                     bool inhomogeneous) {
    std::map<libnormaliz::InputType, BigRows> input;
    input[libnormaliz::Type::signs] = BigRows{std::vector<mpz_class>(n, 1)};
    if (A.empty()) {
        return input;
    }
    BigRows rows = A;
    if (inhomogeneous) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].push_back(-b[i]);
        }
    }
    input[inhomogeneous ? libnormaliz::Type::inhom_equations : libnormaliz::Type::equations] = rows;
    return input;
}

// True when the primal algorithm can be believed on the cone (see primal_algorithm_trusted).
// A triangulation uses the extreme rays, and for an inhomogeneous system the vertices of the
// polyhedron (their denominator the homogenizing coordinate). Normaliz triangulates them in
// the coordinates of its sublattice (for this pointed cone, the integral points of the cone's
// linear span), where a simplex's volume is the absolute value of the determinant of its
// generators' coordinates; Hadamard's bound on those coordinates is as valid as on the ambient
// ones (that lattice is integral), and often much smaller: either bound may decide.
bool trusted_for_primal(Cone& cone, bool inhomogeneous) {
    libnormaliz::ConeProperties goals(libnormaliz::ConeProperty::ExtremeRays);
    if (inhomogeneous) {
        goals.set(libnormaliz::ConeProperty::VerticesOfPolyhedron);
    }
    cone.compute(goals);
    BigRows generators = cone.getExtremeRays();
    if (inhomogeneous) {
        const BigRows& vertices = cone.getVerticesOfPolyhedron();
        generators.insert(generators.end(), vertices.begin(), vertices.end());
    }
    if (generators.empty()) {
        return true;
    }
    const libnormaliz::Matrix<mpz_class> ambient(generators);
    const std::size_t dim = ambient.rank();
    if (primal_algorithm_trusted(generators, dim)) {
        return true;
    }
    const BigRows internal = cone.getSublattice().to_sublattice(ambient).get_elements();
    // Hadamard's bound can exceed the largest simplex by far (large coefficients beside small
    // ones): with few generators, every simplex's volume is computed.
    return primal_algorithm_trusted(internal, dim) || every_simplex_volume_bounded(internal, dim);
}

// The first n entries of each row.
BigRows first_columns(const BigRows& rows, std::size_t n) {
    BigRows out;
    for (const auto& row : rows) {
        out.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// Computes the structure on `cone` by `algorithm`, by projection and lifting when `project`;
// throws as Normaliz does.
void compute_on(Cone& cone, std::size_t n, bool inhomogeneous, NormalizAlgorithm algorithm,
                bool project, NormalizStructure& s) {
    libnormaliz::ConeProperties goals(libnormaliz::ConeProperty::HilbertBasis);
    if (inhomogeneous) {
        goals.set(libnormaliz::ConeProperty::ModuleGenerators);
    }
    if (project) {
        goals.set(libnormaliz::ConeProperty::Projection);
    } else if (algorithm == NormalizAlgorithm::dual) {
        goals.set(libnormaliz::ConeProperty::DualMode);
    } else if (algorithm == NormalizAlgorithm::primal) {
        goals.set(libnormaliz::ConeProperty::PrimalMode);
    }
    cone.compute(goals);
    s.algorithm = algorithm;
    s.goals_dropped =
        !cone.isComputed(libnormaliz::ConeProperty::HilbertBasis) ||
        (inhomogeneous && !cone.isComputed(libnormaliz::ConeProperty::ModuleGenerators));
    if (s.goals_dropped) {
        s.hilbert.clear();
        s.minimal.clear();
        return;
    }
    s.hilbert = first_columns(cone.getHilbertBasis(), n);
    s.minimal = inhomogeneous ? first_columns(cone.getModuleGenerators(), n) : BigRows{};
}

enum class Computed { done, not_applicable, failed };

// Libnormaliz's verbose output pointed at a SubdivisionWatch for one computation; the previous
// stream and verbosity come back after it.
class WatchedVerbosity {
   public:
    explicit WatchedVerbosity(long limit)
        : watch_(limit),
          stream_(&watch_),
          previous_(libnormaliz::verboseOutput()),
          was_verbose_(libnormaliz::verbose) {
        libnormaliz::setVerboseOutput(stream_);
        // The cone's own verbosity, taken from this default, prints the attempts; the
        // library's global one prints the sums.
        libnormaliz::setVerboseDefault(true);
    }
    ~WatchedVerbosity() {
        libnormaliz::setVerboseDefault(was_verbose_);
        libnormaliz::setVerboseOutput(previous_);
    }
    WatchedVerbosity(const WatchedVerbosity&) = delete;
    WatchedVerbosity& operator=(const WatchedVerbosity&) = delete;
    const SubdivisionWatch& watch() const {
        return watch_;
    }

   private:
    SubdivisionWatch watch_;
    std::ostream stream_;
    std::ostream& previous_;
    bool was_verbose_;
};

// compute_on a fresh cone of A x = b; `not_applicable` when Normaliz refuses the method.
Computed compute_structure(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                           bool inhomogeneous, NormalizAlgorithm algorithm, bool project,
                           NormalizStructure& s) {
    try {
        Cone cone(cone_input(A, b, n, inhomogeneous));
        compute_on(cone, n, inhomogeneous, algorithm, project, s);
        return Computed::done;
    } catch (const libnormaliz::NotComputableException&) {
        return Computed::not_applicable;
    } catch (const std::exception&) {
        return Computed::failed;
    }
}

// `algorithm` (primal or Normaliz's own choice) at libnormaliz's own evaluation bound
// (`bound`), where a large simplex is subdivided instead of enumerated: `done` only when the
// verbose output shows that no subdivision can have lost a simplex (see SubdivisionWatch), else
// `failed`.
Computed compute_subdivided(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                            bool inhomogeneous, NormalizAlgorithm algorithm, long bound,
                            NormalizStructure& s) {
    postpone_above(bound);
    Computed computed = Computed::failed;
    {
        const WatchedVerbosity watched(bound / 10);
        computed = compute_structure(A, b, n, inhomogeneous, algorithm, false, s);
        if (computed == Computed::done && !watched.watch().every_subdivision_small()) {
            computed = Computed::failed;
        }
    }
    postpone_no_simplex();
    return computed;
}

}  // namespace

bool subdivided_structure(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                          bool inhomogeneous, NormalizAlgorithm algorithm, long bound,
                          NormalizStructure& s) {
    return compute_subdivided(A, b, n, inhomogeneous, algorithm, bound, s) == Computed::done;
}

bool normaliz_structure(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                        bool inhomogeneous, NormalizAlgorithm requested, NormalizStructure& s) {
    postpone_no_simplex();
    // libnormaliz 3.9.4 can lose the Hilbert basis elements of a simplex it postpones (fixed
    // in Normaliz 3.11.0). A triangulation first runs at the library's own bound, which
    // subdivides large simplices (far faster than enumerating their points), and is believed
    // when its subdivisions lost none. Failing that, it runs with the bound raised, where only
    // a simplex above kPostponedSimplexVolume is postponed, and is believed when the extreme
    // rays show that no simplex of it can be that large; otherwise the dual algorithm answers,
    // which does not triangulate. Normaliz's own choice
    // for an inhomogeneous system is first asked to project and lift, which does not
    // triangulate either (an unbounded polyhedron refuses it); an assertion that its 3.9.4
    // can fail there ends the helper, and the caller turns to the dual algorithm.
    if (requested == NormalizAlgorithm::library && inhomogeneous &&
        compute_structure(A, b, n, true, NormalizAlgorithm::library, true, s) == Computed::done) {
        return true;
    }
    NormalizAlgorithm algorithm = requested;
    if (algorithm != NormalizAlgorithm::dual &&
        subdivided_structure(A, b, n, inhomogeneous, algorithm, kLibraryEvaluationBound, s)) {
        return true;
    }
    try {
        Cone cone(cone_input(A, b, n, inhomogeneous));
        if (algorithm != NormalizAlgorithm::dual && !trusted_for_primal(cone, inhomogeneous)) {
            algorithm = NormalizAlgorithm::dual;
        }
        compute_on(cone, n, inhomogeneous, algorithm, false, s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool primal_trusted_on(const BigRows& A, const std::vector<mpz_class>& b, std::size_t n,
                       bool inhomogeneous) {
    try {
        Cone cone(cone_input(A, b, n, inhomogeneous));
        return trusted_for_primal(cone, inhomogeneous);
    } catch (const std::exception&) {
        return false;
    }
}
