/*
 * Runs a program as a child process on the system A x = b, gathers what it prints and checks that
 * output before anyone relies on it. The constructor feeds the equations in and keeps the read end
 * of a pipe; repeated calls of wait collect bytes until the child has been reaped. The descriptor
 * and the process id together hold the stage reached: output open, output closed but still
 * running, or ended. The collected text can then go to walk_answer_fault, which tests it against A
 * and b afresh.
 */
#include "solve/walk_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "numeric/checked_arithmetic.h"
#include "runtime/spawn_program.h"
#include "runtime/write_all.h"

extern char** environ;

using _4ti2_::Index;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

std::mutex program_mutex;
// Shared by the whole process, so it is touched only under program_mutex; the getter returns a
// copy, which stays valid after the lock is released.
std::string program_path;

// A, b as the driver reads them: "a11 ... a1n = b1, ... = bm."
std::string equation_text(const VectorArray& A, const Vector& b) {
    // Rows (1 2) and (3 0) with b = (4, 5) give "1 2 = 4," and "3 0 = 5." on two lines.
    std::ostringstream text;
    for (Index i = 0; i < A.get_number(); ++i) {
        for (Index j = 0; j < A.get_size(); ++j) {
            text << A[i][j] << ' ';
        }
        text << "= " << b[i] << (i + 1 < A.get_number() ? ",\n" : ".\n");
    }
    return text.str();
}

// This process's environment with the walk's variable naming this process, and no structure.
std::vector<std::string> walk_environment() {
    const std::string parent = std::string(kWalkParentVariable) + "=";
    const std::string structure = "BRENVIK_STRUCTURE=";
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        // The prefixes include the "=", so a variable whose name merely starts alike is kept.
        // Inherited settings are dropped because a second entry of the same name would leave it
        // unclear which one the child reads.
        if (std::strncmp(*e, parent.c_str(), parent.size()) != 0 &&
            std::strncmp(*e, structure.c_str(), structure.size()) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back(parent + std::to_string(getpid()));
    env.push_back(structure + "none");
    return env;
}

// Whether x solves A x = b exactly: 32-bit coefficients times 64-bit entries, summed in 128
// bits, in the 64-bit build.
bool solves(const VectorArray& A, const Vector& b, const Vector& x) {
    for (Index i = 0; i < A.get_number(); ++i) {
        WideInteger sum = 0;
        for (Index j = 0; j < A.get_size(); ++j) {
            // Both factors are widened before multiplying, so the product is never formed in the
            // narrower type.
            sum += widen(A[i][j]) * widen(x[j]);
        }
        if (sum != widen(b[i])) {
            return false;
        }
    }
    return true;
}

// Entry by entry, so (1,0) and (0,1) are not comparable, while equal vectors are at most each
// other.
bool at_most(const Vector& y, const Vector& x) {
    for (Index j = 0; j < x.get_size(); ++j) {
        if (y[j] > x[j]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void set_walk_program(const std::string& path) {
    const std::lock_guard<std::mutex> lock(program_mutex);
    program_path = path;
}

std::string walk_program() {
    const std::lock_guard<std::mutex> lock(program_mutex);
    return program_path;
}

WalkProcess::WalkProcess(const std::string& program, const VectorArray& A, const Vector& b) {
    const int input = memory_file("brenvik-walk-input", equation_text(A, b));
    // An early return leaves pid_ at -1 and ended_ false, which started() reports as not running.
    if (input < 0) {
        return;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(input);
        return;
    }
    pid_ = spawn_program({program}, walk_environment(), input, out[1]);
    close(input);
    // End of file arrives only once no write end is open, so this process must give up its own.
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        return;
    }
    fd_ = out[0];
    // wait reads until nothing is left; on a blocking descriptor that last read would hang.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

WalkProcess::~WalkProcess() {
    end(true);
}

// Can be called again: closed or reaped handles are reset to -1, so a process number that the
// system has reused is never signalled.
void WalkProcess::end(bool kill_first) {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        if (kill_first) {
            kill(pid_, SIGKILL);
        }
        int status = 0;
        pid_t got = 0;
        do {
            got = waitpid(pid_, &status, 0);
        } while (got < 0 && errno == EINTR);
        // A child killed here never counts as having exited well, even if it had finished just
        // before the signal.
        exited_well_ = !kill_first && got == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
    }
    ended_ = true;
}

bool WalkProcess::wait(int ms, std::size_t limit) {
    // For a program that never started this stays false, so a loop on wait must be preceded by a
    // look at started().
    if (ended_ || pid_ <= 0) {
        return ended_;
    }
    if (fd_ < 0) {
        // Its output is closed: it exits within kExitGrace, or is killed.
        const Clock::time_point until =
            std::min(Clock::now() + std::chrono::milliseconds(ms), closed_at_ + kExitGrace);
        // The child is looked at before the time is, so even ms = 0 checks once. With the output
        // closed 1.9 s ago and ms = 500, the loop lasts about 0.1 s and the kill below follows.
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                exited_well_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                pid_ = -1;
                ended_ = true;
                return true;
            }
            if (got < 0 && errno != EINTR) {
                end(true);
                return true;
            }
            if (Clock::now() >= until) {
                break;
            }
            std::this_thread::sleep_for(kExitPoll);
        }
        if (Clock::now() >= closed_at_ + kExitGrace) {
            end(true);
            return true;
        }
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) {
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;  // EAGAIN: nothing more for now
        }
        if (got == 0) {
            close(fd_);
            fd_ = -1;
            closed_at_ = Clock::now();
            // Goes straight to the branch for closed output, which looks once without sleeping.
            return wait(0, limit);
        }
        bytes_.append(buffer, static_cast<std::size_t>(got));
        // Tested after appending, so bytes_ can pass the limit by up to one buffer.
        if (bytes_.size() > limit) {
            end(true);
            return true;
        }
    }
}

