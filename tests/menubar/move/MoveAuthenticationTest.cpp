// Moves that must reveal hidden icons while the settings guard them: every direction asks first
// (once), a refusal reveals nothing and drags nothing, and a move the system makes on its own,
// with nobody to answer, reveals nothing either: it only looks. The reorder keeps the same rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/system/LocalAuthentication.h"

namespace tovelin::test {
namespace {

using platform::system::AuthenticationOutcome;
using platform::system::LocalAuthentication;
using ::testing::Contains;
using ::testing::Not;

// One row of the guarded-move table. The field moved serves twice: it is the value the workflow
// must answer, and it decides whether the icon ends in the other zone or stays where it began.
struct Guarded {
    const char* name;
    bool toHidden;
    MenuBarPhysicalMoveOrigin origin;
    std::optional<AuthenticationOutcome> answer;  // none: nobody is asked
    bool moved;
};

class MoveAuthenticationTest : public MoveScenarioTest,
                               public ::testing::WithParamInterface<Guarded> {
  protected:
    /// DropSync in Visible, every other icon hidden, and from now on authentication required.
    void startGuarded() {
        start();
        // Done before the setting goes on, so this preparing move needs no scripted answer. It
        // leaves one icon on each side: DropSync in Visible, QuickNote still hidden.
        ASSERT_EQ(moveStandard(kDropSync, false), true);
        manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
        manager->saveSettings();
        desktop.runFor(0.5);
        ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
        logs->clear();
        // The three baselines are read last, so that what the start and the preparing move posted,
        // dropped or asked is not charged to the move under test.
        showAlls = posted(HidingService::hiddenSectionShowAllNotification).size();
        dropsBefore = drops().size();
        promptsBefore = LocalAuthentication::current()->history().size();
    }
    std::size_t showAlls = 0;
    std::size_t dropsBefore = 0;
    std::size_t promptsBefore = 0;
};

TEST_P(MoveAuthenticationTest, EveryDirectionAsksOnceAndARefusalRevealsNothing) {
    const Guarded& row = GetParam();
    startGuarded();
    // The answer must be queued before the move runs, since the prompt comes up inside it. The row
    // without an answer queues nothing and expects no prompt at all.
    if (row.answer)
        LocalAuthentication::current()->push({*row.answer, platform::seconds(1)});
    // The icon is picked so that the move has to cross: DropSync stands in Visible and goes to
    // Hidden, QuickNote stands in Hidden and goes to Visible.
    const char* icon = row.toHidden ? kDropSync : kQuickNote;
    auto request = standardRequest(icon, row.toHidden);
    request.physicalMoveOrigin = row.origin;
    EXPECT_EQ(runMove(manager->standardIconMoveWorkflow().moveIcon(request)), row.moved);

    const std::size_t prompts = LocalAuthentication::current()->history().size() - promptsBefore;
    EXPECT_EQ(prompts, row.answer ? 1u : 0u);
    // An empty optional equals no outcome, so the row where nobody is asked counts as not
    // revealed, just like cancel and failure.
    const bool revealed = row.answer == AuthenticationOutcome::success;
    EXPECT_EQ(posted(HidingService::hiddenSectionShowAllNotification).size(),
              showAlls + (revealed ? 1 : 0));
    // The drop count shows that a refusal comes before the drag: a granted row adds exactly one
    // drop, the others none.
    EXPECT_EQ(drops().size(), dropsBefore + (revealed ? 1 : 0));
    // For ToHiddenRefused, toHidden is true and moved is false, so DropSync must still read
    // "visible"; for ToHiddenGranted it must read "hidden".
    const std::string stays = row.toHidden ? "visible" : "hidden";
    const std::string goes = row.toHidden ? "hidden" : "visible";
    EXPECT_EQ(zoneName(desktopZone(icon)), row.moved ? goes : stays);
    // Expected of granted rows too: a move that revealed the icons has to hide them again before
    // it counts as finished.
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the guarded move");
    // Only a move that raised its shield takes it down.
    std::vector<std::string> taken = steps();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "teardown"), revealed ? 1 : 0);
    if (row.origin == MenuBarPhysicalMoveOrigin::systemWakeRecovery) {
        EXPECT_THAT(steps(), Contains("audit-without-reveal"));
    }
}

