#pragma once

#include <string>

// Runs `program` with `directory` as its current directory and gives what it printed on standard output.
std::string runProgramIn(const std::string& directory, const std::string& program);
