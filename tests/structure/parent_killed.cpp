// Starts a program, waits until it has a child process, kills the program with SIGKILL and
// checks that the child ends too (gone, or a zombie nobody reaps) within a few seconds.
// Usage: parent_killed PROGRAM [ARGUMENT ...]; exit status 0 when the child ended.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The children of every thread of process pid.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        pid_t child = 0;
        while (list >> child) {
            found.push_back(child);
        }
    }
    closedir(dir);
    return found;
}

// True while pid exists and is not a zombie.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: parent_killed PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    const pid_t program = fork();
    if (program < 0) {
        std::perror("fork");
        return 2;
    }
    if (program == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    using Clock = std::chrono::steady_clock;
    std::vector<pid_t> children;
    for (const auto end = Clock::now() + std::chrono::seconds(20);
         children.empty() && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(program, nullptr, WNOHANG) == program) {
            std::fprintf(stderr, "the program ended before it started a child\n");
            return 1;
        }
        children = children_of(program);
    }
    if (children.empty()) {
        std::fprintf(stderr, "the program started no child within 20 s\n");
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        return 1;
    }
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    int status = 0;
    for (const pid_t child : children) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (alive(child) && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (alive(child)) {
            std::fprintf(stderr, "child %d still runs after its parent was killed\n",
                         static_cast<int>(child));
            kill(child, SIGKILL);
            status = 1;
        }
    }
    return status;
}
