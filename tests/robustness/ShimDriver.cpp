#include "ShimDriver.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

extern char** environ;

int runDriverUnderShim(const std::string& path, const std::string& ports,
                       const std::vector<std::string>& settings, const std::string& countsFile,
                       std::map<std::string, long>& counts) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back("LD_PRELOAD=" FAULT_SHIM);
    environment.push_back("COMSETUP_FAULT_COUNTS=" + countsFile);
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = FAULT_DRIVER;
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), const_cast<char*>(ports.c_str()),
                            nullptr};

    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);

    counts.clear();
    std::ifstream in(countsFile);
    std::string name;
    long count = 0;
    while (in >> name >> count)
        counts[name] = count;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
