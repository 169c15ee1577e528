// A quit that falls inside one of the program's own Command-drags (seed 20240104, step 858): the
// hide-all-other enforcement was dragging storm15 out of Hidden when the person quit the program;
// the drag's thread ended with the process, its mouse-up unposted, and the icon followed the
// pointer right of the separator, in sight, while the started program kept it Hidden. A prefix of
// the seed, not a shrunk sequence: the quit must land between the drag's press and release.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

TEST(QuitDuringDragStorm, AQuitDuringTheProgramsDragLetsGoOfTheIcon) {
    auto steps = generate(20240104, 2500);
    steps.resize(862);
    const Outcome outcome = play(steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

}  // namespace
}  // namespace tovelin::storm
