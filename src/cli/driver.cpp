#include "cli/driver.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <list>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "groebner/Vector.h"
#include "groebner/VectorArray.h"
#include "groebner/VectorStream.h"

#include "brenvik.h"
#include "cli/driver_steps.h"
#include "cli/fatal_exit.h"
#include "cli/fourti2_words.h"
#include "engine/fibre_search.h"
#include "fourti2/fourti2_call.h"
#include "inpout.h"
#include "numeric/checked_arithmetic.h"
#include "parallel/task_scheduler.h"
#include "runtime/exact_redo.h"
#include "runtime/gmp_memory.h"
#include "runtime/helper_program.h"
#include "runtime/memory_estimate.h"
#include "runtime/progress.h"
#include "runtime/standard_descriptors.h"
#include "runtime/write_all.h"
#include "solve/structure_choice.h"
#include "solve/walk_process.h"

namespace {

// 4ti2 can stop on an arithmetic fault inside its computations (a division by zero, or one
// after its 64-bit arithmetic has wrapped). The run is redone exactly; without the exact
// helper it ends as on 4ti2's other fatal errors, with a message and status 1, not by the
// signal. Only async-signal-safe calls.
extern "C" void arithmetic_fault(int /*signal*/) {
    redo_exactly();
    fatal_exit("Error: excepcion aritmetica en el calculo de 4ti2.\n");
}

// 4ti2 ends the process itself on some of the states its 64-bit arithmetic can wrap into
// ("Problem is unbounded."). Its words on the standard streams are dropped (see
// drop_fourti2_words): the run is redone exactly, or ends with the program's own line and
// status 1.
#ifdef BRENVIK_EXACT
constexpr char kFourti2Ended[] = "Error: 4ti2 termino el calculo exacto.\n";
#else
constexpr char kFourti2Ended[] =
    "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2.\n";
#endif
constexpr char kOutOfMemory[] = "Error: memoria agotada en el calculo.\n";

extern "C" void exit_inside_4ti2() {
    if (!inside_fourti2()) {
        return;
    }
    redo_exactly();
    fatal_exit(kFourti2Ended);
}

// An allocation that fails even after the ceiling below ends the run with a message and
// status 1, as 4ti2's own fatal errors do, before the machine runs short.
void out_of_memory() {
    // Workers can run out at once: one message; the others wait for the end.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;) {
            pause();
        }
    }
    fatal_exit(kOutOfMemory);
}

// With BRENVIK_CHECKPOINT set, SIGTERM and SIGINT end the run by status 128 + the signal with a
// message on standard error: once the engine has saved its state where it runs, at once where
// it does not.
std::atomic<bool> interrupt_requested{false};
std::atomic<int> interrupt_signal{0};
std::atomic<int> engines_running{0};
const char kInterrupted[] = "Error: calculo interrumpido.\n";
// Set before the handlers are installed.
std::string interrupted_with_state;

[[noreturn]] void end_interrupted(const char* message, std::size_t length) {
    progress_abandon();
    static_cast<void>(write_all(STDERR_FILENO, message, length));
    _exit(128 + interrupt_signal.load());
}

extern "C" void interrupt_handler(int signal) {
    interrupt_signal.store(signal);
    interrupt_requested.store(true);
    if (engines_running.load() == 0) {
        end_interrupted(kInterrupted, sizeof kInterrupted - 1);
    }
}

void engine_interrupted() {
    end_interrupted(interrupted_with_state.data(), interrupted_with_state.size());
}

void checkpoint_refused(const std::string& message) {
    const std::string line = message + "\n";
    fatal_exit(line.data(), line.size());
}

void keep_checkpoints() {
    const char* const file = std::getenv("BRENVIK_CHECKPOINT");
    if (file == nullptr || *file == '\0') {
        return;
    }
    interrupted_with_state =
        std::string("Error: calculo interrumpido; su estado queda en ") + file + ".\n";
    CheckpointControl control;
    control.interrupt = &interrupt_requested;
    control.running = &engines_running;
    control.interrupted = engine_interrupted;
    control.refused = checkpoint_refused;
    set_checkpoint_control(control);
    struct sigaction interrupt {};
    interrupt.sa_handler = interrupt_handler;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGTERM, &interrupt, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
}

// How much a walk for another driver yields to it, the structure's computation among others.
constexpr int kWalkNiceness = 10;

// A run that is the walk of the driver that kWalkParentVariable names, its parent, yields to it
// and ends with it (false: that driver has ended). Otherwise this program walks beside this
// run's structure where the structure is awaited.
bool prepare_walk(bool& walking) {
    const char* const text = std::getenv(kWalkParentVariable);
    walking = text != nullptr && *text != '\0';
    if (!walking) {
        // The driver of this build, as found beside the running program (which may be another
        // one: brenvik-mpi runs this driver too).
#if defined(BRENVIK_EXACT)
        set_walk_program(helper_program(kExactHelperName));
#elif !defined(BRENVIK_REFERENCE_SEARCH)
        set_walk_program(helper_program("brenvik"));
#endif
        return true;
    }
    const long parent = std::strtol(text, nullptr, 10);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        return false;
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, 0, nice + kWalkNiceness);
    }
    return true;
}

