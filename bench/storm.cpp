// The storm's long run: seeded afternoons of a person's and the system's events, the move engine's
// requests and the faults injected into them included, played against the program on the default
// desktop in virtual time (tests/storm). Reports the run's figures over every seed: steps, faults
// injected, moves asked and verified, failures, icons lost, flashes of hidden icons, recreations of
// the own items, peak RSS and its growth (the resident size once a tenth of the steps had played,
// against the size at the end), wall and CPU time; then the seeds that failed, each with its
// failures (replay them with storm::play, or shrink them with storm::run).
//
// The arguments pick the run: first seed, number of seeds, steps per seed, and whether to shrink a
// failing seed's sequence (slow on long sequences). `--benchmark_filter` chooses among the
// registered runs; the default is 4 seeds of 2,500 steps from 20240101.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "storm/Storm.h"

namespace {

/// A field of /proc/self/status ("VmRSS", "VmHWM"), in megabytes.
double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) * 1024 / 1e6;  // kB
    }
    return 0;
}

double residentMegabytes() {
    return statusMegabytes("VmRSS");
}

double peakResidentMegabytes() {
    return statusMegabytes("VmHWM");
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void StormLongRun(benchmark::State& state) {
    const auto firstSeed = static_cast<std::uint64_t>(state.range(0));
    const auto seeds = static_cast<int>(state.range(1));
    const auto steps = static_cast<int>(state.range(2));
    const bool shrink = state.range(3) != 0;
    const long total = static_cast<long>(seeds) * steps;
    tovelin::storm::Figures figures;
    std::vector<std::uint64_t> failing;
    double wall = 0;
    double cpu = 0;
    double rssAtTenth = 0;
    double rssAtEnd = 0;
    for (auto _ : state) {
        long played = 0;
        tovelin::storm::setStepObserver([&] {
            if (++played == std::max<long>(1, total / 10))
                rssAtTenth = residentMegabytes();
        });
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        for (int i = 0; i < seeds; ++i) {
            const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(i);
            tovelin::storm::Report report = tovelin::storm::run(seed, steps, shrink);
            figures += report.outcome.figures;
            if (!report.outcome.failures.empty()) {
                failing.push_back(seed);
                std::fputs(report.text().c_str(), stdout);
            } else {
                std::printf("storm seed %llu: %d steps, no failure\n",
                            static_cast<unsigned long long>(seed), steps);
            }
            std::fflush(stdout);
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpu = cpuSeconds() - cpuStart;
        rssAtEnd = residentMegabytes();
        tovelin::storm::setStepObserver({});
    }
    state.counters["steps"] = static_cast<double>(figures.steps);
    state.counters["faults"] = static_cast<double>(figures.faults);
    state.counters["moves_asked"] = static_cast<double>(figures.movesAsked);
    state.counters["moves_verified"] = static_cast<double>(figures.movesVerified);
    state.counters["failures"] = static_cast<double>(figures.failures);
    state.counters["icons_lost"] = static_cast<double>(figures.iconsLost);
    state.counters["hidden_icon_flashes"] = static_cast<double>(figures.hiddenIconFlashes);
    state.counters["recreations"] = static_cast<double>(figures.recreations);
    state.counters["failing_seeds"] = static_cast<double>(failing.size());
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
    state.counters["rss_tenth_mb"] = rssAtTenth;
    state.counters["rss_end_mb"] = rssAtEnd;
    state.counters["rss_growth_mb"] = rssAtEnd - rssAtTenth;
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    std::printf(
        "storm: %ld steps over %d seeds from %llu, %ld faults injected, %ld moves asked, %ld "
        "verified, %ld failures, %ld icons lost, %ld flashes of hidden icons, %ld recreations; "
        "peak RSS %.1f MB, RSS %.1f MB after a tenth and %.1f MB at the end (growth %.1f MB); "
        "wall %.1f s, CPU %.1f s\n",
        figures.steps, seeds, static_cast<unsigned long long>(firstSeed), figures.faults,
        figures.movesAsked, figures.movesVerified, figures.failures, figures.iconsLost,
        figures.hiddenIconFlashes, figures.recreations, peakResidentMegabytes(), rssAtTenth,
        rssAtEnd, rssAtEnd - rssAtTenth, wall, cpu);
    std::string seedsText;
    for (auto seed : failing)
        seedsText += (seedsText.empty() ? "" : ", ") + std::to_string(seed);
    std::printf("storm: failing seeds: %s\n", seedsText.empty() ? "none" : seedsText.c_str());
}

// first seed, seeds, steps per seed, shrink
BENCHMARK(StormLongRun)
    ->ArgNames({"seed", "seeds", "steps", "shrink"})
    ->Args({20240101, 4, 2500, 0})
    ->Args({20240101, 4, 10000, 0})
    ->Args({1, 40, 80, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
