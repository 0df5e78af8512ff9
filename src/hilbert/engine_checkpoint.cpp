/*
 * Turns the state between two cuts into checksummed text, reads such text back under checks, and
 * replaces a file on disk in one step. The text of checkpoint_system is a computation's identity:
 * checkpoint_text embeds it behind its hash, and read_checkpoint compares both with what the
 * caller expects. Writer and reader share one layout, so a change to a line in one needs the same
 * change in the other and a new kVersion.
 */
#include "hilbert/engine_checkpoint.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "runtime/write_all.h"

namespace {

constexpr char kMagic[] = "brenvik-engine-state";
constexpr int kVersion = 1;
// The sum of two entries within this bound still fits in 64 bits.
constexpr std::int64_t kEntryLimit = std::int64_t{1} << 62;

// FNV-1a, 64 bits.
std::uint64_t fnv(const char* data, std::size_t size) {
    std::uint64_t h = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) {
        // Without the cast, bytes from 128 up would be sign-extended where char is signed, and the
        // hash would depend on the platform.
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

// Sixteen digits with leading zeros, plus the terminator: 255 gives 00000000000000ff.
// read_checkpoint compares hashes as strings, so the padding and the lower case are part of the
// format.
std::string hex(std::uint64_t h) {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

void put_row(std::ostringstream& out, const hilbert::Row& r) {
    for (std::size_t j = 0; j < r.size(); ++j) {
        out << (j == 0 ? "" : " ") << r[j];
    }
    out << '\n';
}

// The count comes first because get_rows sizes its vector from it; no rows at all still leave a
// line with 0.
void put_rows(std::ostringstream& out, const char* name, const std::vector<hilbert::Row>& rows) {
    out << name << ' ' << rows.size() << '\n';
    for (const hilbert::Row& r : rows) {
        put_row(out, r);
    }
}

// The next line of `in` must be `name` and a count no larger than `most`.
bool get_count(std::istringstream& in, const char* name, std::size_t most, std::size_t& count) {
    std::string word;
    // A minus sign does not fail the extraction of an unsigned number: -1 arrives as the largest
    // size_t, and the bound refuses it. Any white space separates the words, so cuts and width can
    // share a line.
    return in >> word && word == name && in >> count && count <= most;
}

bool get_rows(std::istringstream& in, const char* name, std::size_t width, std::size_t most,
              std::vector<hilbert::Row>& rows) {
    std::size_t count = 0;
    if (!get_count(in, name, most, count)) {
        return false;
    }
    rows.assign(count, hilbert::Row(width));
    for (hilbert::Row& r : rows) {
        for (std::int64_t& e : r) {
            // The engine's entries stay below 2^62 in absolute value.
            if (!(in >> e) || e <= -kEntryLimit || e >= kEntryLimit) {
                return false;
            }
        }
    }
    return true;
}

// The close runs even when the flush fails, so the descriptor is released; success needs both.
bool sync_and_close(int fd) {
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

}  // namespace

// For the row (1 2), b = (3), flag 1 and fewest_pairs the lines are "system 1 2 1 2", "1 2" and
// "3". The order is stored as its number in the enum, so reordering CutOrder would change what
// existing files mean.
std::string checkpoint_system(const std::vector<hilbert::Row>& A, const hilbert::Row& b, int flag,
                              hilbert::CutOrder order) {
    std::ostringstream out;
    out << "system " << A.size() << ' ' << (A.empty() ? 0 : A[0].size()) << ' ' << flag << ' '
        << static_cast<int>(order) << '\n';
    for (const hilbert::Row& r : A) {
        put_row(out, r);
    }
    put_row(out, b);
    return out.str();
}

std::string checkpoint_text(const std::string& system, const hilbert::DualState& state) {
    std::ostringstream out;
    out << kMagic << '\n' << "version " << kVersion << '\n';
    out << "hash " << hex(fnv(system.data(), system.size())) << '\n' << system;
    const std::size_t width = state.coordinate.size();
    out << "entries " << (state.narrow ? 32 : 64) << '\n';
    out << "cuts " << state.cuts << " width " << width << '\n';
    out << "coordinate";
    for (const int c : state.coordinate) {
        out << ' ' << c;
    }
    out << "\nnorm";
    for (const std::int64_t c : state.column_norm) {
        out << ' ' << c;
    }
    out << '\n';
    put_rows(out, "lineality", state.lineality);
    put_rows(out, "elements", state.elements);
    std::string text = out.str();
    // The hash is taken before the line is appended, so it covers the text up to and including the
    // previous newline, the same range that read_checkpoint hashes.
    text += "checksum " + hex(fnv(text.data(), text.size())) + "\n";
    return text;
}

// The order of the tests decides which problem is reported: the version comes before the checksum,
// so that another format may end differently, and the checksum before the system, so that
// `other_system` means an intact file. `state` is assigned at the very end and keeps its old value
// on any problem.
CheckpointProblem read_checkpoint(const std::string& text, const std::string& system,
                                  std::size_t width, hilbert::DualState& state) {
    const std::string magic = std::string(kMagic) + "\nversion ";
    if (text.compare(0, magic.size(), magic) != 0) {
        return CheckpointProblem::damaged;
    }
    const std::size_t version_end = text.find('\n', magic.size());
    if (version_end == std::string::npos) {
        return CheckpointProblem::damaged;
    }
    if (text.substr(magic.size(), version_end - magic.size()) != std::to_string(kVersion)) {
        return CheckpointProblem::version;
    }
    // The checksum's line is the last one.
    constexpr char kChecksum[] = "checksum ";
    if (text.size() < 2 || text.back() != '\n') {
        return CheckpointProblem::damaged;
    }
    // Searching from size - 2 passes over the final newline and finds the one that ends the line
    // before the last.
    const std::size_t last = text.rfind('\n', text.size() - 2);
    // sizeof kChecksum is 10 with its terminator, so last + 10 is the first digit (1 past the
    // newline, 9 of the word), and the final - 1 leaves out the closing newline.
    if (last == std::string::npos || text.compare(last + 1, sizeof kChecksum - 1, kChecksum) != 0 ||
        text.substr(last + sizeof kChecksum, text.size() - last - sizeof kChecksum - 1) !=
            hex(fnv(text.data(), last + 1))) {
        return CheckpointProblem::damaged;
    }
    // The system is compared in full after its hash, so two systems with equal hashes are still
    // told apart.
    const std::string hash_line = "hash " + hex(fnv(system.data(), system.size())) + "\n";
    const std::size_t at = version_end + 1;
    if (text.compare(at, hash_line.size(), hash_line) != 0 ||
        text.compare(at + hash_line.size(), system.size(), system) != 0) {
        return CheckpointProblem::other_system;
    }
    std::istringstream in(text.substr(at + hash_line.size() + system.size(),
                                      last + 1 - (at + hash_line.size() + system.size())));
    std::size_t entries = 0;
    std::size_t cuts = 0;
    std::size_t stored_width = 0;
    // The bound on cuts matters below, where the first `cuts` entries of each element are indexed;
    // cuts equal to width is the state after the last cut.
    if (!get_count(in, "entries", 64, entries) || (entries != 32 && entries != 64) ||
        !get_count(in, "cuts", width, cuts) || !get_count(in, "width", width, stored_width) ||
        stored_width != width) {
        return CheckpointProblem::damaged;
    }
    hilbert::DualState s;
    s.cuts = static_cast<int>(cuts);
    s.narrow = entries == 32;
    std::string word;
    if (!(in >> word) || word != "coordinate") {
        return CheckpointProblem::damaged;
    }
    s.coordinate.resize(width);
    for (int& c : s.coordinate) {
        if (!(in >> c)) {
            return CheckpointProblem::damaged;
        }
    }
    // The coordinates must be a permutation of 0 ... width - 1. With width 3, 2 0 1 passes, while
    // 2 0 2 sorts to 0 2 2 and fails at j = 1.
    std::vector<int> sorted = s.coordinate;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t j = 0; j < width; ++j) {
        if (sorted[j] != static_cast<int>(j)) {
            return CheckpointProblem::damaged;
        }
    }
    if (!(in >> word) || word != "norm") {
        return CheckpointProblem::damaged;
    }
    s.column_norm.resize(width);
    for (std::int64_t& c : s.column_norm) {
        if (!(in >> c)) {
            return CheckpointProblem::damaged;
        }
    }
    // A row takes at least one byte of the text, so its size bounds the number of elements.
    // Anything but white space after the last one counts as damage.
    if (!get_rows(in, "lineality", width, width, s.lineality) ||
        !get_rows(in, "elements", width, text.size(), s.elements) || !(in >> std::ws).eof()) {
        return CheckpointProblem::damaged;
    }
    // The cut positions are nonnegative in every element.
    for (const hilbert::Row& r : s.elements) {
        for (std::size_t j = 0; j < cuts; ++j) {
            if (r[j] < 0) {
                return CheckpointProblem::damaged;
            }
        }
    }
    state = std::move(s);
    return CheckpointProblem::none;
}

bool write_file_atomically(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    // The folder is needed for the flush at the end: "a/b" gives "a", "/b" gives "/", and "b"
    // gives ".".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    // The name is fixed, so a leftover of an ended run is overwritten, and two writers of the same
    // path must not run at once.
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave `path` naming
    // an incomplete file. Up to the rename the old file is untouched.
    if (!write_all(fd, text.data(), text.size()) || !sync_and_close(fd) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    // The rename is an entry in the folder and lasts through a crash once the folder is flushed. A
    // failure here returns false although the new file is already in place.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir >= 0 && sync_and_close(dir);
}
