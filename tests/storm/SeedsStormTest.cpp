// The move storm's fixed seeds' faults: the shrunk sequence of each, replayed as it was found
// (Storm.h, `play`); each once broke an invariant and must now play through without a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class SeedsStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(SeedsStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // A display attached, then a move whose owner hangs: the main loop waited out its
    // Accessibility time-out, the display's validation ran the moment the move's teardown hid the
    // icons and took the hidden icons, still on their way out, for Visible icons under the camera
    // housing; its repair moved the separator right and carried six Visible icons into Hidden
    // (seed 17).
    {"TheHousingIsJudgedOnTheSettledBar",
     {{"attach a display", {0.316, 0.917}},
      {"an owner stops reacting", {0.733, 0.269, 0.487, 0.448, 0.134}}}},
    // A move into Always Hidden asked right after a launch: the start-up's first hide ran under
    // the move's shield, the failed move's teardown showed the bar again, and the start-up
    // validation then found the shown separator under the housing and moved a Visible icon into
    // Hidden (seed 4).
    {"TheStartUpHidesOnceAMoveUnderWayHasEnded",
     {{"a gesture in the menu bar", {0.100, 0.295, 0.260}},
      {"drag the separator", {0.096}},
      {"click a tile in the Icon Panel", {0.442, 0.484, 0.156}},
      {"a drag ignored at one tap", {0.305, 0.321, 0.378, 0.487, 0.729}},
      {"move through the queue", {0.457, 0.376, 0.254}},
      {"launch an application", {0.014, 0.335}},
      {"relaunch", {0.443, 0.381}},
      {"reorder", {0.993, 0.994, 0.424}},
      {"launch an application", {0.168, 0.047}},
      {"relaunch", {0.527, 0.532}},
      {"relaunch", {0.811, 0.986}},
      {"move through the queue", {0.299, 0.764, 0.231}}}},
    // A move whose cache refresh waits out a hung owner's time-outs ran longer than the quiet
    // time: the bar was judged before the move had reported, against the arrangement before it
    // (seed 6).
    {"TheBarIsNotQuietWhileAMoveIsServed",
     {{"an owner stops reacting", {0.622, 0.021, 0.591, 0.026, 0.260}},
      {"move through the queue", {0.172, 0.174, 0.387}}}},
    // A drop in the second menu bar while the hide-all-other audit's move ran: the engine refused
    // the drop's move, and the audit's move was taken for it (seed 40).
    {"ADropsMoveIsTheOneItStarted",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.287, 0.983}},
      {"sleep and wake", {0.571}},
      {"drag a tile in the second menu bar", {0.755, 0.635, 0.781}}}},
    // The same with the Icon Panel: the audit's next move, started after the refused drop, was
    // taken for the drop's (seed 40 again).
    {"ARefusedDropStartsNoMove",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.287, 0.983}},
      {"drag an icon across", {0.178, 0.275}},
      {"drag an icon across", {0.118, 0.266}},
      {"sleep and wake", {0.571}},
      {"drag a tile in the Icon Panel", {0.345, 0.030, 0.662}}}},
    // An unpin right before the bar was judged quiet after a relaunch: the pins to hold were taken
    // after the check (seed 30).
    {"AnUnpinIsThePersonsAtOnce",
     {{"drag a tile in the Icon Panel", {0.028, 0.756, 0.239}},
      {"relaunch", {0.658, 0.899}},
      {"change a setting", {0.074, 0.539}},
      {"click main icon", {}},
      {"time passes", {0.741, 0.175}},
      {"pin or unpin", {0.170}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, SeedsStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

/// Steps written as "operation(a, b, c); operation; …", as a report prints them.
std::vector<Step> stepsFrom(const std::string& text) {
    std::vector<Step> steps;
    std::stringstream all(text);
    std::string part;
    while (std::getline(all, part, ';')) {
        const auto open = part.find('(');
        std::string name = part.substr(0, open);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty())
            continue;
        Step step{name, {}};
        if (open != std::string::npos) {
            std::stringstream arguments(part.substr(open + 1, part.find(')') - open - 1));
            std::string argument;
            while (std::getline(arguments, argument, ','))
                step.arguments.push_back(std::stod(argument));
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Plays the steps STORM_PLAY names (with STORM_ECHO_LOGS=1, the program's logs go with them).
TEST(SeedsStormPlay, DISABLED_TheStepsTheEnvironmentNames) {
    const char* text = std::getenv("STORM_PLAY");
    if (!text)
        GTEST_SKIP() << "STORM_PLAY names no steps";
    const Outcome outcome = play(stepsFrom(text));
    std::fputs(outcome.text().c_str(), stdout);
}

}  // namespace
}  // namespace tovelin::storm
