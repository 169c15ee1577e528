// The second menu bar's drop of a tile its row had scrolled out of sight, played through the
// storm (Storm.h, `play`).
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

// A row holds more tiles than the window is wide: the far ones stand scrolled out of sight, and
// the person scrolls the row before grabbing one. Twenty icons are launched and Command-dragged
// into Hidden, one by one, and then the Hidden row's first tile is dragged onto the Visible row.
TEST(StripDropStorm, ATileOutOfSightIsScrolledToBeforeItIsDragged) {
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
