// The storm's operations one at a time, each in a fresh world with every invariant kept
// (Storm.h): the faults injected into the move engine's requests, one move (a zone move through
// the queue, a reorder, a drop in the Icon Panel or the second menu bar) under each — a
// Command-drag the desktop ignores at one tap, a first drop one slot off, a post stalled past the
// drag's watchdog, an owner that hangs or stops reacting to clicks —; the operations a person and
// the system drive through the browse windows, the hotkeys, the gestures and the triggers; and the
// second menu bar's drop of a tile its row had scrolled out of sight.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

struct FaultCase {
    const char* name;
    Step step;
    /// The move is done despite the fault (the retry or the fallbacks mend it).
    bool verified = false;
};
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultStorm : public ::testing::TestWithParam<FaultCase> {};

// A move reported done is where it was asked, one reported failed moved nothing, the cursor is
// shown again, the pointer is back, the settings file holds what was saved, nothing runs once the
// program has ended.
TEST_P(FaultStorm, AFaultedMoveKeepsEveryInvariant) {
    const FaultCase& c = GetParam();
    const Outcome outcome = play({c.step});
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.faults, 1) << outcome.text();
    EXPECT_EQ(outcome.figures.movesAsked, 1) << outcome.text();
    if (c.verified) {
        EXPECT_EQ(outcome.figures.movesVerified, 1) << outcome.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneFaultEach, FaultStorm,
    ::testing::Values(
        FaultCase{"HidTapIgnoredToHidden",
                  {"a drag ignored at one tap", {0.1, 0.5, 0.3, 0.1, 0.2}},
                  true},
        FaultCase{"HidTapIgnoredToVisible",
                  {"a drag ignored at one tap", {0.9, 0.5, 0.05, 0.1, 0.2}},
                  true},
        FaultCase{
            "SessionTapIgnored", {"a drag ignored at one tap", {0.1, 0.5, 0.3, 0.1, 0.8}}, true},
        FaultCase{"HidTapIgnoredInAReorder",
                  {"a drag ignored at one tap", {0.3, 0.5, 0.3, 0.9, 0.2}},
                  false},
        FaultCase{"FirstDropOneSlotLeftToHidden",
                  {"a drop one slot off", {0.1, 0.5, 0.3, 0.1, 0.2}},
                  true},
        FaultCase{"FirstDropOneSlotRightToHidden",
                  {"a drop one slot off", {0.1, 0.5, 0.3, 0.1, 0.8}},
                  true},
        FaultCase{"FirstDropOneSlotLeftToVisible",
                  {"a drop one slot off", {0.9, 0.5, 0.05, 0.1, 0.2}},
                  true},
        FaultCase{"FirstDropOneSlotRightToVisible",
                  {"a drop one slot off", {0.9, 0.5, 0.05, 0.1, 0.8}},
                  true},
        FaultCase{"MouseDownStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.1, 0.5, 0.3, 0.1, 0.07}},
                  true},
        FaultCase{"ADraggedStepStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.9, 0.5, 0.05, 0.1, 0.4}},
                  true},
        FaultCase{"TheMouseUpStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.1, 0.5, 0.3, 0.1, 0.85}},
                  true},
        FaultCase{"TheOwnerHangs", {"an owner stops reacting", {0.1, 0.5, 0.7, 0.1, 0.2}}, false},
        FaultCase{
            "TheOwnerIgnoresClicks", {"an owner stops reacting", {0.1, 0.5, 0.7, 0.1, 0.8}}, true},
        // Drops in a browse window: the fourth argument picks the window, below 0.625 the Icon
        // Panel, above it the second menu bar.
        FaultCase{"PanelHidTapIgnoredToHidden",
                  {"a drag ignored at one tap", {0.1, 0.5, 0.3, 0.55, 0.2}}},
        FaultCase{"StripSessionTapIgnoredToVisible",
                  {"a drag ignored at one tap", {0.9, 0.5, 0.3, 0.7, 0.8}}},
        FaultCase{"PanelFirstDropOneSlotLeftToHidden",
                  {"a drop one slot off", {0.1, 0.5, 0.3, 0.55, 0.2}}},
        FaultCase{"StripFirstDropOneSlotRightToVisible",
                  {"a drop one slot off", {0.9, 0.5, 0.3, 0.7, 0.8}}},
        FaultCase{"PanelMouseUpStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.1, 0.5, 0.3, 0.55, 0.85}}},
        FaultCase{"StripDraggedStepStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.9, 0.5, 0.3, 0.7, 0.4}}},
        FaultCase{"PanelOwnerHangs", {"an owner stops reacting", {0.1, 0.5, 0.7, 0.55, 0.2}}},
        FaultCase{"StripOwnerIgnoresClicks",
                  {"an owner stops reacting", {0.9, 0.5, 0.7, 0.7, 0.8}}},
        FaultCase{"StripReorderWithTheHidTapIgnored",
                  {"a drag ignored at one tap", {0.9, 0.9, 0.3, 0.7, 0.2}}}),
    [](const auto& info) { return std::string(info.param.name); });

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
        {"drag a tile in the second menu bar", {0.7, 0.9, 0.0}},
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

// Each kind of request that lands while a zone move runs (a script's hide, a hide through the
// shortcut's door, a script trigger that answers 1, a toggle, a script's listing of the zones),
// half a second into the move: the move is judged as every queue move, a hide hides once the moves
// have ended, a toggle that revealed hides again after the rehide delay, and each script command
// answers.
TEST(LandingStormOperations, EachKindLandsDuringAMoveAndKeepsEveryInvariant) {
    struct Kind {
        const char* name;
        double pick;
    };
    const Kind kinds[] = {{"a script's hide", 0.1},
                          {"a hide", 0.3},
                          {"a script trigger's hide", 0.5},
                          {"a toggle", 0.7},
                          {"a script's listing of the zones", 0.9}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Hidden to Visible, then Visible to Hidden: the landing meets the move under its shield
        // and outside it.
        const Outcome outcome =
            play({{"something lands during a move", {0.9, 0.5, 0.5, kind.pick, 0.3}},
                  {"something lands during a move", {0.1, 0.5, 0.5, kind.pick, 0.3}}});
        EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
        ASSERT_EQ(outcome.transcript.size(), 2u) << outcome.text();
        for (const auto& line : outcome.transcript)
            EXPECT_NE(line.find(std::string(kind.name) + " lands during a move of"),
                      std::string::npos)
                << outcome.text();
    }
}

// A row holds more tiles than the window is wide: the far ones stand scrolled out of sight, and
// the person scrolls the row before grabbing one. Twenty icons are launched and Command-dragged
// into Hidden, one by one, and then the Hidden row's first tile is dragged onto the Visible row.
TEST(BrowseStormOperations, ATileOutOfSightIsScrolledToBeforeItIsDragged) {
    std::vector<Step> steps{{"click main icon", {}}};
    for (int i = 0; i < 20; ++i) {
        steps.push_back({"launch an application", {0.9, 0.2}});
        steps.push_back({"drag an icon across", {0.1, 0.0}});
    }
    // The first drop (the row's last tile, in sight) opens the second menu bar once before.
    steps.push_back({"drag a tile in the second menu bar", {0.5, 0.7, 0.99}});
    steps.push_back({"drag a tile in the second menu bar", {0.5, 0.7, 0.01}});
    const Outcome outcome = play(steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    ASSERT_FALSE(outcome.transcript.empty());
    EXPECT_NE(outcome.transcript.back().find("from hidden to visible: moved"), std::string::npos)
        << outcome.text();
}

}  // namespace
}  // namespace tovelin::storm
