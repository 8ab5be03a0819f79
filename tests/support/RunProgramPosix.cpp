/*
 * Runs the program through the shell with popen, after changing to the directory, and collects its
 * standard output chunk by chunk.
 */
#include "RunProgram.h"

#include <cstdio>

std::string runProgramIn(const std::string& directory, const std::string& program) {
    std::FILE* pipe = popen(("cd '" + directory + "' && '" + program + "'").c_str(), "r");
    if (!pipe)
        return "<not started>";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    return output;
}
