// The own status items on the desktop's status bar: creation under the autosave names, looks,
// spacers, the always-hidden separator, the frame tests, the click classification, and both
// recreate operations.
#include "StatusItemsTestSupport.h"

#include "platform/foundation/Symbol.h"

namespace tovelin {
namespace {

using namespace platform;
using appkit::Font;
using Controller = StatusBarController;
using DividerStyle = TovelinSettings::DividerStyle;
using IconStyle = TovelinSettings::MenuBarIconStyle;

// Both helpers ask the desktop rather than the controller, so a test can notice an item that the
// controller has let go of but that still stands on the bar.
class StatusBarControllerTest : public test::StatusItemsTest {
  protected:
    /// The autosave names of our process's items on the desktop, right to left.
    std::vector<std::string> ownItemNames() {
        // An item without an autosave name is listed as "?" instead of being skipped, so the size
        // of the result can serve as a count of our items.
        std::vector<std::string> names;
        for (const auto& item : desktop.desktop().statusItems(desktop.desktop().selfPid()))
            names.push_back(item.autosaveName.value_or("?"));
        return names;
    }
    // Dereferences the pointer, so the caller has to know that the item exists; the always-hidden
    // separator, for one, is null until it is ensured.
    desktop::StatusItemInfo infoOf(const Controller::ItemPointer& item) {
        return desktop.info(item->desktopItem());
    }
};

TEST_F(StatusBarControllerTest, ConstructionCreatesTheMainIconAndTheSeparator) {
    Controller controller;
    // Asserted rather than expected, because the checks below dereference both pointers.
    ASSERT_TRUE(controller.mainItem && controller.separatorItem);
    EXPECT_FALSE(controller.alwaysHiddenSeparatorItem);
    EXPECT_TRUE(controller.spacerItems.empty());
    EXPECT_EQ(controller.mainItem->autosaveName(), "Tovelin_Main_v7");
    EXPECT_EQ(controller.mainItem->length(), appkit::StatusItem::variableLength);
    EXPECT_EQ(controller.separatorItem->autosaveName(), "Tovelin_Separator_v7");

    auto separator = controller.separatorItem->button();
    EXPECT_EQ(separator->identifier(), "Tovelin.separator");
    EXPECT_EQ(separator->title(), "/");
    EXPECT_EQ(separator->alphaValue(), 0.7);
    EXPECT_EQ(controller.separatorItem->length(), 14);
    auto main = controller.mainItem->button();
    EXPECT_EQ(main->title(), "");
    ASSERT_TRUE(main->image());
    EXPECT_EQ(main->image()->symbolName(), "line.3.horizontal.decrease");
    EXPECT_TRUE(main->image()->isTemplate());
    EXPECT_EQ(main->image()->accessibilityDescription(), "Tovelin");
    EXPECT_EQ(main->image()->symbolConfiguration(),
              (SymbolConfiguration{13, SymbolWeight::semibold}));

    // Seeded in both domains, removal behaviours cleared, visible on the bar.
    EXPECT_EQ(applicationPosition("Tovelin_Main_v7"), 0);
    // The two checks sample one domain each: the main icon in the application domain, the
    // separator in the host domain. Larger positions stand further left, so the seeds 0 and 1 put
    // the separator left of the main icon.
    EXPECT_EQ(hostPosition("Tovelin_Separator_v7"), 1);
    EXPECT_EQ(infoOf(controller.mainItem).behavior, 0u);
    EXPECT_TRUE(controller.mainItem->isVisible());
    EXPECT_TRUE(Controller::isItemOnMenuBar(controller.mainItem));
    EXPECT_TRUE(logged("StatusBarController", "StatusBarController initialized"));
}

TEST_F(StatusBarControllerTest, InteractiveRemovalIsClearedAndLogged) {
    Controller controller;
    controller.mainItem->setBehavior(appkit::StatusItem::behaviorRemovalAllowed |
                                     appkit::StatusItem::behaviorTerminationOnRemoval);
    controller.ensureAlwaysHiddenSeparator(true);
    controller.updateSpacers(1, Controller::SpacerStyle::line, Controller::SpacerWidth::normal);
    EXPECT_TRUE(
        logged("StatusBarController", "Interactive removal disabled for always-hidden-separator"));
    // Zero means that neither the removal flag nor the termination flag is set. The value is read
    // from the desktop's record of the item, so the log line alone can't satisfy the test.
    EXPECT_EQ(infoOf(controller.alwaysHiddenSeparatorItem).behavior, 0u);
}

TEST_F(StatusBarControllerTest, DividerStyles) {
    Controller controller;
    struct Case {
        DividerStyle style;
        const char* title;
        double length;
        Font font;
    };
    const Font mono = Font::monospacedSystemFont(13);
    // The dot row has to stay last: the checks after the loop look at the image it leaves on the
    // button. The rows share one button, so a title or length left over from the row before would
    // show up as a mismatch.
    const Case rows[] = {
        {DividerStyle::slash, "/", 14, mono},
        {DividerStyle::backslash, "\\", 14, mono},
        {DividerStyle::pipe, "|", 12, mono},
        {DividerStyle::pipeThin, "\u2758", 12, Font::systemFont(13, SymbolWeight::light)},
        {DividerStyle::dot, "", 12, mono},
    };
    auto button = controller.separatorItem->button();
    for (const Case& row : rows) {
        SCOPED_TRACE(row.title);
        // The second argument says whether the section is hidden; with false the style sets its
        // own title, length and font.
        controller.applyDividerStyle(row.style, false);
        EXPECT_EQ(button->title(), row.title);
        EXPECT_EQ(controller.separatorItem->length(), row.length);
        EXPECT_EQ(button->font(), row.font);
        EXPECT_EQ(button->alphaValue(), 0.7);
        EXPECT_TRUE(button->isEnabled());
        // The dot is drawn as an image with an empty title, while the other styles are text and
        // must have no image.
        EXPECT_EQ(button->image().has_value(), row.style == DividerStyle::dot);
    }
    ASSERT_TRUE(button->image());
    EXPECT_EQ(button->image()->symbolName(), "circle.fill");
    EXPECT_EQ(button->image()->accessibilityDescription(), "Separator");
    EXPECT_EQ(button->image()->size(), (ImageSize{6, 6}));

    // While the section is hidden the separator keeps its length and turns inert.
    controller.separatorItem->setLength(10000);
    controller.applyDividerStyle(DividerStyle::pipe, true);
    // A visible pipe would set the length to 12, as in its row above. Getting 10000 back shows
    // that the hidden state leaves the length alone, so restyling can't collapse a separator that
    // is stretched to hide icons.
    EXPECT_EQ(controller.separatorItem->length(), 10000);
    EXPECT_EQ(button->alphaValue(), 0);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->title(), "");
    // The style applied before this one was the dot, so the call had to take its image away as
    // well as withhold the pipe's title.
    EXPECT_FALSE(button->image());
}

TEST_F(StatusBarControllerTest, IconStyles) {
    Controller controller;
    struct Case {
        IconStyle style;
        const char* symbol;
    };
    // Without a stored image the custom style shows the same symbol as the filter style. That row
    // works only before the custom image is passed in further down.
    const Case rows[] = {
        {IconStyle::filter, "line.3.horizontal.decrease"},
        {IconStyle::sliders, "slider.horizontal.3"},
        {IconStyle::dots, "ellipsis"},
        {IconStyle::lines, "line.3.horizontal"},
        {IconStyle::chevron, "chevron.up.chevron.down"},
        {IconStyle::coin, "circle.circle"},
        {IconStyle::custom, "line.3.horizontal.decrease"},  // no custom image yet
    };
    auto button = controller.mainItem->button();
    for (const Case& row : rows) {
        SCOPED_TRACE(row.symbol);
        controller.applyIconStyle(row.style, std::nullopt);
        EXPECT_EQ(controller.currentIconStyle, row.style);
        ASSERT_TRUE(button->image());
        EXPECT_EQ(button->image()->symbolName(), row.symbol);
    }

    // Made a template before it is handed over, because the check that follows compares the
    // button's image with this one as a whole.
    Image custom(Bitmap::filled(18, 18, {0, 0, 0, 255}));
    custom.setTemplate(true);
    controller.applyIconStyle(IconStyle::custom, custom);
    EXPECT_EQ(button->image(), custom);
    // A later call without an image keeps the stored one.
    controller.applyIconStyle(IconStyle::coin, std::nullopt);
    // The coin style in between replaced the button's image, so the custom image has to come from
    // what the controller stored. A missing image argument therefore means "keep the stored one",
    // not "clear it".
    controller.applyIconStyle(IconStyle::custom, std::nullopt);
    EXPECT_EQ(button->image(), custom);

    // A symbol the system lacks falls back to the default one; without that one too, no image.
    SymbolRegistry::current()->makeMissing("ellipsis");
    // Asks for the image directly, without applying the style, so the button still shows the
    // custom image here.
    EXPECT_EQ(controller.iconImage(IconStyle::dots)->symbolName(), "line.3.horizontal.decrease");
    SymbolRegistry::current()->makeMissing("line.3.horizontal.decrease");
    controller.applyIconStyle(IconStyle::dots, std::nullopt);
    // With both the wanted and the default symbol missing, the button ends up with neither image
    // nor title, and the custom image it showed before must not linger.
    EXPECT_FALSE(button->image());
    EXPECT_EQ(button->title(), "");
    // Undoes both makeMissing calls, so whatever uses the same registry next finds its symbols
    // again.
    SymbolRegistry::current()->restoreAll();
}

TEST_F(StatusBarControllerTest, SpacersAreClampedAndRemovedNewestFirst) {
    Controller controller;
    using Style = Controller::SpacerStyle;
    using Width = Controller::SpacerWidth;
    // Asks for 15 and gets 12, the upper limit; the excess is dropped without failing the call.
    controller.updateSpacers(15, Style::dot, Width::wide);
    // Asserted because the loop below indexes the vector up to 11.
    ASSERT_EQ(controller.spacerItems.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(controller.spacerItems[i]->autosaveName(), "Tovelin_spacer_" + std::to_string(i));
    EXPECT_EQ(controller.spacerItems[0]->length(), 20);
    EXPECT_EQ(controller.spacerItems[0]->button()->title(), "\u2022");

    controller.updateSpacers(5, Style::line, Width::compact);
    // The names count from zero: these are the spacers with indexes 4 and 3. They are picked up
    // now because the next call shrinks the list to two, after which those indexes no longer
    // exist.
    auto fourth = controller.spacerItems[4];
    auto third = controller.spacerItems[3];
    controller.updateSpacers(2, Style::line, Width::compact);
    EXPECT_EQ(controller.spacerItems.size(), 2u);
    // Being dropped from the vector isn't enough: the items must also be removed from the bar, or
    // they would stay there with no owner to manage them.
    EXPECT_TRUE(fourth->isRemoved());
    EXPECT_TRUE(third->isRemoved());
    // This spacer was first requested as a wide dot, like the one of length 20 above. Its length
    // of 8 and the line title show that spacers surviving a shrink follow the latest style and
    // width.
    EXPECT_EQ(controller.spacerItems[1]->length(), 8);
    EXPECT_EQ(controller.spacerItems[1]->button()->title(), "\u2502");
    EXPECT_EQ(controller.spacerItems[1]->button()->alphaValue(), 0.7);

    // A negative count is treated as zero, so the list empties; the two items left on the desktop
    // are the main icon and the separator.
    controller.updateSpacers(-3, Style::line, Width::normal);
    EXPECT_TRUE(controller.spacerItems.empty());
    EXPECT_EQ(ownItemNames().size(), 2u);
}

TEST_F(StatusBarControllerTest, TheAlwaysHiddenSeparatorComesAndGoes) {
    Controller controller;
    const std::string name = Controller::alwaysHiddenSeparatorAutosaveName();
    controller.ensureAlwaysHiddenSeparator(false);  // absent: nothing happens
    EXPECT_FALSE(logged("StatusBarController", "Always-hidden separator removed"));

    controller.ensureAlwaysHiddenSeparator(true);
    auto item = controller.alwaysHiddenSeparatorItem;
    ASSERT_TRUE(item);
    // A second request must be a no-op. The same pointer and a single "created" log entry prove
    // that the item was not replaced, which would also have risked its position.
    controller.ensureAlwaysHiddenSeparator(true);
    EXPECT_EQ(controller.alwaysHiddenSeparatorItem, item);
    EXPECT_EQ(count("StatusBarController", "Always-hidden separator created at ordinal 2"), 1u);
    EXPECT_EQ(item->autosaveName(), name);
    EXPECT_EQ(item->length(), 14);
    auto button = item->button();
    EXPECT_EQ(button->identifier(), "Tovelin.alwaysHiddenSeparator");
    EXPECT_EQ(button->title(), "\u250A");
    EXPECT_EQ(button->font(), Font::monospacedSystemFont(13, SymbolWeight::light));
    EXPECT_EQ(button->alphaValue(), 0.5);
    // Nothing was stored under this name before, so the position must be the seed computed for the
    // current screen.
    EXPECT_EQ(Controller::storedPosition(name),
              Controller::alwaysHiddenSeparatorSeedPosition(screen()));

    controller.ensureAlwaysHiddenSeparator(false);
    EXPECT_FALSE(controller.alwaysHiddenSeparatorItem);
    // The local pointer was taken before the switch-off, since the controller's own is null by
    // now.
    EXPECT_TRUE(item->isRemoved());
    // The application-domain position has to go, or switching the section on again would find it
    // and keep it instead of seeding a new one.
    EXPECT_FALSE(applicationPosition(name));
    EXPECT_TRUE(hostPosition(name));  // the per-host copy stays
    EXPECT_TRUE(
        logged("StatusBarController", "Always-hidden separator removed + position cleared"));
}

// A new always-hidden separator starts left of every icon, and so left of the separator wherever
// that stands; a position it already has (where a launch finds it) stays, unless the section was
// switched off or it stood right of the separator.
TEST_F(StatusBarControllerTest, TheAlwaysHiddenSeparatorLandsLeftOfTheSeparatorAndKeepsItsPlace) {
    const std::string name = Controller::alwaysHiddenSeparatorAutosaveName();
    for (double separator : {1.0, 400.0, 8999.0}) {
        SCOPED_TRACE(separator);
        // Each round must start without a stored position. The seed written by the round before
        // could otherwise count as a place to keep, and the later rounds would pass without any
        // seeding.
        Controller::removePreferredPosition(name);
        Controller::setPreferredPosition(separator, Controller::separatorAutosaveName());
        Controller::seedAlwaysHiddenSeparatorPosition(screen());
        EXPECT_EQ(Controller::storedPosition(name), Controller::kFarLeftSeed);
    }

    // A launch with the section on: the separator and the always-hidden separator where their
    // slots left them.
    storeApplicationPair(340, 420);
    // 600 is greater than the separator's 420, so this place lies left of it and qualifies to be
    // kept. It has to be written before the section is switched on, because that is when keeping
    // or seeding is decided.
    Controller::setPreferredPosition(600, name);
    Controller controller;
    controller.ensureAlwaysHiddenSeparator(true);
    // Lets the desktop run on first, so the stored 600 has to survive that time and the frames
    // compared below are the ones the items have afterwards.
    desktop.runFor(1);
    EXPECT_EQ(Controller::storedPosition(name), 600);
    EXPECT_TRUE(
        logged("StatusBarPositionRecoveryStore", "AH separator keeps its position (600.000000)"));
    // Positions grow to the left but frame coordinates grow to the right, so "left of" means that
    // the right edge of one item comes before the left edge of the other.
    EXPECT_LT(infoOf(controller.alwaysHiddenSeparatorItem).frame.maxX(),
              infoOf(controller.separatorItem).frame.minX());

    // Off clears it; on again seeds afresh, even though the per-host copy stayed.
    controller.ensureAlwaysHiddenSeparator(false);
    controller.ensureAlwaysHiddenSeparator(true);
    EXPECT_EQ(Controller::storedPosition(name), Controller::kFarLeftSeed);

    // A stored position right of the separator (left by an earlier version) is seeded again.
    controller.ensureAlwaysHiddenSeparator(false);
    // 380 is less than the separator's 420 and so lies on its right. Keeping it would put the two
    // boundaries in the wrong order, so it is replaced by the seed.
    Controller::setPreferredPosition(380, name);
    controller.ensureAlwaysHiddenSeparator(true);
    EXPECT_EQ(Controller::storedPosition(name), Controller::kFarLeftSeed);
}

TEST(FrameTest, FramesOnTheMenuBar) {
    const Rect screen{0, 0, 1512, 982};
    struct Case {
        const char* name;
        // Either frame may be absent, and an absent one counts as not on the menu bar.
        std::optional<Rect> frame, screenFrame;
        bool expected;
    };
    // The rows sit in pairs on both sides of a limit. Heights are measured from the frame's top:
    // 895 + 37 = 932 is 50 below 982 and passes, 894 + 37 = 931 is 51 below and fails. On the left
    // the frame's right edge counts: -38 + 30 = -8 passes, -39 + 30 = -9 fails. A width must be
    // above 0 and below 1000.
    const Case rows[] = {
        {"in the bar", Rect{1300, 945, 30, 37}, screen, true},
        {"1000 wide", Rect{100, 945, 1000, 37}, screen, false},
        {"999 wide", Rect{100, 945, 999, 37}, screen, true},
        {"51 below the top", Rect{1300, 894, 30, 37}, screen, false},
        {"50 below the top", Rect{1300, 895, 30, 37}, screen, true},
        {"8 left of the screen", Rect{-38, 945, 30, 37}, screen, true},
        {"9 left of the screen", Rect{-39, 945, 30, 37}, screen, false},
        {"no width", Rect{1300, 945, 0, 37}, screen, false},
        {"no screen", Rect{1300, 945, 30, 37}, std::nullopt, false},
        {"no frame", std::nullopt, screen, false},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::isFrameOnMenuBar(row.frame, row.screenFrame), row.expected);
    }
}

TEST(ClickTypeTest, Classification) {
    using appkit::Event;
    using appkit::EventType;
    using appkit::ModifierFlags;
    using Click = Controller::ClickType;
    struct Case {
        const char* name;
        Event event;
        Click expected;
    };
    // Neither a left nor a right mouse event by type, so it can be recognised as a right click
    // only through its button number, 1.
    Event otherButton = Event::mouse(EventType::otherMouseUp);
    otherButton.buttonNumber = 1;
    // The order of the tests inside the classification matters: control wins over option when both
    // are held, and option counts for a left click but not for a mere mouse move. An event that
    // fits nothing else is reported as a left click.
    const Case rows[] = {
        {"left up", Event::mouse(EventType::leftMouseUp), Click::leftClick},
        {"left down", Event::mouse(EventType::leftMouseDown), Click::leftClick},
        {"right up", Event::mouse(EventType::rightMouseUp), Click::rightClick},
        {"right down", Event::mouse(EventType::rightMouseDown), Click::rightClick},
        {"button number 1", otherButton, Click::rightClick},
        {"control-left", Event::mouse(EventType::leftMouseUp, {}, ModifierFlags::control),
         Click::rightClick},
        {"option-left", Event::mouse(EventType::leftMouseUp, {}, ModifierFlags::option),
         Click::optionClick},
        {"control-option-left",
         Event::mouse(EventType::leftMouseUp, {}, ModifierFlags::control | ModifierFlags::option),
         Click::rightClick},
        {"option on another event", Event::mouse(EventType::mouseMoved, {}, ModifierFlags::option),
         Click::leftClick},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::clickType(row.event), row.expected);
    }
}

