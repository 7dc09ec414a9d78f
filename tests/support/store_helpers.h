// Shared by the score store's tests: files put and read back whole, what a
// folder and a store hold, and the message of the error a step throws.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/storage/save_store.h"
#include "runtime/exception.h"

namespace store_test {

inline void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Get(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted, in UTF-8 on every system.
inline std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::u8string name = e.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadAll(plat::SaveStore& store) {
    std::string all;
    if (!store.Read([&](std::string_view b) { return all.append(b), true; })) return "(nothing stored)";
    return all;
}

template <class F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const plat::Exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace store_test
