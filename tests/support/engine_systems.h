#ifndef BRENVIK_TESTS_ENGINE_SYSTEMS_H
#define BRENVIK_TESTS_ENGINE_SYSTEMS_H

// The systems that the engine's comparisons run on: seeded ones, hand-made ones and benchmark
// instances.

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "random_systems.h"

namespace support {

// The system of a benchmark instance (a folder of bench/instances); empty when it is missing.
inline std::string instance_text(const std::string& folder) {
    std::ifstream in(std::string(BRENVIK_BENCHMARKS_DIR) + "/" + folder + "/system.eq");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Seeds 1 to `seeds` of each profile, then the texts, then the instances that are present.
inline std::vector<std::string> engine_systems(std::initializer_list<Profile> profiles,
                                               unsigned seeds,
                                               std::initializer_list<const char*> texts,
                                               std::initializer_list<const char*> folders) {
    std::vector<std::string> all;
    for (const Profile profile : profiles) {
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            all.push_back(equation_text(profile_system(profile, seed)));
        }
    }
    all.insert(all.end(), texts.begin(), texts.end());
    for (const char* folder : folders) {
        const std::string text = instance_text(folder);
        if (!text.empty()) {
            all.push_back(text);
        }
    }
    return all;
}

}  // namespace support

#endif