// ---- recreation -----------------------------------------------------------------------------

TEST_F(StatusBarControllerTest, LayoutReplayReanchorsUnsafePositions) {
    Controller controller;
    // The extra separator and the spacers are there so that the replay has more than the basic
    // pair to clear away.
    controller.ensureAlwaysHiddenSeparator(true);
    controller.updateSpacers(2, Controller::SpacerStyle::line, Controller::SpacerWidth::normal);
    // Kept so that the old item can still be asked whether it was removed, once the controller
    // holds its successor.
    auto oldMain = controller.mainItem;

    bool actionRan = false;
    // The order is: remove the old items, run the action, then create the new ones. The positions
    // written by the action are thus in place before items with these names exist again. The flag
    // after the action asks for unsafe positions to be re-anchored.
    auto [main, separator] = controller.recreateItemsFromPersistedLayout(
        [&] {
            // Recorded because the checks inside the action would pass unnoticed if it were never
            // called.
            actionRan = true;
            // No item of ours is in the bar while the caller writes the positions to replay.
            EXPECT_TRUE(ownItemNames().empty());
            Controller::setPreferredPosition(400, Controller::mainAutosaveName());
            Controller::setPreferredPosition(470, Controller::separatorAutosaveName());
        },
        true);
    EXPECT_TRUE(actionRan);
    EXPECT_TRUE(oldMain->isRemoved());
    EXPECT_EQ(main, controller.mainItem);
    EXPECT_EQ(separator, controller.separatorItem);
    // The replay brings back just the main icon and the separator. A caller that wants the
    // always-hidden separator or the spacers has to ask for them again.
    EXPECT_FALSE(controller.alwaysHiddenSeparatorItem);
    EXPECT_TRUE(controller.spacerItems.empty());
    EXPECT_EQ(ownItemNames().size(), 2u);
    EXPECT_EQ(main->autosaveName(), "Tovelin_Main_v7");
    EXPECT_EQ(separator->button()->identifier(), "Tovelin.separator");
    EXPECT_EQ(separator->button()->title(), "/");
    // Main moves from 400 to 180 and the separator moves with it, keeping the gap: 470 - 400 = 70,
    // and 180 + 70 = 250.
    EXPECT_EQ(currentPair().first, 180);
    EXPECT_EQ(currentPair().second, 250);
    EXPECT_TRUE(logged("StatusBarController",
                       "Reanchored unsafe persisted positions before replay (main=180.000000, "
                       "separator=250.000000)"));
    EXPECT_TRUE(
        logged("StatusBarController", "Recreated status items from persisted layout snapshot"));
}