// The run of run_driver once its standard streams are set up; what the computation throws
// passes on.
int run(int argc, char** argv) {
    hold_standard_descriptors();
    bool walking = false;
    if (!prepare_walk(walking)) {
        return 1;
    }
    const double machine = physical_memory_bytes();
    // A walk beside its driver keeps to a third of what the driver may take.
    keep_memory_ceiling(walking ? machine / 3 : machine);
    // GMP's integers (the exact build's, and the exact proofs' and lattices' of both) end a run
    // that runs out of memory as the rest does, not by GMP's abort.
    route_gmp_memory(out_of_memory);

    _4ti2_::VectorArray A;
    _4ti2_::Vector b;
    std::list<_4ti2_::Vector> solutions;
    int flag = 0;

    // The system's file is opened once, here, and read from this stream: a FIFO or another
    // file that gives its text only once keeps it. command_line probes the other arguments;
    // in place of the first, once open, it probes a file that always opens.
    std::ifstream in;
    std::vector<char*> probed(argv, argv + argc);
    if (argc > 1 && !is_help_option(argv[1])) {
        in.open(argv[1]);
        static char always_opens[] = "/dev/null";
        if (in.is_open()) {
            probed[1] = always_opens;
        }
    }
    // command_line writes its notice on standard output; only the help belongs there.
    std::ostringstream notice;
    std::streambuf* const standard_output = std::cout.rdbuf(notice.rdbuf());
    const int source = command_line(argc, probed.data());
    std::cout.rdbuf(standard_output);
    if (source == 0) {
        if (is_help_notice(notice.str())) {
            std::cout << notice.str();
            return 0;
        }
        std::cerr << notice.str();
        return -1;
    }
    if (source < 0) {
        if (read_system(std::cin, isatty(STDIN_FILENO) != 0, A, b, flag) == 0) {
            return -1;
        }
    } else {
        if (read_system(in, false, A, b, flag) == 0) {
            return -1;
        }
        in.close();
    }

    struct sigaction fault {};
    fault.sa_handler = arithmetic_fault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGFPE, &fault, nullptr);
    std::atexit(exit_inside_4ti2);
    keep_checkpoints();

    // A system proved to have no solution of the kind sought needs no memory: it ends as when
    // the particular-solution finder finds none.
    if (proved_without_solution(A, b, flag)) {
        return 0;
    }
    if (machine > 0 && estimated_memory_bytes(A, flag) > machine) {
        std::cerr << "Error: el sistema necesita mas memoria de la que tiene la maquina.\n";
        return 1;
    }

    progress_start();
#ifdef BRENVIK_REFERENCE_SEARCH
    _4ti2_::Vector x;
    _4ti2_::Vector bounds(A.get_size(), -1);
    if (solXIdeal(A, b, flag, x) == 0) {
        progress_stop();
        return 0;
    }
    brenvik(A, b, x, bounds, solutions);
#else
    // Every processor the process may run on for the search; Normaliz's threads before it.
    const int workers = available_processors();
#ifndef BRENVIK_EXACT
    // A run that 4ti2's 64-bit arithmetic cannot carry through is redone exactly.
    prepare_exact_redo(A, b);
    set_structure_overflow(redo_exactly);
#endif
    // The search's own lines wait until every solution is checked.
    std::ostringstream lines;
    SearchOptions options;
    options.workers = workers;
    options.hsize_output = &lines;
    options.on_overflow = redo_exactly;
    // The solution structure answers most of the search's questions; without it (Normaliz
    // failed, ran out of time, or found entries beyond the build's integers) the normal forms
    // answer all.
    const SearchStatus solved = driver_search(A, b, flag, options, solutions);
    if (solved == SearchStatus::NeedsExact) {
        // 4ti2's arithmetic wrapped and the exact redo could not start.
        progress_stop();
        std::cerr << kFourti2Ended;
        return 1;
    }
    if (solved != SearchStatus::Solved) {
        progress_stop();
        return 0;
    }
    // The exact build writes entries beyond 64 bits in full: a wider entry widens its line.
#ifndef BRENVIK_EXACT
    // A solution that does not solve the system exactly can only come from arithmetic that
    // wrapped unnoticed: the run is redone exactly, or ends as on 4ti2's overflow.
    if (!all_solve(A, b, solutions)) {
        redo_exactly();
        progress_stop();
        std::cerr << "Error: desbordamiento de la aritmetica de 64 bits en el calculo de 4ti2.\n";
        return 1;
    }
#endif
    std::cout << lines.str();
#endif
    progress_stop();
    for (const _4ti2_::Vector& s : solutions) {
        std::cout << s << std::endl;
    }
    if (!std::cout.flush()) {
        std::cerr << "Error: no se pudo escribir la salida.\n";
        return 1;
    }
    return 0;
}

}  // namespace

int run_driver(int argc, char** argv) {
    // First: where memory is short from the start, not even an exception can be made.
    std::set_new_handler(out_of_memory);
    drop_fourti2_words();
    try {
        return run(argc, argv);
    } catch (const ArithmeticOverflow&) {
        // As where 4ti2 ends the process itself: the exact redo, else the message.
        progress_stop();
        redo_exactly();
        std::cerr << kFourti2Ended;
    } catch (const std::bad_alloc&) {
        progress_stop();
        std::cerr << kOutOfMemory;
    } catch (const std::system_error&) {
        // A thread that could not start where nothing could run in its place.
        progress_stop();
        std::cerr << kOutOfMemory;
    }
    return 1;
}
