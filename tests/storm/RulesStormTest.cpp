// The move storm's shrunk sequences around the visibility rules (hide-all-other and the Always
// Hidden pins), replayed as they were found: each once broke an invariant, and each must now play
// through without a failure.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class RulesStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(RulesStorm, TheShrunkSequencePlaysWithoutAFailure) {
    Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // With hide-all-other on, a relaunch found the ended manager still alive (seed 4711).
    {"QuitWithHideAllOtherOnLeavesNothingBehind",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.631, 0.376}},
      {"sleep and wake", {0.817}},
      {"click main icon", {}},
      {"drag the separator", {0.947}},
      {"drag an icon across", {0.257, 0.016}},
      {"move through the queue", {0.118, 0.003, 0.227}},
      {"relaunch", {0.021, 0.413}}}},
    // With hide-all-other on, a duplicate launch that yields found the preferences changed
    // (seed 1); and a task of the program killed while hide-all-other's launch repair ran still
    // waited a minute after the end.
    {"AYieldingLaunchWithHideAllOtherOnWritesNothing",
     {{"change a setting", {0.209, 0.631}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.182, 0.021}},
      {"relaunch", {0.328, 0.665}},
      {"launch an application", {0.936, 0.661}},
      {"click main icon", {}},
      {"click main icon", {}},
      {"change a setting", {0.812, 0.762}},
      {"pin or unpin", {0.226}},
      {"duplicate launch", {}}}},
    // An icon dragged into Hidden and pinned, then a sleep and a wake: the pin was gone
    // (seed 20240101). The program pins nothing outside Always Hidden (a move or a drag into the
    // section pins, a script pins an icon already there), and with hide-all-other on the wake's
    // repair moves an allow-listed icon back to Visible and drops a pin it finds on it; the
    // storm's pin now follows the program's own pin paths, so here it finds nothing to pin.
    {"APinHoldsAcrossAWake",
     {{"duplicate launch", {}},
      {"drag the separator", {0.982}},
      {"change a setting", {0.814, 0.467}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.219, 0.387}},
      {"pin or unpin", {0.200}},
      {"sleep and wake", {0.775}}}},
    // With hide-all-other on and an allow-listed icon dragged into Hidden, the rule switched off
    // right after a wake: the wake's repair still dragged the icon back to Visible (seed 2).
    {"SwitchingHideAllOtherOffStopsTheWakeRepair",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.426, 0.358}},
      {"sleep and wake", {0.588}},
      {"change a setting", {0.531, 0.785}},
      {"hide-all-other on or off", {}}}},
    // With hide-all-other on, an allow-listed icon moved into Hidden, then a wake: the repair
    // brought it back while a reorder waited for the running move (seed 36).
    {"AReorderMeanwhileTheWakeRepairMovesAnIcon",
     {{"hide-all-other on or off", {}},
      {"move through the queue", {0.052, 0.730, 0.458}},
      {"click main icon", {}},
      {"sleep and wake", {0.312}},
      {"time passes", {0.117, 0.105}},
      {"reorder", {0.595, 0.632, 0.718}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, RulesStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
