// The storm's long run: seeded afternoons of a person's and the system's events, the move engine's
// requests and the faults injected into them included, played against the program on the default
// desktop in virtual time (tests/storm). Reports the run's figures over every seed: steps, faults
// injected, moves asked and verified, failures, icons lost, flashes of hidden icons, recreations of
// the own items, peak RSS and its growth (the resident size once a tenth of the steps had played,
// against the size at the end), wall and CPU time; then the seeds that failed, each with its
// failures (replay them with storm::play, or shrink them with storm::run).
//
// The arguments pick the run: first seed, number of seeds, steps per seed, whether to shrink a
// failing seed's sequence (slow on long sequences), and the storm (0 the hiding storm's operations
// alone, 1 the move storm's, 2 every operation, 3 each seed in all three). `--benchmark_filter`
// chooses among the registered runs; the default is 4 seeds of 2,500 steps from 20240101.
// StormChosenSeeds plays the seeds STORM_SEEDS lists ("880001,880005" or "880001-880008"), with
// STORM_STEPS steps (10,000 when unset) in STORM_MODE (hiding, moves, scripts or every; every
// when unset): seeds nobody played before, taken from a commit hash, are played this way.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "storm/Storm.h"
#include "support/ProcessStatus.h"

namespace {

/// A field of /proc/self/status ("VmRSS", "VmHWM"), in megabytes.
double statusMegabytes(const std::string& field) {
    return tovelin::bench::statusKilobytes(field) * 1024 / 1e6;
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

using tovelin::storm::Storm;

std::string seedsText(const std::vector<std::uint64_t>& seeds) {
    std::string out;
    for (auto seed : seeds)
        out += (out.empty() ? "" : ", ") + std::to_string(seed);
    return out;
}

const char* stormName(Storm storm) {
    switch (storm) {
        case Storm::hiding:
            return "hiding";
        case Storm::moves:
            return "moves";
        case Storm::scripts:
            return "scripts";
    }
    return "";
}

/// The storms a mode number names: one of the three, or (3) all of them.
std::vector<Storm> stormsOf(long mode) {
    if (mode >= 3)
        return {Storm::hiding, Storm::moves, Storm::scripts};
    return {static_cast<Storm>(mode)};
}

/// Plays every seed in every storm given and reports the figures over all of them.
void playSeeds(benchmark::State& state, const std::vector<std::uint64_t>& seeds, int steps,
               bool shrink, const std::vector<Storm>& storms) {
    const long total = static_cast<long>(seeds.size() * storms.size()) * steps;
    tovelin::storm::Figures figures;
    std::vector<std::string> failing;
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
        for (const std::uint64_t seed : seeds)
            for (const Storm storm : storms) {
                tovelin::storm::Report report = tovelin::storm::run(seed, steps, shrink, storm);
                figures += report.outcome.figures;
                std::printf("%s storm: ", stormName(storm));
                if (!report.outcome.failures.empty()) {
                    failing.push_back(fmt::format("{} ({})", seed, stormName(storm)));
                    std::fputs(report.text().c_str(), stdout);
                } else {
                    const auto& f = report.outcome.figures;
                    std::printf(
                        "storm seed %llu: %d steps, no failure (%ld faults, %ld moves asked, %ld "
                        "verified, %ld recreations)\n",
                        static_cast<unsigned long long>(seed), steps, f.faults, f.movesAsked,
                        f.movesVerified, f.recreations);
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
        "storm: %ld steps over seeds %s in %zu storms, %ld faults injected, %ld moves asked, %ld "
        "verified, %ld failures, %ld icons lost, %ld flashes of hidden icons, %ld recreations; "
        "peak RSS %.1f MB, RSS %.1f MB after a tenth and %.1f MB at the end (growth %.1f MB); "
        "wall %.1f s, CPU %.1f s\n",
        figures.steps, seedsText(seeds).c_str(), storms.size(), figures.faults, figures.movesAsked,
        figures.movesVerified, figures.failures, figures.iconsLost, figures.hiddenIconFlashes,
        figures.recreations, peakResidentMegabytes(), rssAtTenth, rssAtEnd, rssAtEnd - rssAtTenth,
        wall, cpu);
    std::string failingText;
    for (const auto& seed : failing)
        failingText += (failingText.empty() ? "" : ", ") + seed;
    std::printf("storm: failing seeds: %s\n", failingText.empty() ? "none" : failingText.c_str());
}

void StormLongRun(benchmark::State& state) {
    std::vector<std::uint64_t> seeds;
    for (long i = 0; i < state.range(1); ++i)
        seeds.push_back(static_cast<std::uint64_t>(state.range(0) + i));
    playSeeds(state, seeds, static_cast<int>(state.range(2)), state.range(3) != 0,
              stormsOf(state.range(4)));
}

/// "880001,880005-880007" as its seeds.
std::vector<std::uint64_t> seedsFrom(const std::string& text) {
    std::vector<std::uint64_t> seeds;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        const std::uint64_t low = std::stoull(part.substr(0, dash));
        const std::uint64_t high =
            dash == std::string::npos ? low : std::stoull(part.substr(dash + 1));
        for (std::uint64_t seed = low; seed <= high; ++seed)
            seeds.push_back(seed);
        at = comma + 1;
    }
    return seeds;
}

void StormChosenSeeds(benchmark::State& state) {
    const char* seeds = std::getenv("STORM_SEEDS");
    if (!seeds) {
        state.SkipWithError("STORM_SEEDS names no seeds");
        for (auto _ : state) {
        }
        return;
    }
    const char* steps = std::getenv("STORM_STEPS");
    const std::string mode = std::getenv("STORM_MODE") ? std::getenv("STORM_MODE") : "every";
    const long number = mode == "hiding" ? 0 : mode == "moves" ? 1 : mode == "scripts" ? 2 : 3;
    playSeeds(state, seedsFrom(seeds), steps ? std::atoi(steps) : 10000,
              std::getenv("STORM_SHRINK") != nullptr, stormsOf(number));
}

// first seed, seeds, steps per seed, shrink, storm
BENCHMARK(StormLongRun)
    ->ArgNames({"seed", "seeds", "steps", "shrink", "storm"})
    ->Args({20240101, 4, 2500, 0, 1})
    ->Args({20240101, 4, 10000, 0, 1})
    ->Args({880001, 8, 10000, 0, 0})
    ->Args({1, 40, 80, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK(StormChosenSeeds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
