// The standard block of the application's menus and the application storage folders.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/foundation/FileSystem.h"
#include "uikit/system/RovaVudEtorage.h"
#include "uikit/system/VellStandardMenu.h"

namespace tovelin {
namespace {

using platform::appkit::Menu;
using platform::appkit::MenuItem;
using platform::appkit::ModifierFlags;
using test::UikitTest;
using M = VellStandardMenu;

// Both tests use this fixture to see which handler a menu item ran: every action built here
// appends its name to `chosen`. The two ints serve only as distinct addresses to pass as targets;
// their values don't matter.
class MenuAndStorageTest : public UikitTest {
  protected:
    // Flattens a menu into strings, a separator becoming a dash, so that one vector comparison
    // checks wording, order, count and separator positions together.
    std::vector<std::string> titles(const Menu& menu) {
        std::vector<std::string> out;
        for (auto& item : menu.items())
            out.push_back(item->isSeparatorItem() ? "—" : item->title());
        return out;
    }
    // The name is both the action's first field and the text its handler records. The handler
    // captures the fixture by pointer, so it must not run after the test has ended.
    M::Action action(std::string name) {
        return {name, [this, name](MenuItem&) { chosen.push_back(name); }};
    }
    std::vector<std::string> chosen;
    int target = 0, quitTarget = 0;
};

TEST_F(MenuAndStorageTest, MandatoryBlockAndTheFullOne) {
    auto menu = Menu::make();
    // The optional parts are left out here: no update action, no what's-new action, no extra
    // items. Four entries remain, with a single separator before Quit.
    M::populate(*menu, "Tovelin", nullptr, action("openSettings:"), std::nullopt, {},
                action("about:"), std::nullopt, {}, nullptr, action("terminate:"), "");
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Settings...", "About / Report a Bug...",
                                                       "—", "Quit Tovelin"}));
    // The last argument of `populate` was empty, so the settings item carries no modifier; passing
    // "," in the second menu gives ⌘, instead.
    EXPECT_EQ(menu->item(0)->keyEquivalentModifierMask(), ModifierFlags::none);
    auto quit = menu->item(3);
    EXPECT_EQ(quit->keyEquivalent(), "q");
    EXPECT_EQ(quit->keyEquivalentModifierMask(), ModifierFlags::command);
    EXPECT_EQ(quit->target(), nullptr);  // no target: the responder chain
    menu->performActionForItem(3);
    // Exactly one entry also shows that building the menu ran none of the handlers.
    EXPECT_EQ(chosen, (std::vector<std::string>{"terminate:"}));

    auto donate = M::makeItem("Donate...", &quitTarget, action("donate:"), "d",
                              ModifierFlags::option, platform::appkit::StateValue::on, false);
    auto full = Menu::make();
    // An item is already present, so `populate` has to append: settings lands at index 1, not 0.
    full->addItem("Show All Icons", {});
    bool configured = false;
    M::populate(
        *full, "Tovelin", &target, action("openSettings:"), action("checkForUpdates:"),
        [&configured](MenuItem& item) {
            configured = true;
            M::setUpdateItemAvailability(item, false, std::string("Not for this build"));
        },
        action("about:"), action("whatsNew:"), {donate}, nullptr, action("terminate:"), ",");
    // The extra item gets a separator of its own in front, besides the one before Quit; the empty
    // list in the first menu produced just one.
    EXPECT_EQ(titles(*full),
              (std::vector<std::string>{"Show All Icons", "Settings...", "Check for Updates...",
                                        "About / Report a Bug...", "What's New...", "—",
                                        "Donate...", "—", "Quit Tovelin"}));
    EXPECT_TRUE(configured);
    EXPECT_EQ(full->item(1)->keyEquivalentDescription(), "⌘,");
    EXPECT_EQ(full->item(1)->target(), &target);
    auto update = full->item(2);
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(update->toolTip(), "Not for this build");
    // A reason is kept only while the item is unavailable, so making it available must also clear
    // the earlier tooltip.
    M::setUpdateItemAvailability(*update, true, std::string("ignored"));
    EXPECT_EQ(update->toolTip(), "");
    EXPECT_EQ(full->item(6), donate);  // unchanged, with its own target, key and state
    EXPECT_EQ(donate->target(), &quitTarget);
    EXPECT_EQ(donate->state(), platform::appkit::StateValue::on);
    EXPECT_EQ(full->item(8)->target(), &target);  // quit falls back to the target
    EXPECT_EQ(full->item(4)->state(), platform::appkit::StateValue::off);
    EXPECT_EQ(M::standardTitles().size(), 4u);
    EXPECT_EQ(M::makeOpenItem("Tovelin", nullptr, action("open:"))->title(), "Open Tovelin");
}

TEST_F(MenuAndStorageTest, StorageFoldersAreMadeOnceAndTheirFailuresSaySo) {
    auto fs = platform::FileSystem::current();
    auto first = RovaVudEtorage::applicationSupportDirectory("Tovelin", *fs);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, desktop.context().home + "/Library/Application Support/Tovelin");
    EXPECT_TRUE(fs->isDirectory(*first));
    // The folder exists by now, so this call must accept it and return the same path.
    EXPECT_EQ(RovaVudEtorage::applicationSupportDirectory("Tovelin", *fs), first);
    // `value_or` turns a failure into a plain mismatch rather than a dereference of a missing
    // result.
    EXPECT_EQ(RovaVudEtorage::logsDirectory("Tovelin", *fs).value_or(""),
              desktop.context().home + "/Library/Logs/Tovelin");
    EXPECT_EQ(RovaVudEtorage::cachesDirectory("Tovelin", *fs).value_or(""),
              desktop.context().home + "/Library/Caches/Tovelin");

    // The injected lookup offers no base directory, which leads to the typed error that names the
    // requested directory.
    auto none = RovaVudEtorage::cachesDirectory(
        "Tovelin", *fs, [](SearchPathDirectory) { return std::vector<std::string>{}; });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message,
              "macOS did not return a writable base directory for cachesDirectory.");
    EXPECT_EQ(RovaVudEtorageError::from(none.error()),
              RovaVudEtorageError{SearchPathDirectory::cachesDirectory});

    // The refusal is set on the Logs folder, and the next call uses a name not requested before,
    // so there is a folder still to be created.
    fs->injectFault({desktop.context().home + "/Library/Logs",
                     platform::FileOperation::createDirectory, EACCES, 1});
    auto refused = RovaVudEtorage::logsDirectory("Other", *fs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EACCES);
    // A file system refusal keeps its errno and does not convert to the storage error, so the two
    // kinds of failure stay distinguishable.
    EXPECT_FALSE(RovaVudEtorageError::from(refused.error()));
}

}  // namespace
}  // namespace tovelin
