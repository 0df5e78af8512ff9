// Runs a program for a while with its standard error on a pseudo-terminal (mode "pty") or on
// a pipe (mode "pipe"), its standard output on /dev/null, then kills it and copies what it
// wrote on standard error to standard output.
// Usage: pty_capture pty|pipe MILLISECONDS PROGRAM [ARGUMENT ...]

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child: standard output to /dev/null, then the program.
[[noreturn]] void run(char** argv) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    execv(argv[0], argv);
    _exit(127);
}

// Reads `fd` until `milliseconds` have passed or it closes.
std::string read_for(int fd, long milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::string text;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[1], "pty") != 0 && std::strcmp(argv[1], "pipe") != 0)) {
        std::fprintf(stderr, "usage: pty_capture pty|pipe MILLISECONDS PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    const long milliseconds = std::strtol(argv[2], nullptr, 10);
    int fd = -1;
    pid_t child = -1;
    if (std::strcmp(argv[1], "pty") == 0) {
        child = forkpty(&fd, nullptr, nullptr, nullptr);
        if (child == 0) {
            run(argv + 3);
        }
    } else {
        int ends[2] = {-1, -1};
        if (pipe(ends) != 0) {
            std::perror("pipe");
            return 2;
        }
        child = fork();
        if (child == 0) {
            close(ends[0]);
            dup2(ends[1], STDERR_FILENO);
            close(ends[1]);
            run(argv + 3);
        }
        close(ends[1]);
        fd = ends[0];
    }
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    const std::string text = read_for(fd, milliseconds);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(fd);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
