#ifndef BRENVIK_ENGINE_VALUE_QUESTION_H
#define BRENVIK_ENGINE_VALUE_QUESTION_H

// The question the search asks of its answer sources, value by value, and what a run's
// sources share: the least value k' >= k of a node's unknown i whose reduced system the
// particular-solution finder solves, and that solution.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"

#include "engine/fibre_search.h"
#include "engine/shared_cache.h"
#include "structure/node_structure.h"
#include "structure/structure_answers.h"

// The original indices of a node's unknowns, ascending.
using Columns = std::vector<_4ti2_::Index>;

// A node's matrix: the columns S of the system's matrix, built as a 4ti2 array only when a
// computation needs one.
class NodeMatrix {
   public:
    NodeMatrix(const _4ti2_::VectorArray& original, const Columns& S)
        : original_(original), S_(S) {}

    _4ti2_::Size rows() const {
        return original_.get_number();
    }
    _4ti2_::Size columns() const {
        return static_cast<_4ti2_::Size>(S_.size());
    }
    IntegerType entry(_4ti2_::Index row, _4ti2_::Index column) const {
        return original_[row][S_[static_cast<std::size_t>(column)]];
    }
    _4ti2_::VectorArray& matrix() {
        if (!built_) {
            matrix_ = _4ti2_::VectorArray(rows(), columns(), 0);
            for (_4ti2_::Index r = 0; r < rows(); ++r) {
                for (_4ti2_::Index c = 0; c < columns(); ++c) {
                    matrix_[r][c] = entry(r, c);
                }
            }
            built_ = true;
        }
        return matrix_;
    }

   private:
    const _4ti2_::VectorArray& original_;
    const Columns& S_;
    bool built_ = false;
    _4ti2_::VectorArray matrix_;
};

struct FlatBasis;
struct HomogeneousAnswer;

// The caches of a run, shared by its workers: bases per (column set, fixed unknown), about
// 256 MB of entries, and homogeneous answers per column set, which are small.
struct AnswerCaches {
    SharedCache<std::shared_ptr<const FlatBasis>> bases{std::size_t{32} << 20};
    SharedCache<std::shared_ptr<const HomogeneousAnswer>> homogeneous{std::size_t{8} << 20};
};

// What the workers of one run share besides the caches: whether the run must end early
// because its arithmetic left 64 bits with nobody to redo it, or because one of its threads
// is on its way out with an exception (4ti2's arithmetic wrapped, memory ran out).
struct RunState {
    std::atomic<bool> needs_exact{false};
    std::atomic<bool> failed{false};
};

// What the answers of a run need: its options and state, its solution structure and its
// caches. Copies share the state and the caches.
struct AnswerRun {
    explicit AnswerRun(const SearchOptions& run_options)
        : options(&run_options),
          caches(std::make_shared<AnswerCaches>()),
          run(std::make_shared<RunState>()) {}

    const SearchOptions* options;
    // The solution structure, rows sorted by degree_order_less, when known: the Hilbert basis
    // and, for an inhomogeneous system, its minimal solutions (null for a homogeneous one).
    const _4ti2_::VectorArray* hilbert = nullptr;
    const _4ti2_::VectorArray* minimal = nullptr;
    SupportRows hilbert_supports;
    std::shared_ptr<AnswerCaches> caches;
    std::shared_ptr<RunState> run;
};

// Whether the run is to end now: stopped by the caller, past 64 bits without a redo, or
// failed.
inline bool halted(const AnswerRun& run) {
    const std::atomic<bool>* const stop = run.options->stop;
    return (stop != nullptr && stop->load(std::memory_order_relaxed)) ||
           run.run->needs_exact.load(std::memory_order_relaxed) ||
           run.run->failed.load(std::memory_order_relaxed);
}

// The 64-bit arithmetic of a normal form or of a reduced right-hand side left its range: the
// overflow handler may redo the run exactly (the driver's replaces the process); when it
// returns, the value is answered by the particular-solution finder, or has none. Without a
// handler the run ends.
void overflowed(const AnswerRun& run);

// Reports a difference found by the audit: to the caller's handler, or on standard error
// before the process aborts.
void audit_failure(const AnswerRun& run, const char* what);

// The reduced system of a node without unknown i at value k: b - k A_i and its flag, every
// entry wrapped to 64 bits. False when one had to wrap.
bool reduced_rhs(const NodeMatrix& A, const _4ti2_::Vector& b, _4ti2_::Index i, IntegerType k,
                 _4ti2_::Vector& rhs, int& flag);

// What an answer source makes of value k. Solved: x holds the answer at k. Unsolvable: k has
// no solution. Moved: k was moved forward past values proved to have none; ask again there.
// Pass: the source does not answer k (which it may have moved forward as for Moved); the next
// source is asked at k.
enum class Reply { Solved, Unsolvable, Moved, Pass };

// The question about unknown i of one node, with what every source of answers to it needs:
// the node, its reduced matrix, its place in the structure (null: none), the value at which
// the reduced system is homogeneous, and the particular-solution finder, which every audit
// compares with.
struct ValueQuestion {
    ValueQuestion(const AnswerRun& run_answers, NodeMatrix& node_A, _4ti2_::Vector& node_b,
                  const _4ti2_::Vector& node_x0, const Columns& node_S, _4ti2_::Index unknown,
                  NodeMatrix& node_reduced_A, const Columns& node_reduced_S,
                  const NodeStructure* node_structure);

    // Whether the reduced system at k is homogeneous.
    bool homogeneous_at(IntegerType k) const {
        return homogeneous_value == -2 || homogeneous_value == k;
    }
    // The finder's own answer for value k.
    bool reference(IntegerType k, _4ti2_::Vector& x);
    // In audit mode: the finder must reject every value from `from` to before `to`, values a
    // source skipped as having no solution.
    void audit_skipped(IntegerType from, IntegerType to);
    // The reply for a source's answer at k (found: 1 with y, or 0), y moved into x when found;
    // in audit mode the finder must agree, else `what` is reported.
    Reply agreed(IntegerType k, int found, const _4ti2_::Vector& y, _4ti2_::Vector& x,
                 const char* what);

    const AnswerRun& run;
    NodeMatrix& A;
    _4ti2_::Vector& b;
    const _4ti2_::Vector& x0;
    const Columns& S;
    const _4ti2_::Index i;
    NodeMatrix& reduced_A;
    const Columns& reduced_S;
    const NodeStructure* const node;
    // The value of unknown i at which the reduced right-hand side is zero: -1 for none, -2
    // when it is zero at every value (a zero column and a zero right-hand side).
    IntegerType homogeneous_value = -1;
    // The reduced right-hand side, for the finder's computations.
    _4ti2_::Vector rhs;
};

// What every answer source starts from: the question. A source adds
// `Reply answer(IntegerType& k, IntegerType end, _4ti2_::Vector& x)` and whatever state it keeps
// from value to value.
class AnswerSource {
   public:
    explicit AnswerSource(ValueQuestion& question) : q_(question) {}

   protected:
    ValueQuestion& q_;
};

#endif