// Both directions are tried granted and refused, and cancel and failure each stand for a refusal.
// The row names become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveAuthenticationTest,
    ::testing::Values(
        Guarded{"ToHiddenRefused", true, MenuBarPhysicalMoveOrigin::explicitUserAction,
                AuthenticationOutcome::cancel, false},
        Guarded{"ToHiddenGranted", true, MenuBarPhysicalMoveOrigin::explicitUserAction,
                AuthenticationOutcome::success, true},
        Guarded{"ToVisibleRefused", false, MenuBarPhysicalMoveOrigin::appleScriptUserAction,
                AuthenticationOutcome::failure, false},
        Guarded{"ToVisibleGranted", false, MenuBarPhysicalMoveOrigin::explicitUserAction,
                AuthenticationOutcome::success, true},
        Guarded{"ToHiddenAfterWakeNobodyToAsk", true, MenuBarPhysicalMoveOrigin::systemWakeRecovery,
                std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ReorderScenarioTest : public MoveScenarioTest {
  protected:
    // Asks to put DropSync beside QuickNote: right of it when after is true, left of it when
    // false. The request is filled by position, source identity first and target second, so the
    // order of these values matters.
    MenuBarIconReorderWorkflow::Request reorder(bool after) {
        RunningApp source = app(kDropSync);
        RunningApp target = app(kQuickNote);
        return {source.bundleId,
                source.menuExtraIdentifier,
                source.statusItemIndex,
                target.bundleId,
                target.menuExtraIdentifier,
                target.statusItemIndex,
                after,
                MenuBarPhysicalMoveOrigin::explicitUserAction};
    }
    /// DropSync's place relative to QuickNote in the desktop's packing (right to left).
    bool dropSyncRightOfQuickNote() {
        // Keeps the desktop's own order but only for items in the bar, so an earlier place means
        // further right. The answer holds only while both icons are in the bar: a missing one is
        // found at the end and would count as the leftmost.
        std::vector<platform::desktop::ItemId> order;
        for (const auto& each : desktop.desktop().statusItems())
            if (each.inMenuBar)
                order.push_back(each.id);
        auto a = std::find(order.begin(), order.end(), item(kDropSync));
        auto b = std::find(order.begin(), order.end(), item(kQuickNote));
        return a < b;
    }
};

TEST_F(ReorderScenarioTest, PlacesAnIconRightOrLeftOfAnother) {
    start();
    const platform::Point pointer = desktop.desktop().pointerLocation();
    // Three rounds force a change from right to left and one back again, whichever way the icons
    // stood at the start; a reorder that did nothing could not pass them all.
    for (bool after : {true, false, true}) {
        SCOPED_TRACE(after ? "after" : "before");
        EXPECT_EQ(runMove(manager->iconReorderWorkflow().reorderIcon(reorder(after))), true);
        EXPECT_EQ(dropSyncRightOfQuickNote(), after);
        // Both icons start hidden, and changing their order must not carry DropSync over the
        // separator.
        EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
        expectHiddenZoneOffScreen("after the reorder");
        // Each hiding of the cursor must be matched by a showing; a balance other than zero would
        // leave it hidden or shown once too often.
        EXPECT_EQ(input->cursorHideBalance(), 0);
        EXPECT_EQ(desktop.desktop().pointerLocation(), pointer);
    }
}

TEST_F(ReorderScenarioTest, ARefusedAuthenticationReordersNothing) {
    start();
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    manager->saveSettings();
    desktop.runFor(0.5);
    LocalAuthentication::current()->push({AuthenticationOutcome::cancel, platform::seconds(1)});
    const bool wasRight = dropSyncRightOfQuickNote();
    // Asks for the opposite of the present order, so that an unchanged order proves the refusal
    // held and not that the icons already stood as asked.
    EXPECT_EQ(runMove(manager->iconReorderWorkflow().reorderIcon(reorder(!wasRight))), false);
    EXPECT_EQ(dropSyncRightOfQuickNote(), wasRight);
    // No baseline is needed here, unlike in the guarded fixture, because no move has run since the
    // start.
    EXPECT_TRUE(drops().empty());
    EXPECT_TRUE(posted(HidingService::hiddenSectionShowAllNotification).empty());
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
}

}  // namespace
}  // namespace tovelin::test
