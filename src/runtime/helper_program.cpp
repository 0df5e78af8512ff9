/*
 * Locates a helper relative to the running executable, using the link in /proc rather than the
 * working directory or PATH.
 */
#include "runtime/helper_program.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace {

// The directory of the running program, with its final '/'; empty when unknown.
std::string own_directory() {
    std::vector<char> path(PATH_MAX + 1, 0);
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (length <= 0) {
        return "";
    }
    const std::string exe(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = exe.rfind('/');
    // Keeping the slash turns "/opt/bin/x" into "/opt/bin/", to which a name can be appended
    // directly.
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1);
}

}  // namespace

std::string helper_program(const std::string& name) {
    const std::string directory = own_directory();
    if (directory.empty()) {
        return "";
    }
    for (const std::string& candidate :
         {directory + name, directory + "../libexec/brenvik/" + name}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}
