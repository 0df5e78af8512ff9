/*
 * Checks the exact bytes the progress line sends to a terminal, by putting a pseudo-terminal in
 * place of standard error and matching all captured output against a regular expression. Each test
 * redirects first, then starts the progress line, sets its counts, waits for a draw and stops it.
 * Text accumulates across reads, so the final match covers the whole run.
 */
#include "runtime/progress.h"

#include <chrono>
#include <iostream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Standard error on a pseudo-terminal while the object lives; what reaches the terminal is
// read from the master side.
class TerminalStderr {
   public:
    TerminalStderr() {
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        // The original descriptor is duplicated before dup2 replaces it; otherwise the destructor
        // would have nothing to restore.
        saved_ = dup(STDERR_FILENO);
        dup2(slave_, STDERR_FILENO);
    }
    ~TerminalStderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(slave_);
        close(master_);
    }
    TerminalStderr(const TerminalStderr&) = delete;
    TerminalStderr& operator=(const TerminalStderr&) = delete;

    // Appends to `text` what the terminal shows until it contains `needle`, or for at most
    // `milliseconds` when it does not.
    void read_until(const std::string& needle, int milliseconds) {
        // One deadline covers all reads: each poll gets only the time left, so a trickle of output
        // cannot extend the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (text.find(needle) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{master_, POLLIN, 0};
            // Timeout and poll error both return silently; the caller's match on the text then
            // decides.
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
                return;
            }
            char buffer[256];
            const ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::string text;

   private:
    int master_ = -1;
    int slave_ = -1;
    int saved_ = -1;
};

// The + admits repeated redraws, but each must already show the final counts, 1000 + 234 = 1234
// nodes, and under ten seconds.
const std::string line = "(\rnodos: 1234  soluciones: 7  tiempo: 0:00:0[0-9]\033\\[K)+";

TEST(ProgressTest, StopErasesTheLine) {
    TerminalStderr terminal;
    progress_start();
    progress_add_nodes(1000);
    progress_add_nodes(234);
    progress_set_solutions(7);
    terminal.read_until("\033[K", 10000);
    progress_stop();
    // A single erase never completes this needle, so the read lasts its 500 ms and would catch a
    // second erase, which the match rejects.
    terminal.read_until("\r\033[K\r\033[K", 500);
    EXPECT_TRUE(std::regex_match(terminal.text, std::regex(line + "\r\033\\[K"))) << terminal.text;
}

TEST(ProgressTest, MessageOnStandardErrorErasesTheLineFirst) {
    TerminalStderr terminal;
    progress_start();
    progress_add_nodes(1234);
    progress_set_solutions(7);
    terminal.read_until("\033[K", 10000);
    std::cerr << "Cost function is not bounded.\n";
    // The terminal turns the newline into \r\n on output.
    terminal.read_until("bounded.\r\n", 2000);
    progress_stop();
    // Leaves time for anything printed after the message; the match must end at its line break.
    terminal.read_until("\r\n\r", 500);
    EXPECT_TRUE(std::regex_match(
        terminal.text, std::regex(line + "\r\033\\[KCost function is not bounded\\.\r\n")))
        << terminal.text;
}

// A structure dropped at its check stays on the line, whatever the run waits for next.
TEST(ProgressTest, RejectedStructuresStayOnTheLine) {
    TerminalStderr terminal;
    progress_start();
    progress_set_phase(ProgressPhase::structure);
    progress_structure_rejected();
    progress_set_phase(ProgressPhase::search);
    progress_add_nodes(1234);
    progress_set_solutions(7);
    terminal.read_until("\033[K", 10000);
    progress_stop();
    terminal.read_until("\r\033[K\r\033[K", 500);
    // Every draw must carry the rejection count, including those after the phase changes to
    // search.
    EXPECT_TRUE(std::regex_match(
        terminal.text,
        std::regex("(\rnodos: 1234  soluciones: 7  tiempo: 0:00:0[0-9]  estructuras rechazadas: "
                   "1\033\\[K)+\r\033\\[K")))
        << terminal.text;
}

}  // namespace
