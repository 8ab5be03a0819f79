#pragma once

// fault_driver run under the preloaded shim (FaultShim.cpp).

#include <map>
#include <string>
#include <vector>

// Saves `ports` ("24" for COM2 and COM4) into `path` in fault_driver under the shim, with `settings`
// ("NAME=value") added to its environment; gives its exit status (FaultDriver.cpp) and, in `counts`, the
// calls the shim saw by name, which it writes to `countsFile`.
int runDriverUnderShim(const std::string& path, const std::string& ports,
                       const std::vector<std::string>& settings, const std::string& countsFile,
                       std::map<std::string, long>& counts);
