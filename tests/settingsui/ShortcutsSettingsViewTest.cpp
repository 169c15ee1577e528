// The Shortcuts tab: a recorder bound to each named shortcut, the eleven automation commands with
// their command texts and the copy feedback on the virtual clock, and the App Shortcuts badges.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SettingsUiTestSupport.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/system/ShortcutRegistry.h"
#include "settingsui/ShortcutsSettingsView.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using ::testing::ElementsAre;

// Each test gets a freshly hosted Shortcuts page and finds its parts by section title, then by
// command id or component type. The recorders are compared with the shared shortcut registry, and
// the copy buttons with the shared pasteboard and the feedback they show. Copy feedback depends on
// time, so those tests advance the virtual clock with desktop.runFor() and then call settle(),
// which renders the change before it is read.
class ShortcutsSettingsViewTest : public SettingsViewTest {
  protected:
    // The base constructor has already installed the manager when this runs, so the view can reach
    // it while it is built, and test bodies can use ui() straight away.
    ShortcutsSettingsViewTest() { show(view(ShortcutsSettingsView{})); }
    NodeRef copyButton(const std::string& id) {
        // Every command has a button of its own, so the search is confined to the group that
        // carries the command's id.
        return ui().find(by::kind(NodeKind::button).within(by::explicitId(id)));
    }
    void copy(const std::string& id) {
        EXPECT_OK(copyButton(id).press());
        // Without this the button would still be read as it was before the press, since actions
        // don't render inside themselves.
        settle();
    }
    /// "Copy" or "Copied", with the button's symbol.
    std::string feedback(const std::string& id) {
        auto button = copyButton(id);
        // Joining the two lets one comparison catch a label and a symbol that fall out of step,
        // such as "Copied doc.on.doc".
        return button.text() + " " + button.find(by::kind(NodeKind::symbol)).symbol();
    }
    /// The section card whose title is `title`.
    NodeRef section(const std::string& title) {
        // The text may match anywhere inside a card and the first match wins, so a title passed
        // here must not also appear in an earlier card.
        for (const auto& card : ui().findAll(by::type("CompactSection"))) {
            if (card.find(by::text(title)).exists())
                return card;
        }
        // An empty reference stands for "no such section"; the tests assert exists() on it before
        // they look inside.
        return {};
    }
    std::optional<std::string> pasteboardText() {
        return platform::appkit::Pasteboard::general()->string();
    }
};

TEST_F(ShortcutsSettingsViewTest, EachHotkeyRowRecordsItsNamedShortcut) {
    struct Row {
        const char* label;
        const char* name;
        const char* tooltip;
    };
    const Row rows[] = {
        {"Browse Icons", "searchMenuBar", "Open the icon panel or second menu bar"},
        {"Show / Hide icons", "toggleHiddenItems", "Toggle hidden icons visible or hidden"},
        {"Show icons", "showHiddenItems", "Reveal hidden menu bar icons"},
        {"Hide icons", "hideItems", "Hide menu bar icons again"},
        {"Open Settings", "openSettings", "Open the Tovelin settings window"},
    };
    auto registry = platform::system::ShortcutRegistry::current();
    // The view is already hosted at this point, so its recorder has to follow a change in the
    // registry. It also guarantees one row with a combination to show.
    registry->setShortcut(platform::system::KeyCombination{31, 0x100000 | 0x20000}, "openSettings");
    settle();
    auto hotkeys = section("Global Hotkeys");
    ASSERT_TRUE(hotkeys.exists());
    auto recorders = hotkeys.findAll(by::type("ShortcutRecorder"));
    ASSERT_EQ(recorders.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_TRUE(hotkeys.find(by::text(rows[i].label)).exists());
        EXPECT_EQ(recorders[i].tooltip(), rows[i].tooltip);
        auto button = recorders[i].find(by::id(std::string("shortcutRecorder.") + rows[i].name));
        ASSERT_TRUE(button.exists());
        auto combination = registry->shortcut(rows[i].name);
        // The expected text comes from the registry, not from the table: a name with no shortcut
        // must offer "Record Shortcut", while openSettings must show the description of the
        // combination set above.
        EXPECT_EQ(button.text(), combination ? combination->description() : "Record Shortcut");
    }
    // Five rows have four gaps between them, so a divider after the last row would make five.
    EXPECT_EQ(hotkeys.findAll(by::type("CompactDivider")).size(), 4u);
}

