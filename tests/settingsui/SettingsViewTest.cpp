// The settings window's root: the six tabs with their titles, symbols and colours in sidebar
// order, each tab's content with its navigation title, the window opened at a tab or keeping the
// one the user chose, and the resize grip's hint in the bottom-right corner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SettingsUiTestSupport.h"
#include "app/TovelinSettingsWindow.h"
#include "platform/ui/HostingView.h"
#include "settingsui/SettingsView.h"
#include "uikit/VellColors.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using ::testing::ElementsAre;
using Tab = SettingsView::SettingsTab;

// Two routes lead to the same view here. Some tests host a SettingsView directly with show() and
// read it through ui(); the others call openSettingsWindow() and read the real window through
// window(). The helpers shownTitle and selectedRows take whichever inspector applies, so both
// routes are judged by the same two facts: the title of the detail pane and the highlighted
// sidebar row. After a press, the desktop's queue has to run and the inspector has to flush before
// either fact is read.
class SettingsRootTest : public SettingsViewTest {
  protected:
    /// The window's inspector, made afresh: an opener with a tab replaces the hosted view.
    Inspector& window() {
        // Both results are dereferenced unchecked, so openSettingsWindow() has to come before the
        // first call.
        windowInspector.emplace(*inspect(*settingsWindow()));
        windowInspector->flush();
        return *windowInspector;
    }
    static std::string shownTitle(Inspector& ui) {
        // A missing title reads as "none", so a comparison fails with a readable value instead of
        // dereferencing an empty optional.
        auto title = ui.find(by::id("vell.settings.detail")).attribute("navigationTitle");
        return title ? std::get<std::string>(*title) : "none";
    }
    static std::vector<std::string> selectedRows(Inspector& ui) {
        std::vector<std::string> selected;
        // Collects every highlighted row instead of stopping at the first, so a match on one name
        // also proves that no second row stayed highlighted.
        for (Tab tab : allCases<Tab>()) {
            auto row = ui.find(by::explicitId(std::string(rawValue(tab))));
            auto* a = row.modifier<mod::Accessibility>();
            if (a && std::find(a->traits.begin(), a->traits.end(), "selected") != a->traits.end())
                selected.push_back(row.label());
        }
        return selected;
    }
    std::optional<Inspector> windowInspector;
};

TEST_F(SettingsRootTest, TheTabsAreTheSidebarInOrderWithTheirSymbolsAndColours) {
    struct Row {
        Tab tab;
        const char* title;
        const char* symbol;
        Color color;
    };
    const Row rows[] = {
        {Tab::control, "Control", "switch.2", color(VellSettingsIconSemantic::general)},
        {Tab::rules, "Rules", "wand.and.stars", color(VellSettingsIconSemantic::rules)},
        {Tab::appearance, "Appearance", "paintpalette",
         color(VellSettingsIconSemantic::appearance)},
        {Tab::shortcuts, "Shortcuts", "keyboard", color(VellSettingsIconSemantic::shortcuts)},
        {Tab::health, "Health", "stethoscope", Color::green()},
        {Tab::about, "About", "questionmark.circle", color(VellSettingsIconSemantic::about)},
    };
    show(view(SettingsView{}));
    auto sidebar = ui().find(by::id("vell.settings.sidebar"));
    auto buttons = sidebar.findAll(by::kind(NodeKind::button));
    // Has to stop the test on a mismatch, because the loop indexes the buttons by the table's
    // position.
    ASSERT_EQ(buttons.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(rawValue(row.tab), row.title);
        EXPECT_EQ(fromRawValue<Tab>(row.title), row.tab);
        EXPECT_EQ(buttons[i].label(), row.title);
        auto symbol = buttons[i].find(by::kind(NodeKind::symbol));
        EXPECT_EQ(symbol.symbol(), row.symbol);
        EXPECT_EQ(symbol.foreground(), Paint(row.color));
    }
    // Only the exact titles name a tab.
    EXPECT_EQ(fromRawValue<Tab>("control"), std::nullopt);
    EXPECT_EQ(fromRawValue<Tab>("Health "), std::nullopt);
    // A fresh root shows Control, with the Control row highlighted.
    EXPECT_EQ(shownTitle(ui()), "Control");
    EXPECT_THAT(selectedRows(ui()), ElementsAre("Control"));
}