TEST_F(StatusBarControllerTest, LayoutReplayWithoutTheFlagGuardsTheExplicitDivider) {
    // The calibrated width matches this fixture's 1512-wide display, which makes the replay a
    // same-display case.
    Controller::setCalibratedScreenWidth(1512);
    Controller controller;
    storeApplicationPair(420, 600);  // the user's explicit divider
    // The replayed layout is the launch-safe pair a same-display recovery wrote over it.
    controller.recreateItemsFromPersistedLayout(
        [] {
            Controller::setPreferredPosition(180, Controller::mainAutosaveName());
            Controller::setPreferredPosition(340, Controller::separatorAutosaveName());
        },
        false);
    // The pair stored before the call wins over the 180 and 340 that the action wrote, so a
    // recovery can't quietly undo where the user put the divider.
    EXPECT_EQ(currentPair().first, 420);
    EXPECT_EQ(currentPair().second, 600);
}

TEST_F(StatusBarControllerTest, NextVersionCarriesOrderedPositionsOver) {
    Controller controller;
    controller.ensureAlwaysHiddenSeparator(true);
    storeApplicationPair(420, 600);
    // The first argument is an optional screen, left out here; false means that the positions are
    // carried over as they are, without re-anchoring.
    auto [main, separator] = controller.recreateItemsWithNextAutosaveVersion(std::nullopt, false);
    EXPECT_EQ(Controller::autosaveVersion(), 8);
    EXPECT_TRUE(
        logged("StatusBarController", "Bumping autosave version 7 → 8 for status item recovery"));
    EXPECT_EQ(main->autosaveName(), "Tovelin_Main_v8");
    EXPECT_EQ(separator->autosaveName(), "Tovelin_Separator_v8");
    // Unlike the layout replay, this operation creates the always-hidden separator again if it was
    // there before, under the new version's name.
    ASSERT_TRUE(controller.alwaysHiddenSeparatorItem);
    EXPECT_EQ(controller.alwaysHiddenSeparatorItem->autosaveName(),
              "Tovelin_AlwaysHiddenSeparator_v8");
    EXPECT_EQ(ownItemNames().size(), 3u);
    EXPECT_EQ(currentPair().first, 420);
    EXPECT_EQ(currentPair().second, 600);
    // The old names must be gone from both domains, or stale positions would pile up with every
    // version.
    for (const std::string& old : Controller::autosaveNames(7)) {
        EXPECT_FALSE(applicationPosition(old)) << old;
        EXPECT_FALSE(hostPosition(old)) << old;
    }
    EXPECT_TRUE(logged("StatusBarController",
                       "Recreated status items with autosave version 8 preserving the explicit"));
}

