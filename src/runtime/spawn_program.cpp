/*
 * Starts a helper program with posix_spawn and supplies what goes with it: a memory file to hold
 * text and a limit on the size of its answer. spawn_program returns without waiting for the child,
 * and the descriptors passed to it stay open in this process.
 */
#include "runtime/spawn_program.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/memory_estimate.h"
#include "runtime/write_all.h"

std::size_t helper_output_limit() {
    // Unknown physical memory counts as 0 and leaves this floor; 16 GiB give a limit of 2 GiB.
    constexpr std::size_t kFloor = std::size_t{64} << 20;
    return std::max(kFloor, static_cast<std::size_t>(physical_memory_bytes() / 8));
}

int memory_file(const char* name, const std::string& text) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // Writing leaves the offset at the end, where a reader sharing the descriptor would find
    // nothing.
    if (!write_all(fd, text.data(), text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

pid_t spawn_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    int input, int output) {
    if (args.empty()) {
        return -1;
    }
    // posix_spawn takes pointers to non-const char, hence the copies; they must stay unchanged
    // while argv and envp point into them.
    std::vector<std::string> owned_args = args;
    std::vector<std::string> owned_env = env;
    std::vector<char*> argv;
    for (std::string& a : owned_args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : owned_env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // A blocked or ignored signal stays so across exec, so both are reset explicitly for the
    // child.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGFPE);
    pid_t pid = -1;
    // When a setup step fails, posix_spawn is not reached and pid keeps its -1; a failed
    // posix_spawn may leave pid unspecified, hence the reset.
    if (posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
            0 &&
        posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