TEST_F(SettingsRootTest, EachTabShowsItsOwnContentUnderItsNavigationTitle) {
    // A root without an argument opens at Control, so starting at About shows that the argument is
    // honoured.
    show(view(SettingsView{Tab::about}));
    EXPECT_EQ(shownTitle(ui()), "About");
    for (Tab tab : allCases<Tab>()) {
        SCOPED_TRACE(rawValue(tab));
        EXPECT_OK(ui().find(by::explicitId(std::string(rawValue(tab)))).press());
        settle();
        EXPECT_EQ(shownTitle(ui()), rawValue(tab));
        EXPECT_THAT(selectedRows(ui()), ElementsAre(std::string(rawValue(tab))));
    }
    // The loop compares titles and highlights; this step also looks for a text from the page
    // itself, so a title that changed over stale content would fail.
    EXPECT_OK(ui().find(by::explicitId("Rules")).press());
    settle();
    EXPECT_TRUE(ui().exists(by::text("Automatic Triggers")));
}

TEST_F(SettingsRootTest, AnOpenerWithATabSwitchesTheWindowAndOneWithoutKeepsTheUsersChoice) {
    openSettingsWindow(std::nullopt);
    EXPECT_EQ(shownTitle(window()), "Control");

    openSettingsWindow(Tab::appearance);
    EXPECT_EQ(shownTitle(window()), "Appearance");
    openSettingsWindow(Tab::health);
    EXPECT_EQ(shownTitle(window()), "Health");
    EXPECT_THAT(selectedRows(window()), ElementsAre("Health"));

    EXPECT_OK(window().find(by::explicitId("Shortcuts")).press());
    // settle() can't be used here: it flushes the inspector that show() creates, which is null in
    // this test. Running the queue is enough, as window() flushes its own inspector on the next
    // read.
    desktop.runUntilIdle();
    // Shortcuts is neither the default tab (Control) nor the last one an opener asked for
    // (Health), so the result can come from the user's press alone.
    openSettingsWindow(std::nullopt);
    EXPECT_EQ(shownTitle(window()), "Shortcuts");
    EXPECT_THAT(selectedRows(window()), ElementsAre("Shortcuts"));
}

TEST_F(SettingsRootTest, TheGripSitsInTheBottomRightCornerWithItsHint) {
    openSettingsWindow(Tab::control);
    auto grip = window().find(by::id("settings.resizeGrip"));
    ASSERT_TRUE(grip.exists());
    EXPECT_EQ(grip.tooltip(), "Drag the corner to resize Settings.");
    // The node may carry several accessibility modifiers, so the hints are gathered from all of
    // them; the match then demands exactly one.
    std::vector<std::string> hints;
    for (const auto* a : grip.node().allModifiers<mod::Accessibility>()) {
        if (a->hint)
            hints.push_back(*a->hint);
    }
    EXPECT_THAT(hints, ElementsAre("Drag the corner to resize Settings."));
    // The measured frame is that of the labelled handle inside the grip, not of the grip's own
    // node.
    auto handle = grip.find(by::label("Resize Settings window"));
    Rect frame = handle.frame();
    Rect root = window().root().frame();
    EXPECT_EQ(frame.size.width, 22);
    EXPECT_EQ(frame.size.height, 22);
    // The gap is taken between the far edges, so it holds at whatever size the window opens. With
    // a root running from 0 to 700, the handle would span 671 to 693.
    EXPECT_EQ(root.maxX() - frame.maxX(), 7);
    EXPECT_EQ(root.maxY() - frame.maxY(), 7);
    EXPECT_OK(grip.hover());
}

}  // namespace
}  // namespace tovelin::test
