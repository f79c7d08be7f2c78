#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace jotwing::test {

// A file's whole content, read directly (not through the code under test); nothing when it
// cannot be opened.
inline std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same, empty when the file cannot be read.
inline std::string fileText(const std::filesystem::path& path) { return readFileBytes(path).value_or(""); }

} // namespace jotwing::test
