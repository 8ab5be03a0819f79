// The floor of one OK in a warm process: one read of the file plus one atomic replace (FloorReplace.h),
// done once untimed, so that the program's code and the file are warm, then once timed. Prints the
// milliseconds the timed one took.
// Usage: floor_replace_once PATH

#include "FloorReplace.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    const std::string path = argv[1];
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    replaceOnce(path, directory);
    const auto started = std::chrono::steady_clock::now();
    replaceOnce(path, directory);
    std::printf(
        "%.3f\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}