// hsize and solutions are written only after every check has passed, so a rejected answer leaves
// them as they were. Empty bytes pass with hsize 0 and no solutions.
std::string walk_answer_fault(const VectorArray& A, const Vector& b, int flag,
                              const std::string& bytes, std::uint64_t& hsize,
                              std::list<Vector>& solutions, bool& too_large,
                              std::uint64_t pair_budget) {
    const Index n = A.get_size();
    std::vector<Vector> read;
    std::uint64_t lines = 0;
    std::istringstream in(bytes);
    std::string line;
    std::string token;
    bool past_hsize = false;
    while (std::getline(in, line)) {
        // getline meets the end of the input only when the last newline is absent; a cut-off
        // number such as 12 from 123 could otherwise be read as an entry.
        if (in.eof()) {
            return "una linea sin terminar";
        }
        if (line == "Hsize 1") {
            if (past_hsize) {
                return "una linea Hsize tras las soluciones";
            }
            ++lines;
            continue;
        }
        past_hsize = true;
        std::istringstream entries(line);
        Vector x(n, 0);
        for (Index j = 0; j < n; ++j) {
            if (!(entries >> token) || !parse_decimal(token, x[j], too_large)) {
                return too_large ? "una entrada fuera del rango de los enteros"
                                 : "una linea que no es una solucion de " + std::to_string(n) +
                                       " entradas";
            }
        }
        if (entries >> token) {
            return "una linea de mas de " + std::to_string(n) + " entradas";
        }
        bool zero = true;
        for (Index j = 0; j < n; ++j) {
            if (x[j] < 0) {
                return "una solucion con una entrada negativa";
            }
            zero = zero && x[j] == 0;
        }
        // The zero vector solves A x = 0 trivially and lies below every other solution, so none of
        // them would be minimal beside it.
        if (flag == 0 && zero) {
            return "la solucion nula";
        }
        if (!solves(A, b, x)) {
            return "un vector que no resuelve el sistema";
        }
        read.push_back(x);
    }
    // By degree: a solution below another has the lower degree, or is the same vector.
    std::vector<std::pair<WideInteger, std::size_t>> order;
    for (std::size_t i = 0; i < read.size(); ++i) {
        WideInteger degree = 0;
        for (Index j = 0; j < n; ++j) {
            degree += widen(read[i][j]);
        }
        order.emplace_back(degree, i);
    }
    std::sort(order.begin(), order.end());
    std::uint64_t compared = 0;
    // Each solution is compared only with those sorted before it. Four solutions make 6 pairs; a
    // budget of 4 covers the 3 among the first three and one of the last, and the rest go
    // unexamined.
    for (std::size_t p = 0; p < order.size() && compared < pair_budget; ++p) {
        const Vector& x = read[order[p].second];
        for (std::size_t q = 0; q < p && compared < pair_budget; ++q, ++compared) {
            if (at_most(read[order[q].second], x)) {
                // At most with equal degree means equal: (1,2) twice is a repetition, whereas
                // (1,0) below (1,2), degrees 1 and 3, shows that the latter is not minimal.
                return order[q].first == order[p].first ? "una solucion repetida"
                                                        : "una solucion que no es minima";
            }
        }
    }
    hsize = lines;
    solutions.insert(solutions.end(), read.begin(), read.end());
    return "";
}
