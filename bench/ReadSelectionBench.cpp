// What reading the port selection costs when the Devices section holds many keys, against the floor of
// one read of the same file. Prints Google Benchmark's table, then a summary with the targets:
//   the read of a selection at most 1.3 times one read of the file from 1 MB up;
//   the time per key over that read flat from 1,000 to 1,000,000 keys (linear in the keys).

#include "SettingsFiles.h"
#include "TimeCollector.h"
#include "settings/FileSystem.h"
#include "settings/PortSelection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace settings;

struct Row {
    std::size_t keys;
    std::size_t size;
};
const Row rows[] = {{1000, 1u << 20}, {100000, 16u << 20}, {1000000, 64u << 20}};
constexpr int repetitions = 5;

std::string workDirectory;

std::string pathFor(std::size_t keys) {
    return workDirectory + "/" + std::to_string(keys) + ".ini";
}

void readSelection(benchmark::State& state) {
    const TIniFile iniFile(pathFor(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        TPortSelection selection = ReadPortSelection(iniFile);
        if (selection != TPortSelection{{false, true, false, true}})
            state.SkipWithError("wrong selection");
        benchmark::DoNotOptimize(selection);
    }
}

void floorRead(benchmark::State& state) {
    const std::string path = pathFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readWholeFile(path));
}

void registerAll() {
    for (auto* benchmark : {benchmark::RegisterBenchmark("ReadPortSelection", readSelection),
                            benchmark::RegisterBenchmark("Floor(one read)", floorRead)}) {
        for (const Row& row : rows)
            benchmark->Arg(static_cast<std::int64_t>(row.keys));
        benchmark->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    }
}

void printSummary(const TimeCollector& collector) {
    std::printf("\n%-9s %6s %10s %10s %11s %12s %16s\n", "keys", "size", "read ms", "floor ms", "read/floor",
                "ns per key", "ns per key over");
    for (const Row& row : rows) {
        const std::string arg =
            "/" + std::to_string(row.keys) + "/repeats:" + std::to_string(repetitions) + "/real_time_median";
        const auto found = collector.seconds.find("ReadPortSelection" + arg);
        if (found == collector.seconds.end())
            continue; // filtered out
        const double read = found->second;
        const double floor = collector.seconds.at("Floor(one read)" + arg);
        const double keys = static_cast<double>(row.keys);
        std::printf("%-9zu %4zuMB %10.2f %10.2f %11.2f %12.1f %16.1f\n", row.keys, row.size >> 20, read * 1e3,
                    floor * 1e3, read / floor, read * 1e9 / keys, (read - floor) * 1e9 / keys);
    }
    std::printf("targets: read/floor <= 1.30 from 1MB up; ns per key over the read flat from 1,000 to "
                "1,000,000 keys\n");
}

} // namespace

int main(int argc, char* argv[]) {
    std::string pattern = (std::filesystem::temp_directory_path() / "comsetup-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    workDirectory = pattern;
    for (const Row& row : rows)
        std::ofstream(pathFor(row.keys), std::ios::binary) << generatedSettingsFile(row.size, row.keys);

    benchmark::Initialize(&argc, argv);
    registerAll();
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printSummary(collector);
    benchmark::Shutdown();
    std::filesystem::remove_all(workDirectory);
}