TEST_F(ShortcutsSettingsViewTest, TheAutomationSectionListsElevenCommandsWithTheirTexts) {
    struct Row {
        const char* id;
        const char* title;
        const char* command;
    };
    // Raw strings keep both kinds of quote exactly as the user would paste them; an escaped or
    // altered quote would break the command in a shell.
    const Row rows[] = {
        {"toggle", "Toggle hidden icons", R"(open "tovelin://toggle")"},
        {"show", "Show hidden icons", R"(open "tovelin://show")"},
        {"hide", "Hide icons", R"(open "tovelin://hide")"},
        {"search", "Open search", R"(open "tovelin://search")"},
        {"search-query", "Search text", R"(open "tovelin://search?q=wifi")"},
        {"settings", "Open settings", R"(open "tovelin://settings")"},
        {"health", "Open health", R"(open "tovelin://health")"},
        {"applescript-toggle", "AppleScript toggle",
         R"(osascript -e 'tell application "Tovelin" to toggle')"},
        {"applescript-search", "AppleScript search",
         R"(osascript -e 'tell application "Tovelin" to quick search "wifi"')"},
        {"applescript-move-before", "AppleScript move before",
         R"(osascript -e 'tell application "Tovelin" to move icon before "SOURCE_ID" target icon "TARGET_ID"')"},
        {"applescript-move-after", "AppleScript move after",
         R"(osascript -e 'tell application "Tovelin" to move icon after "SOURCE_ID" target icon "TARGET_ID"')"},
    };
    auto commands = section("Automation");
    ASSERT_TRUE(commands.exists());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto group = commands.find(by::explicitId(row.id));
        ASSERT_TRUE(group.exists());
        EXPECT_TRUE(group.find(by::text(row.title)).exists());
        EXPECT_EQ(group.find(by::type("VellInlineHelp")).text(), row.command);
        EXPECT_TRUE(group.find(by::tooltip("Copy command to clipboard")).exists());
        // Nothing has been copied yet, so every row must be in its resting state.
        EXPECT_EQ(feedback(row.id), "Copy doc.on.doc");
    }
    // Dividers between the commands, none after the last.
    EXPECT_EQ(commands.findAll(by::type("CompactDivider")).size(), std::size(rows) - 1);
    // Eleven commands give ten dividers, but the count doesn't tell where they stand; this rules
    // out one in the last group making up for a gap elsewhere.
    EXPECT_FALSE(commands.find(by::explicitId("applescript-move-after"))
                     .find(by::type("CompactDivider"))
                     .exists());
}

TEST_F(ShortcutsSettingsViewTest, CopyingReplacesThePasteboardAndShowsCopiedFor1Point2Seconds) {
    // Earlier content makes the test prove replacement: the old text must be gone, and a single
    // type must remain.
    platform::appkit::Pasteboard::general()->setString("earlier");
    copy("search-query");
    EXPECT_EQ(pasteboardText(), R"(open "tovelin://search?q=wifi")");
    EXPECT_EQ(platform::appkit::Pasteboard::general()->types().size(), 1u);
    EXPECT_EQ(feedback("search-query"), "Copied checkmark");
    // The two runs bracket the 1.2 seconds: at 1.1 the feedback must still show, and at 1.1 + 0.2
    // = 1.3 it must be gone.
    desktop.runFor(1.1);
    settle();
    EXPECT_EQ(feedback("search-query"), "Copied checkmark");
    desktop.runFor(0.2);
    settle();
    EXPECT_EQ(feedback("search-query"), "Copy doc.on.doc");
}

TEST_F(ShortcutsSettingsViewTest, ALaterCopyTakesTheFeedbackOverAndKeepsItsOwnTime) {
    copy("toggle");
    // On the virtual clock, "toggle" is copied at 0 and due to end at 1.2, and "hide" is copied at
    // 0.5 and due to end at 1.7. The checks below fall at 0.5 + 0.9 = 1.4, between the two ends,
    // and at 1.4 + 0.35 = 1.75, after both.
    desktop.runFor(0.5);
    copy("hide");
    // The feedback belongs to one command at a time, so the earlier row goes back to "Copy" at
    // once, well before its own 1.2 seconds are up.
    EXPECT_EQ(feedback("toggle"), "Copy doc.on.doc");
    EXPECT_EQ(feedback("hide"), "Copied checkmark");
    EXPECT_EQ(pasteboardText(), R"(open "tovelin://hide")");
    desktop.runFor(0.9);  // past the first copy's end: its task leaves the newer feedback alone
    settle();
    EXPECT_EQ(feedback("hide"), "Copied checkmark");
    desktop.runFor(0.35);
    settle();
    EXPECT_EQ(feedback("hide"), "Copy doc.on.doc");
}

TEST_F(ShortcutsSettingsViewTest, CopyingTheSameCommandAgainDoesNotExtendTheFeedback) {
    copy("show");
    desktop.runFor(1.0);
    copy("show");
    EXPECT_EQ(feedback("show"), "Copied checkmark");
    // The clock now reaches 1.25, just past the first copy's end at 1.2. Had the second copy
    // restarted the time, the feedback would last until 2.2. Unlike in the test above, the first
    // copy's end takes effect here, because the same command is still the one shown.
    desktop.runFor(0.25);
    settle();
    EXPECT_EQ(feedback("show"), "Copy doc.on.doc");
}

TEST_F(ShortcutsSettingsViewTest, TheAppShortcutsRowNamesTheThreeActionGroups) {
    auto shortcuts = section("App Shortcuts");
    ASSERT_TRUE(shortcuts.exists());
    EXPECT_TRUE(shortcuts.find(by::text("Actions")).exists());
    auto badges = shortcuts.findAll(by::type("StatusBadge"));
    // The exact count rejects an extra badge before the texts are compared.
    ASSERT_EQ(badges.size(), 3u);
    std::vector<std::string> shown;
    for (const auto& badge : badges)
        shown.push_back(badge.text() + " " + badge.find(by::kind(NodeKind::symbol)).symbol());
    // The order matters as well as the content, since the badges are gathered in the order the
    // search returns them.
    EXPECT_THAT(shown, ElementsAre("Toggle line.3.horizontal.decrease", "Profiles rectangle.stack",
                                   "Search magnifyingglass"));
}

}  // namespace
}  // namespace tovelin::test
