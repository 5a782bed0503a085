// Benchmark of quillon-cli update --all: the real program updates eight simulated dongles at once
// and one alone, on the real clock at 57600 baud. The goals: eight take at most 1.1 times the wall
// time of one, and every dongle's run (its child process, and its share of the parent) stays below
// 2 % of one core. Both are reported as counters, and the run is marked as an error when a goal
// is missed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

const std::string SAMPLES = QUILLON_SAMPLES_DIR;
const std::string MODEL = "KM7-HS21";
const std::string FIRMWARE = SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05.kmx";

constexpr int DONGLES = 8;
constexpr double MAX_WALL_RATIO = 1.1;
constexpr double MAX_CORE_SHARE_PER_DONGLE = 0.02;

struct Measured {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // of the program and every process it waited for
    bool succeeded = false;
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// A state file of `dongles` dongles, each with a KM7-HS21 holding firmware 1.04.
void PlugDongles(const std::filesystem::path& stateFile, int dongles) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < dongles; ++i) {
        list.push_back({{"serial", "00200012" + std::to_string(10 + i)},
                        {"target", {{"model", MODEL}, {"firmware", "1.04"}}}});
    }
    std::ofstream(stateFile) << nlohmann::json{{"dongles", list}}.dump();
}

// Runs quillon-cli update --all in a child process, its output thrown away.
Measured RunEveryDongleUpdate(const std::filesystem::path& stateFile) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        if (nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0 || dup2(nothing, STDERR_FILENO) < 0) {
            _exit(126);
        }
        setenv("BRAMLET_SIMULATOR", stateFile.c_str(), 1);
        execl(QUILLON_CLI_PATH, QUILLON_CLI_PATH, "update", "--all", "--model", MODEL.c_str(),
              FIRMWARE.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Measured measured;
    measured.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    measured.cpuSeconds = Seconds(after.ru_utime) + Seconds(after.ru_stime) -
                          Seconds(before.ru_utime) - Seconds(before.ru_stime);
    measured.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measured;
}

void BM_UpdateEveryDongle(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "quillon-bench-every-dongle";
    std::filesystem::create_directories(folder);
    // Every session goes into the history: keep the benchmark's out of the user's own.
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const std::filesystem::path stateFile = folder / "bramlet.json";
    Measured one;
    Measured eight;
    for (auto _ : state) {
        PlugDongles(stateFile, 1);
        one = RunEveryDongleUpdate(stateFile);
        PlugDongles(stateFile, DONGLES);
        eight = RunEveryDongleUpdate(stateFile);
        state.SetIterationTime(eight.wallSeconds);
    }
    std::filesystem::remove_all(folder);
    const double ratio = eight.wallSeconds / one.wallSeconds;
    const double sharePerDongle = eight.cpuSeconds / eight.wallSeconds / DONGLES;
    state.counters["one_dongle_s"] = one.wallSeconds;
    state.counters["eight_dongles_s"] = eight.wallSeconds;
    state.counters["wall_ratio"] = ratio;
    state.counters["core_share_per_dongle_pct"] = 100 * sharePerDongle;
    if (!one.succeeded || !eight.succeeded) {
        state.SkipWithError("an update did not succeed");
    } else if (ratio > MAX_WALL_RATIO) {
        state.SkipWithError("eight dongles took more than 1.1 times the time of one");
    } else if (sharePerDongle > MAX_CORE_SHARE_PER_DONGLE) {
        state.SkipWithError("a dongle's run took 2 % of a core or more");
    }
}
BENCHMARK(BM_UpdateEveryDongle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
