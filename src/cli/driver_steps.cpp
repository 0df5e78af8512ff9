/*
 * Holds the small steps around a solve: telling help from a real run, reading one system and
 * capping the address space. read_system lets read_long_equations take the equations, then passes
 * the same stream to trailing_text, so the check for stray text starts where the reader stopped.
 */
#include "cli/driver_steps.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iostream>
#include <sys/resource.h>
#include <unistd.h>

#include "inpout.h"

// AddressSanitizer and ThreadSanitizer reserve their shadow memory as they start and fail
// under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRENVIK_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRENVIK_SHADOW_SANITIZER 1
#endif
#endif

bool is_help_option(const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "--ayuda";
}

bool is_help_notice(const std::string& notice) {
    return notice == "No documentada.\n";
}

std::string trailing_text(std::istream& in, bool rest_of_line) {
    constexpr std::size_t limit = 40;
    std::string text;
    char c = 0;
    while (text.empty() && in.get(c)) {
        if (c == '\n' && rest_of_line) {
            return text;
        }
        // The cast matters because isspace is undefined for a negative char, such as a byte of an
        // accented letter.
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            text += c;
        }
    }
    // The size is tested before the read, so at the limit the next character is still in the
    // stream.
    while (text.size() < limit && in.get(c) && c != '\n') {
        text += c;
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.pop_back();
    }
    if (text.size() == limit && in.get(c) && c != '\n') {
        text += "...";
    }
    return text;
}

int read_system(std::istream& in, bool rest_of_line, _4ti2_::VectorArray& A, _4ti2_::Vector& b,
                int& flag) {
    if (read_long_equations(in, A, b, flag) == 0) {
        return 0;
    }
    const std::string rest = trailing_text(in, rest_of_line);
    if (!rest.empty()) {
        std::cerr << "Error: texto tras el punto final del sistema: \"" << rest << "\"\n";
        return 0;
    }
    return 1;
}

void keep_memory_ceiling(double machine) {
#ifndef BRENVIK_SHADOW_SANITIZER
    rlimit limit{};
    const double ceiling = machine * 3 / 4;
    // A machine size of zero or less sets nothing. For 16e9 bytes the soft limit drops to 12e9
    // unless it is already lower; the hard limit stays as it was.
    if (ceiling > 0 && getrlimit(RLIMIT_AS, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || static_cast<double>(limit.rlim_cur) > ceiling)) {
        limit.rlim_cur = static_cast<rlim_t>(ceiling);
        setrlimit(RLIMIT_AS, &limit);
    }
#else
    static_cast<void>(machine);
#endif
}