TEST_F(StatusBarControllerTest, NextVersionLaunchSafeReanchorsAndBacksUp) {
    Controller controller;
    storeApplicationPair(400, 470);
    controller.recreateItemsWithNextAutosaveVersion(std::nullopt, true);
    // Re-anchored to (180, 250), backed up, and the backup's restore then widened the gap.
    EXPECT_EQ(currentPair().first, 180);
    // The gap of 70 first gives 180 + 70 = 250, which counts as too narrow, and the restore moves
    // the separator to 340. The backup checked next must hold the widened value too, not the 250.
    EXPECT_EQ(currentPair().second, 340);
    EXPECT_EQ(Controller::readPositionBackup(screen(), "separator", 1512), 340);
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: widened legacy narrow recovery backup for width "
                       "1512.000000 (separator=250.000000 -> 340.000000)"));
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1512);
    EXPECT_TRUE(logged("StatusBarController",
                       "Recreated status items with autosave version 8 using reanchored"));

    // Nothing to carry: the launch-safe pair.
    storeApplicationPair(0, 1);
    // The pair 0 and 1 equals the creation seeds, so it says nothing about where the user wants
    // the items. The second call on the same controller also shows that versions keep counting up,
    // from 8 to 9.
    controller.recreateItemsWithNextAutosaveVersion(std::nullopt, true);
    EXPECT_EQ(Controller::autosaveVersion(), 9);
    EXPECT_EQ(currentPair().second, 340);
    EXPECT_TRUE(logged("StatusBarController",
                       "Recreated status items with autosave version 9 using launch-safe"));
}

