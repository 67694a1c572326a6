// The build's own cost: three stand-in steps that exit at once, run by
// the build beside the same three started and waited for by hand; and
// how long Escape takes to end a running step, from the page's round to
// the step's group gone.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/synthetic_level.h"
#include "edit/build_run.h"

extern char** environ;

namespace {

// The page's round: what the editor waits for output before it looks at
// the keys again (edit/build_command.cpp).
constexpr int PAGE_ROUND_MS = 40;

std::string standIn(const char* name, const char* body) {
    std::string path = (benchFolder() / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

void configure(const char* cfg, const std::string& text) { std::ofstream((benchFolder() / cfg).string()) << text; }

BuildRun run;

BuildOutcome startStandIns(const char* cfg) {
    BuildLevel level;
    setBuildLevel(level, benchFolder().c_str(), "bench");
    std::ofstream((benchFolder() / "bench.map").string()) << "{\n}\n";
    std::string config = (benchFolder() / cfg).string();
    if (prepareBuild(run, level, config.c_str(), false) != BuildOutcome::Running) return run.outcome;
    return startBuild(run);
}

void BM_BuildSteps(benchmark::State& state) {
    std::string a = standIn("qbsp", "exit 0"), b = standIn("vis", "exit 0"), c = standIn("light", "exit 0");
    configure("steps.cfg", "qbsp = " + a + " {map}\nvis = " + b + " {bsp}\nlight = " + c + " {bsp}\n");
    for (auto _ : state) {
        BuildOutcome o = startStandIns("steps.cfg");
        while (o == BuildOutcome::Running) o = pollBuild(run, PAGE_ROUND_MS);
        if (o != BuildOutcome::Built) state.SkipWithError(run.message);
    }
}
BENCHMARK(BM_BuildSteps)->Unit(benchmark::kMillisecond);

void BM_BuildStepsByHand(benchmark::State& state) {
    std::string paths[] = {standIn("qbsp", "exit 0"), standIn("vis", "exit 0"), standIn("light", "exit 0")};
    std::string map = (benchFolder() / "bench.map").string();
    for (auto _ : state) {
        for (std::string& p : paths) {
            char* argv[] = {p.data(), map.data(), nullptr};
            pid_t pid = 0;
            // Without a child, the wait below would take any other one.
            if (posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ) != 0) {
                state.SkipWithError("spawn");
                return;
            }
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
}
BENCHMARK(BM_BuildStepsByHand)->Unit(benchmark::kMillisecond);

// A step that runs until it is ended: one round of the page, then the
// cancel Escape starts.
void BM_EscapeToCancelled(benchmark::State& state) {
    std::string hang = standIn("hang", "exec /bin/sleep 1000");
    configure("hang.cfg", "qbsp = " + hang + " {map}\nvis =\nlight =\n");
    for (auto _ : state) {
        state.PauseTiming();
        if (startStandIns("hang.cfg") != BuildOutcome::Running) state.SkipWithError(run.message);
        state.ResumeTiming();
        pollBuild(run, PAGE_ROUND_MS);
        cancelBuild(run);
    }
}
BENCHMARK(BM_EscapeToCancelled)->Unit(benchmark::kMillisecond);

}  // namespace
