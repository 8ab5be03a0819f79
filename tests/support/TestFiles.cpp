/*
 * Gives tests a throwaway directory and whole-file read and write helpers. The constructor tries
 * up to 100 random names under the system temporary directory and keeps the first one it creates.
 * The destructor adds owner permissions through the tree and removes it, ignoring errors. Both
 * file helpers use binary mode, so bytes pass through unchanged.
 */
#include "TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory() {
    // One generator is seeded once per process, so successive directories draw different names.
    static std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("comsetup-test-" + std::to_string(random()));
        // create_directory returns false when the name already exists, so a collision just moves
        // on to the next attempt.
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory() {
    // Every filesystem call here takes this error_code, so the destructor does not throw even when
    // the tree is already gone.
    std::error_code ignored;
    // Give back write permission that a test took away, or the removal fails.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // The recursive iterator does not visit the top directory itself, so that directory is handled
    // separately.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TemporaryDirectory::file(const std::string& name) const {
    return (fs::path(path_) / name).string();
}

std::string TemporaryDirectory::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    // Each name is followed by a space, the last one included, for example "a.ini b.txt ".
    for (const auto& name : names)
        joined += name + " ";
    return joined;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write or flush throws, so a test does not go on with a partly written file.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}
