// Saves COM1 and COM3 into the file it is given and prints the peak memory (resident set, in KiB) the
// process had before and after the save, as "before after".

#include "settings/PortSelection.h"

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    const long before = peakKiB();
    settings::TIniFile iniFile(argv[1]);
    settings::WritePortSelection(iniFile, settings::TPortSelection{{true, false, true, false}});
    std::printf("%ld %ld\n", before, peakKiB());
}
