// The move storm's browse-window, hotkey, gesture and trigger operations: the faults they found,
// each replayed as its shrunk sequence of steps, and a run of chosen seeds over every operation
// (the script commands' moves too) for the engineer who looks for more (STORM_SEEDS="1-40"
// STORM_STEPS=80, --gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

std::vector<std::uint64_t> seedsFromTheEnvironment() {
    std::vector<std::uint64_t> seeds;
    const char* text = std::getenv("STORM_SEEDS");
    std::string spec = text ? text : "1";
    std::size_t at = 0;
    while (at < spec.size()) {
        std::size_t comma = spec.find(',', at);
        std::string part =
            spec.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const std::size_t dash = part.find('-');
        const std::uint64_t low = std::stoull(part.substr(0, dash));
        const std::uint64_t high =
            dash == std::string::npos ? low : std::stoull(part.substr(dash + 1));
        for (std::uint64_t seed = low; seed <= high; ++seed)
            seeds.push_back(seed);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return seeds;
}

TEST(BrowseStormSeeds, DISABLED_TheSeedsTheEnvironmentNames) {
    if (const char* invariant = std::getenv("STORM_INVARIANT")) {
        const char* steps = std::getenv("STORM_STEPS");
        for (std::uint64_t seed : seedsFromTheEnvironment()) {
            auto shrunk =
                shrink(generate(seed, steps ? std::atoi(steps) : 80, Storm::scripts), invariant);
            std::printf("seed %llu shrunk to %zu steps:\n", static_cast<unsigned long long>(seed),
                        shrunk.size());
            for (const auto& step : shrunk)
                std::printf("    %s\n", step.describe().c_str());
            Outcome outcome = play(shrunk);
            for (const auto& line : outcome.transcript)
                std::printf("    %s\n", line.c_str());
            for (const auto& f : outcome.failures)
                std::printf("    step %ld: %s: %s\n", f.step, f.invariant.c_str(), f.what.c_str());
        }
        return;
    }
    const char* steps = std::getenv("STORM_STEPS");
    const bool shrinking = std::getenv("STORM_NO_SHRINK") == nullptr;
    for (std::uint64_t seed : seedsFromTheEnvironment()) {
        Report report = run(seed, steps ? std::atoi(steps) : 80, shrinking, Storm::scripts);
        std::fputs(report.text().c_str(), stdout);
        if (std::getenv("STORM_TRANSCRIPT"))
            for (const auto& line : report.outcome.transcript)
                std::printf("    %s\n", line.c_str());
        EXPECT_TRUE(report.outcome.failures.empty()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace tovelin::storm

namespace tovelin::storm {
namespace {

// Each of the operations a person and the system drive through the browse windows, the hotkeys,
// the gestures and the triggers acts through the program's own paths and keeps every invariant:
// the second menu bar's drop moves an icon and its reorder keeps sections, a per-icon hotkey and
// each gesture show the hidden icons, and each trigger fires (an application launch, the battery,
// the schedule's window, a script's answer).
TEST(BrowseStormOperations, EachActsThroughTheProgramAndKeepsEveryInvariant) {
    const std::vector<Step> steps = {
        {"drag a tile in the second menu bar", {0.3, 0.2, 0.5}},
        // A reorder of two Hidden icons clear of the camera housing once every section is shown
        // (a reorder onto an icon under it is refused: the drop would land elsewhere).
        {"drag a tile in the second menu bar", {0.7, 0.9, 0.1}},
        {"press an icon's hotkey", {0.2, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a gesture in the menu bar", {0.1, 0.2, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a gesture in the menu bar", {0.5, 0.2, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a gesture in the menu bar", {0.9, 0.2, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a trigger fires", {0.1, 0.9, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a trigger fires", {0.3, 0.5, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a trigger fires", {0.6, 0.5, 0.5}},
        {"time passes", {0.9, 0.9}},
        {"a trigger fires", {0.9, 0.2, 0.5}},
    };
    Outcome outcome = play(steps);
    std::string transcript;
    for (const auto& line : outcome.transcript)
        transcript += line + "\n";
    if (std::getenv("STORM_TRANSCRIPT"))
        std::fputs(transcript.c_str(), stdout);
    for (const auto& failure : outcome.failures)
        ADD_FAILURE() << "step " << failure.step << ": " << failure.invariant << ": "
                      << failure.what << "\n"
                      << transcript;
    EXPECT_EQ(outcome.figures.movesAsked, 2) << transcript;
    EXPECT_EQ(outcome.figures.movesVerified, 2) << transcript;
    for (const auto& line : outcome.transcript)
        EXPECT_EQ(line.find("(nothing to do)"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace tovelin::storm
