#ifndef BRENVIK_TESTS_SCRATCH_DIRECTORY_H
#define BRENVIK_TESTS_SCRATCH_DIRECTORY_H

// Fresh directories for the tests that write files.

#include <filesystem>
#include <stdlib.h>
#include <string>

namespace support {

// A fresh directory in the system's temporary directory, named `prefix`-XXXXXX, removed with
// everything in it when the object goes. path() is empty when it could not be made.
class ScratchDirectory {
   public:
    explicit ScratchDirectory(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    const std::filesystem::path& path() const {
        return path_;
    }

   private:
    std::filesystem::path path_;
};

}  // namespace support

#endif