TEST_F(StatusBarControllerTest, NextVersionAtTheCapRecyclesTheNamespace) {
    // Written before the controller is built, so its items start out under version 98.
    setApplication("Tovelin_AutosaveVersion", PropertyList(98));
    Controller controller;
    storeApplicationPair(420, 600);
    // Going from 98 to 99 is still an ordinary step; the cap takes effect on the next call, which
    // starts from 99.
    controller.recreateItemsWithNextAutosaveVersion(std::nullopt, false);
    EXPECT_EQ(Controller::autosaveVersion(), 99);
    EXPECT_FALSE(applicationPosition("Tovelin_Main_v98"));

    // A leftover from a version that is neither the current one nor the one recycled to. Its
    // disappearance shows that the purge covers more than the latest names.
    Controller::setPreferredPosition(300, "Tovelin_Main_v42");
    controller.ensureAlwaysHiddenSeparator(true);
    auto [main, separator] = controller.recreateItemsWithNextAutosaveVersion(std::nullopt, false);
    // The count goes back to 7 instead of on to 100. Old entries for version 7 and above would be
    // picked up again as the numbers are reused, which is why the namespace is purged first.
    EXPECT_EQ(Controller::autosaveVersion(), 7);
    EXPECT_EQ(main->autosaveName(), "Tovelin_Main_v7");
    EXPECT_TRUE(logged("StatusBarController",
                       "Autosave version cap reached (99) — recycling autosave namespace"));
    EXPECT_TRUE(logged("StatusBarController",
                       "Recycled autosave namespace 99 → 7 for status item recovery"));
    EXPECT_FALSE(Controller::storedPosition("Tovelin_Main_v42"));
    EXPECT_FALSE(Controller::storedPosition("Tovelin_Main_v99"));
    // Purged before the old positions were read: nothing carried, the names were seeded.
    EXPECT_EQ(currentPair().first, 0);
    EXPECT_EQ(currentPair().second, 1);
    ASSERT_TRUE(controller.alwaysHiddenSeparatorItem);
    EXPECT_EQ(controller.alwaysHiddenSeparatorItem->autosaveName(),
              "Tovelin_AlwaysHiddenSeparator_v7");
}

