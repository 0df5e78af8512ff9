#include "runtime/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <streambuf>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "runtime/write_all.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds first_draw(1);
constexpr std::chrono::milliseconds redraw(250);
constexpr std::chrono::milliseconds tick(20);
constexpr char erase_line[] = "\r\033[K";

std::atomic<std::uint64_t> nodes{0};
std::atomic<std::uint64_t> solutions{0};
std::atomic<std::uint64_t> placed_total{0};
std::atomic<ProgressPhase> phase{ProgressPhase::search};
// The engine's cuts while it computes the structure; no cuts: computed elsewhere.
std::atomic<std::uint64_t> structure_cut{0};
std::atomic<std::uint64_t> structure_cuts{0};
std::atomic<std::uint64_t> structures_rejected{0};
std::atomic<std::uint64_t> structure_elements{0};
std::atomic<std::uint64_t> structure_candidates{0};

// Handshake between the reporter and whoever erases the line: the reporter raises `drawing`,
// then looks at `stopping`; the eraser raises `stopping`, then waits for `drawing` to fall.
// Either the reporter sees the stop or the eraser waits for the line to be complete.
std::atomic<bool> stopping{false};
std::atomic<bool> drawing{false};
std::atomic<bool> shown{false};

// Owned by the thread that calls progress_start and progress_stop. Never destroyed at exit, so
// a process that ends while the reporter runs does not stop on a joinable thread.
std::thread* reporter = nullptr;
// Set in a forked child, where the thread of `reporter` does not exist.
bool orphaned = false;

// Writes to standard error, where a failed write leaves nothing to do.
void write_error(const char* text, std::size_t size) {
    static_cast<void>(write_all(STDERR_FILENO, text, size));
}

// Formats the progress line after `elapsed` into `line`; returns its length.
std::size_t format_line(char* line, std::size_t capacity, Clock::duration elapsed) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const auto hours = static_cast<long long>(seconds / 3600);
    const auto minutes = static_cast<long long>(seconds / 60 % 60);
    const auto rest = static_cast<long long>(seconds % 60);
    const auto count = static_cast<unsigned long long>(solutions.load(std::memory_order_relaxed));
    int length = 0;
    switch (phase.load(std::memory_order_relaxed)) {
        case ProgressPhase::structure:
            if (structure_cuts.load(std::memory_order_relaxed) != 0) {
                length = std::snprintf(
                    line, capacity,
                    "\restructura de soluciones: corte %llu de %llu  elementos: %llu  "
                    "candidatos: %llu  tiempo: %lld:%02lld:%02lld",
                    static_cast<unsigned long long>(structure_cut.load(std::memory_order_relaxed)),
                    static_cast<unsigned long long>(structure_cuts.load(std::memory_order_relaxed)),
                    static_cast<unsigned long long>(
                        structure_elements.load(std::memory_order_relaxed)),
                    static_cast<unsigned long long>(
                        structure_candidates.load(std::memory_order_relaxed)),
                    hours, minutes, rest);
                break;
            }
            length = std::snprintf(line, capacity,
                                   "\restructura de soluciones  tiempo: %lld:%02lld:%02lld", hours,
                                   minutes, rest);
            break;
        case ProgressPhase::placing:
            length = std::snprintf(
                line, capacity, "\rcolocando: %llu de %llu  tiempo: %lld:%02lld:%02lld", count,
                static_cast<unsigned long long>(placed_total.load(std::memory_order_relaxed)),
                hours, minutes, rest);
            break;
        case ProgressPhase::search:
            length = std::snprintf(
                line, capacity, "\rnodos: %llu  soluciones: %llu  tiempo: %lld:%02lld:%02lld",
                static_cast<unsigned long long>(nodes.load(std::memory_order_relaxed)), count,
                hours, minutes, rest);
            break;
    }
    if (length < 0) {
        return 0;
    }
    auto used = static_cast<std::size_t>(length) < capacity ? static_cast<std::size_t>(length)
                                                            : capacity - 1;
    const auto rejected =
        static_cast<unsigned long long>(structures_rejected.load(std::memory_order_relaxed));
    const int tail = rejected != 0 ? std::snprintf(line + used, capacity - used,
                                                   "  estructuras rechazadas: %llu\033[K", rejected)
                                   : std::snprintf(line + used, capacity - used, "\033[K");
    if (tail > 0) {
        used = std::min(capacity - 1, used + static_cast<std::size_t>(tail));
    }
    return used;
}

