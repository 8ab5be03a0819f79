// What reading and saving the port selection cost on settings files from 1 KB to 64 MB, against the
// physical floor: one atomic replace of the same bytes (read the file, write a temporary, sync, rename,
// sync the directory), which is what a save is. The whole OK, from the start's read of the selection to
// the save on disk, is set against one read plus that replace. Prints Google Benchmark's table, then a
// summary with the targets:
//   a save at most 1.5 floors, the whole OK at most 1.3 floors, from 1 MB up;
//   time per MB within 25% from 1 MB to 64 MB; peak memory of a save at most 3 times the file's size;
// and the fsyncs one OK makes, counted by strace.

#include "FloorReplace.h"
#include "SettingsFiles.h"
#include "TimeCollector.h"
#include "settings/FileSystem.h"
#include "settings/PortSelection.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace settings;

const TPortSelection com1And3{{true, false, true, false}};
constexpr int repetitions = 9;
const std::size_t sizes[] = {1u << 10, 1u << 20, 5u << 20, 16u << 20, 64u << 20};

std::string workDirectory;
std::map<std::size_t, std::string> contents;

std::string directoryFor(std::size_t size) {
    return workDirectory + "/" + std::to_string(size);
}

std::string pathFor(std::size_t size) {
    return directoryFor(size) + "/Quarven.ini";
}

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

// Writes the file's original bytes back, synced, so that every save starts from the same state on disk.
void restore(std::size_t size) {
    const int fd = ::open(pathFor(size).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "open");
    const std::string& bytes = contents[size];
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    check(::fsync(fd) == 0 && ::close(fd) == 0, "sync");
}

void readSelection(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    restore(size);
    const TIniFile iniFile(pathFor(size));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPortSelection(iniFile));
}

void saveSelection(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    TIniFile iniFile(pathFor(size));
    for (auto _ : state) {
        state.PauseTiming();
        restore(size);
        state.ResumeTiming();
        WritePortSelection(iniFile, com1And3);
    }
}

void floorReplace(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        restore(size);
        state.ResumeTiming();
        replaceOnce(pathFor(size), directoryFor(size));
    }
}

// What the dialog does to the file from its start to the save's last change: read the selection, then
// save one. The tick boxes in between are the user's time, not the program's.
void wholeOk(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    TIniFile iniFile(pathFor(size));
    for (auto _ : state) {
        state.PauseTiming();
        restore(size);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadPortSelection(iniFile));
        WritePortSelection(iniFile, com1And3);
    }
}

void floorWholeOk(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        restore(size);
        state.ResumeTiming();
        benchmark::DoNotOptimize(readWholeFile(pathFor(size)));
        replaceOnce(pathFor(size), directoryFor(size));
    }
}

void registerAll() {
    // Size by size, so that a save and its floor run close together in time and drift hits them alike.
    for (std::size_t size : sizes) {
        for (auto* benchmark : {benchmark::RegisterBenchmark("WritePortSelection", saveSelection),
                                benchmark::RegisterBenchmark("Floor(one atomic replace)", floorReplace),
                                benchmark::RegisterBenchmark("WholeOK", wholeOk),
                                benchmark::RegisterBenchmark("Floor(whole OK)", floorWholeOk),
                                benchmark::RegisterBenchmark("ReadPortSelection", readSelection)}) {
            // Disk timings wander: the summary takes the median of repetitions, not one run.
            benchmark->Arg(static_cast<std::int64_t>(size))
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
        }
    }
}

// Peak resident memory that one save in a fresh process adds, in bytes.
long savePeakMemory(std::size_t size) {
    restore(size);
    const std::string command = std::string(SAVE_ONCE) + " '" + pathFor(size) + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    check(pipe != nullptr, "popen");
    long before = 0, after = 0;
    const int read = std::fscanf(pipe, "%ld %ld", &before, &after);
    pclose(pipe);
    check(read == 2, "save_once");
    return (after - before) * 1024;
}

// The median milliseconds of the whole OK and of its floor, each in a fresh process, taking turns.
std::pair<double, double> freshWholeOk(std::size_t size) {
    constexpr int runs = 7;
    std::vector<double> whole, floor;
    for (int run = 0; run < runs; ++run)
        for (auto* times : {&whole, &floor}) {
            restore(size);
            const std::string command =
                std::string(WHOLE_OK_ONCE) + " '" + pathFor(size) + "'" + (times == &floor ? " floor" : "");
            std::FILE* pipe = popen(command.c_str(), "r");
            check(pipe != nullptr, "popen");
            double ms = 0;
            const int read = std::fscanf(pipe, "%lf", &ms);
            check(pclose(pipe) == 0 && read == 1, "whole_ok_once");
            times->push_back(ms);
        }
    for (auto* times : {&whole, &floor})
        std::sort(times->begin(), times->end());
    return {whole[runs / 2], floor[runs / 2]};
}