TEST_F(StatusBarControllerTest, AStoredVersionBelowSevenStaysReadableAndMovesToEight) {
    // The version and the positions have to be stored before the controller is built, because it
    // names its items after the stored version.
    setApplication("Tovelin_AutosaveVersion", PropertyList(3));
    Controller::setPreferredPosition(420, "Tovelin_Main_v3");
    Controller::setPreferredPosition(600, "Tovelin_Separator_v3");
    Controller controller;
    // Version 3 is used as it stands, not raised to 7 at launch, so the positions saved under its
    // names are still found.
    EXPECT_EQ(controller.mainItem->autosaveName(), "Tovelin_Main_v3");
    controller.recreateItemsWithNextAutosaveVersion(std::nullopt, false);
    // The next version after 3 is 8, the same as after 7, not 4. The positions skip the versions
    // between and move straight to the new names.
    EXPECT_EQ(Controller::autosaveVersion(), 8);
    EXPECT_EQ(Controller::storedPosition("Tovelin_Main_v8"), 420);
    EXPECT_FALSE(Controller::storedPosition("Tovelin_Main_v3"));
}

// The versioned recreation gives the items new names: the always-hidden separator keeps, under its
// new one, the slot it held (a seed would move the boundary over the icons beside it).
TEST(RecreationSeedScreenTest, TheAlwaysHiddenSeparatorKeepsItsSlotUnderItsNewName) {
    // Builds its own desktop instead of using the fixture, because it needs a second screen: 1728
    // wide and starting at x = 1512.
    test::TestDesktop desktop(test::ScenarioBuilder()
                                  .laptop()
                                  .screen(Rect{1512, 0, 1728, 1117}, 2)
                                  .builtIn(false)
                                  .notch(770, 188)
                                  .build());
    auto screens = appkit::Screen::screens();
    Controller controller;
    // Stored before the section is switched on, so that 700 is found and kept rather than seeded
    // over.
    Controller::setPreferredPosition(700, Controller::alwaysHiddenSeparatorAutosaveName());
    controller.ensureAlwaysHiddenSeparator(true);
    // The name depends on the current autosave version, so it has to be read before the recreation
    // changes that version.
    const std::string before = Controller::alwaysHiddenSeparatorAutosaveName();
    // Passes the second screen, so a new seed would be made for that one; the stored slot must
    // take precedence over it.
    controller.recreateItemsWithNextAutosaveVersion(screens[1], false);
    // If the name had not changed, the next check would merely read the old entry back and prove
    // nothing about carrying it over.
    ASSERT_NE(Controller::alwaysHiddenSeparatorAutosaveName(), before);
    EXPECT_EQ(Controller::storedPosition(Controller::alwaysHiddenSeparatorAutosaveName()), 700);
    ASSERT_TRUE(controller.alwaysHiddenSeparatorItem);
}

}  // namespace
}  // namespace tovelin
