/*
 * Writes the system as text to a memory file ahead of time, so that the process can later replace
 * itself by the helper with a few system calls. prepare_exact_redo fills kept_fd and helper_path;
 * redo_exactly reads them and returns at once while kept_fd is -1. kept_fd is set last, so a
 * descriptor there means that the path is complete too.
 */
#include "runtime/exact_redo.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/helper_program.h"
#include "runtime/progress.h"

using _4ti2_::Index;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// What redo_exactly needs, set up beforehand: no allocation in a signal handler.
int kept_fd = -1;
char helper_path[PATH_MAX];
char* helper_argv[] = {helper_path, nullptr};
std::atomic<pid_t> killed_at_redo{0};

}  // namespace

bool prepare_exact_redo(const VectorArray& A, const Vector& b) {
    if (kept_fd >= 0) {
        close(kept_fd);
        kept_fd = -1;
    }
    const std::string helper = helper_program(kExactHelperName);
    // A path of exactly PATH_MAX bytes is refused too: the terminating null needs the last place.
    if (helper.empty() || helper.size() >= sizeof helper_path) {
        return false;
    }
    if (A.get_number() == 0) {
        return false;
    }
    std::ostringstream text;
    for (Index i = 0; i < A.get_number(); ++i) {
        for (Index j = 0; j < A.get_size(); ++j) {
            text << A[i][j] << ' ';
        }
        // The row (1, 2) with b = 3 becomes "1 2 = 3", then a comma, or a full stop after the last
        // row.
        text << "= " << b[i] << (i + 1 < A.get_number() ? ",\n" : ".\n");
    }
    const std::string data = text.str();
    // Above the standard descriptors, whether or not they are open: the redo puts it on 0.
    const int created = memfd_create("brenvik-system", MFD_CLOEXEC);
    if (created < 0) {
        return false;
    }
    const int fd = created > STDERR_FILENO ? created : fcntl(created, F_DUPFD_CLOEXEC, 3);
    if (fd != created) {
        close(created);
    }
    if (fd < 0) {
        return false;
    }
    if (dprintf(fd, "%s", data.c_str()) != static_cast<int>(data.size())) {
        close(fd);
        return false;
    }
    helper.copy(helper_path, helper.size());
    helper_path[helper.size()] = '\0';
    kept_fd = fd;
    return true;
}

void kill_at_exact_redo(pid_t pid) {
    killed_at_redo.store(pid);
}

void redo_exactly() {
    if (kept_fd < 0) {
        return;
    }
    progress_abandon();
    const pid_t child = killed_at_redo.load();
    if (child > 0) {
        kill(child, SIGKILL);
    }
    // dup2 leaves close-on-exec off on the copy, so descriptor 0 survives execv; the offset still
    // stands at the end of the written text, hence the rewind.
    if (dup2(kept_fd, STDIN_FILENO) < 0 || lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
        return;
    }
    execv(helper_path, helper_argv);
}
