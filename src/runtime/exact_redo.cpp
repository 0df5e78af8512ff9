#include "runtime/exact_redo.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "runtime/progress.h"

using _4ti2_::Index;
using _4ti2_::Vector;
using _4ti2_::VectorArray;

namespace {

// What redo_exactly needs, set up beforehand: no allocation in a signal handler.
int kept_fd = -1;
char helper_path[PATH_MAX];
char* helper_argv[] = {helper_path, nullptr};

// The directory of the running program, with its final '/'; empty when unknown.
std::string own_directory() {
    std::vector<char> path(PATH_MAX + 1, 0);
    const ssize_t length = readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (length <= 0) {
        return "";
    }
    const std::string exe(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1);
}

}  // namespace

bool prepare_exact_redo(const VectorArray& A, const Vector& b) {
    if (kept_fd >= 0) {
        close(kept_fd);
        kept_fd = -1;
    }
    const std::string directory = own_directory();
    if (directory.empty()) {
        return false;
    }
    std::string helper;
    for (const std::string& candidate :
         {directory + kExactHelperName, directory + "../libexec/brenvik/" + kExactHelperName}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            helper = candidate;
            break;
        }
    }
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

void redo_exactly() {
    if (kept_fd < 0) {
        return;
    }
    progress_abandon();
    if (dup2(kept_fd, STDIN_FILENO) < 0 || lseek(STDIN_FILENO, 0, SEEK_SET) != 0) {
        return;
    }
    execv(helper_path, helper_argv);
}
