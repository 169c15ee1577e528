// The hiding storm's long run: 10,000 steps of a person's and the system's events, faults
// included, played against the program on the default desktop in virtual time (tests/storm).
// Reports the run's figures: steps, faults, failures, icons lost, flashes of hidden icons and
// recreations of the own items. `--benchmark_filter` picks the run; the seed is fixed, so a
// failure replays with storm::play.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "storm/Storm.h"

namespace {

void StormLongRun(benchmark::State& state) {
    tovelin::storm::Report report;
    for (auto _ : state)
        report = tovelin::storm::run(20240101, static_cast<int>(state.range(0)), false);
    const auto& f = report.outcome.figures;
    state.counters["steps"] = static_cast<double>(f.steps);
    state.counters["faults"] = static_cast<double>(f.faults);
    state.counters["failures"] = static_cast<double>(f.failures);
    state.counters["icons_lost"] = static_cast<double>(f.iconsLost);
    state.counters["hidden_icon_flashes"] = static_cast<double>(f.hiddenIconFlashes);
    state.counters["recreations"] = static_cast<double>(f.recreations);
    state.counters["moves_asked"] = static_cast<double>(f.movesAsked);
    state.counters["moves_verified"] = static_cast<double>(f.movesVerified);
    std::fputs(report.text().c_str(), stdout);
}

BENCHMARK(StormLongRun)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
