#pragma once

#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const;
    // Names of everything in the directory, sorted.
    std::string listing() const;

private:
    std::string path_;
};

// Whole files, byte for byte. readFile gives "<missing>" for a file that cannot be opened.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