// The fsync and fdatasync calls of one whole OK in a fresh process, as strace counts them; -1 without strace.
int syncsPerOk(std::size_t size) {
    restore(size);
    const std::string log = workDirectory + "/syncs";
    const std::string command = "strace -f -qq -e trace=fsync,fdatasync -o '" + log + "' " + WHOLE_OK_ONCE +
                                " '" + pathFor(size) + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::ifstream calls(log);
    int syncs = 0;
    for (std::string line; std::getline(calls, line);)
        syncs += line.find("sync(") != std::string::npos;
    return syncs;
}

std::string sizeName(std::size_t size) {
    return size < (1u << 20) ? std::to_string(size >> 10) + "KB" : std::to_string(size >> 20) + "MB";
}

void printSummary(const TimeCollector& collector) {
    const auto median = [&](const std::string& name, std::size_t size) {
        const auto found = collector.seconds.find(name + "/" + std::to_string(size) + "/repeats:" +
                                                  std::to_string(repetitions) + "/real_time_median");
        return found == collector.seconds.end() ? -1.0 : found->second * 1e3;
    };
    std::printf("\nA save against one atomic replace:\n%-6s %9s %9s %11s %10s %16s %9s %10s\n", "size",
                "save ms", "floor ms", "save/floor", "ms per MB", "floor ms per MB", "peak MiB", "peak/size");
    for (std::size_t size : sizes) {
        const double save = median("WritePortSelection", size);
        const double floor = median("Floor(one atomic replace)", size);
        if (save < 0 || floor < 0)
            continue; // filtered out
        const double megabytes = static_cast<double>(contents[size].size()) / (1 << 20);
        const double peak = static_cast<double>(savePeakMemory(size));
        std::printf("%-6s %9.2f %9.2f %11.2f %10.2f %16.2f %9.1f %10.2f\n", sizeName(size).c_str(), save,
                    floor, save / floor, save / megabytes, floor / megabytes, peak / (1 << 20),
                    peak / static_cast<double>(contents[size].size()));
    }
    std::printf(
        "targets: save/floor <= 1.50 from 1MB up; ms per MB within 25%% from 1MB to 64MB; "
        "peak/size <= 3.00\n(the floor's own time per MB shows how much of the spread is the disk's)\n");

    std::printf(
        "\nThe whole OK (read the selection, save it) against one read plus one atomic replace, in the "
        "benchmark's loop and in a fresh process (medians of 7):\n%-6s %9s %9s %9s %12s %12s %10s\n",
        "size", "loop ms", "floor ms", "loop/fl", "fresh ms", "floor ms", "fresh/fl");
    for (std::size_t size : sizes) {
        const double whole = median("WholeOK", size);
        const double floor = median("Floor(whole OK)", size);
        if (whole < 0 || floor < 0)
            continue;
        const auto [fresh, freshFloor] = freshWholeOk(size);
        std::printf("%-6s %9.2f %9.2f %9.2f %12.2f %12.2f %10.2f\n", sizeName(size).c_str(), whole, floor,
                    whole / floor, fresh, freshFloor, fresh / freshFloor);
    }
    std::printf("target: at most 1.30 from 1MB up\n");

    const int syncs = syncsPerOk(sizes[0]);
    if (syncs < 0)
        std::printf("\nfsyncs per OK: not counted (strace is not installed)\n");
    else
        std::printf("\nfsyncs per OK: %d (the new file, then its directory)\n", syncs);
}

} // namespace

int main(int argc, char* argv[]) {
    std::string pattern = (std::filesystem::temp_directory_path() / "comsetup-bench-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    workDirectory = pattern;
    for (std::size_t size : sizes) {
        std::filesystem::create_directory(workDirectory + "/" + std::to_string(size));
        contents[size] = generatedSettingsFile(size);
    }

    benchmark::Initialize(&argc, argv);
    registerAll();
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printSummary(collector);
    benchmark::Shutdown();
    std::filesystem::remove_all(workDirectory);
}