void report(const Clock::time_point start) {
    Clock::time_point next = start + first_draw;
    while (!stopping.load()) {
        std::this_thread::sleep_for(tick);
        const Clock::time_point now = Clock::now();
        if (now < next) {
            continue;
        }
        next = now + redraw;
        char line[192] = {};
        const std::size_t length = format_line(line, sizeof line, now - start);
        drawing.store(true);
        if (!stopping.load()) {
            write_error(line, length);
            shown.store(true);
        }
        drawing.store(false);
    }
}

// Ends the drawing for good and erases the line if one is shown.
void erase() {
    stopping.store(true);
    while (drawing.load()) {
    }
    if (shown.exchange(false)) {
        write_error(erase_line, sizeof erase_line - 1);
    }
}

// Stands in for std::cerr's buffer while the reporter runs: the first text written through it
// ends the line for good and erases it, so that a message (4ti2 writes its fatal ones there
// before it ends the process) starts on a clean line.
class ErasingBuffer : public std::streambuf {
   public:
    std::streambuf* target = nullptr;

   protected:
    int overflow(int c) override {
        erase();
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return target->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        erase();
        return target->sputn(text, count);
    }
    int sync() override {
        return target->pubsync();
    }
};

// Made by the first progress_start that shows the line (no allocation before main, where
// running out of memory could not be reported), never destroyed: std::cerr may still be
// flushed through it while the process ends.
ErasingBuffer* cerr_buffer = nullptr;

// A forked child has no reporter thread: it draws nothing, leaves the parent's line alone and
// does not wait for a drawing that was under way in the parent when it forked.
extern "C" void forget_reporter() {
    stopping.store(true);
    drawing.store(false);
    shown.store(false);
    orphaned = true;
}

}  // namespace

void progress_add_nodes(std::uint64_t n) {
    nodes.fetch_add(n, std::memory_order_relaxed);
}

void progress_set_solutions(std::uint64_t n) {
    solutions.store(n, std::memory_order_relaxed);
}

void progress_set_phase(ProgressPhase p) {
    phase.store(p, std::memory_order_relaxed);
}

void progress_set_structure(std::uint64_t cut, std::uint64_t cuts, std::uint64_t elements,
                            std::uint64_t candidates) {
    structure_cut.store(cut, std::memory_order_relaxed);
    structure_elements.store(elements, std::memory_order_relaxed);
    structure_candidates.store(candidates, std::memory_order_relaxed);
    structure_cuts.store(cuts, std::memory_order_relaxed);
}

void progress_set_placed(std::uint64_t placed, std::uint64_t total) {
    placed_total.store(total, std::memory_order_relaxed);
    solutions.store(placed, std::memory_order_relaxed);
}

ProgressCounters progress_counters() {
    ProgressCounters c;
    c.phase = phase.load(std::memory_order_relaxed);
    c.nodes = nodes.load(std::memory_order_relaxed);
    c.solutions = solutions.load(std::memory_order_relaxed);
    c.placed_total = placed_total.load(std::memory_order_relaxed);
    c.structure_cut = structure_cut.load(std::memory_order_relaxed);
    c.structure_cuts = structure_cuts.load(std::memory_order_relaxed);
    c.structure_elements = structure_elements.load(std::memory_order_relaxed);
    c.structure_candidates = structure_candidates.load(std::memory_order_relaxed);
    c.structures_rejected = structures_rejected.load(std::memory_order_relaxed);
    return c;
}

void progress_reset() {
    nodes.store(0, std::memory_order_relaxed);
    solutions.store(0, std::memory_order_relaxed);
    phase.store(ProgressPhase::search, std::memory_order_relaxed);
    structure_cuts.store(0, std::memory_order_relaxed);
    structures_rejected.store(0, std::memory_order_relaxed);
}

void progress_start() {
    progress_reset();
    if (reporter != nullptr || isatty(STDERR_FILENO) == 0) {
        return;
    }
    static const bool fork_handler = pthread_atfork(nullptr, nullptr, forget_reporter) == 0;
    static_cast<void>(fork_handler);
    stopping.store(false);
    if (cerr_buffer == nullptr) {
        cerr_buffer = new ErasingBuffer;
    }
    try {
        reporter = new std::thread(report, Clock::now());
    } catch (const std::system_error&) {
        return;  // no line: the run goes on without
    }
    cerr_buffer->target = std::cerr.rdbuf(cerr_buffer);
}

void progress_stop() {
    if (reporter == nullptr || orphaned) {
        return;
    }
    stopping.store(true);
    reporter->join();
    delete reporter;
    reporter = nullptr;
    erase();
    std::cerr.rdbuf(cerr_buffer->target);
}

void progress_abandon() {
    erase();
}

void progress_structure_rejected() {
    structures_rejected.fetch_add(1, std::memory_order_relaxed);
}
