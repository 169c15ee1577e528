// The window snapshot commands as a script sends them: the path is checked before any window is
// touched, a capture answers only once the file is written, and a queued capture writes a moment
// later or not at all.
#include <gtest/gtest.h>

#include "app/TovelinSettingsWindow.h"
#include "automation/ScriptCommandTestSupport.h"
#include "automation/ScriptSnapshotPathPolicy.h"
#include "browse/SearchWindowController.h"
#include "platform/foundation/FileSystem.h"
#include "platform/system/ScreenCapture.h"
#include "settingsui/MenuBarAppearanceService.h"

namespace tovelin::test {
namespace {

using platform::system::ScreenCapture;

constexpr const char* kPicture = "\x89PNG picture";

class WindowSnapshotCommandsTest : public ScriptCommandsTest {
  protected:
    WindowSnapshotCommandsTest() {
        auto picture = [](const platform::appkit::Window&,
                          double) -> platform::Result<std::string> {
            return std::string(kPicture);
        };
        ScreenCapture::installRenderer(picture);
        ScreenCapture::installContentRenderer(picture);
    }
    ~WindowSnapshotCommandsTest() override {
        ScreenCapture::installRenderer({});
        ScreenCapture::installContentRenderer({});
    }

    std::string shots() { return desktop.context().temporaryDirectory + "/shots"; }
    bool written(const std::string& path) {
        return platform::FileSystem::current()->readFile(path).value_or("") == kPicture;
    }
    /// The command with a direct parameter of another kind than text.
    TovelinScriptReply runWithNumber(const std::string& command) {
        auto description = scriptCommandFromOperands({command});
        EXPECT_TRUE(description);
        description->directParameter = 42.0;
        return performTovelinScriptCommand(std::move(*description));
    }
};

TEST_F(WindowSnapshotCommandsTest, ABadPathIsRefusedBeforeAnyWindowIsTouched) {
    launch();
    auto fs = platform::FileSystem::current();
    ASSERT_TRUE(fs->createDirectory(shots() + "/folder.png"));
    struct Row {
        std::vector<std::string> operands;
        std::string error;
    };
    const std::string noPath = "error: Expected a filesystem path string.";
    for (const char* command : {"capture browse panel snapshot", "capture settings window snapshot",
                                "capture appearance overlay snapshot",
                                "queue browse panel snapshot", "queue settings window snapshot"}) {
        SCOPED_TRACE(command);
        const Row rows[] = {
            {{command}, noPath},
            {{command, " \n "}, noPath},
            {{command, shots() + "/picture.jpg"}, "error: Snapshot path must end in .png."},
            {{command, shots() + "/folder.png"},
             "error: Snapshot target must not be a directory or symlink."},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.operands.back());
            auto reply = run(row.operands);
            EXPECT_EQ(text(reply), row.error);
            EXPECT_EQ(reply.errorNumber, -2700);
            EXPECT_TRUE(std::holds_alternative<std::monostate>(reply.result));
        }
        EXPECT_EQ(text(runWithNumber(command)), noPath);
        // The refusal names the four folders, as the policy resolved them.
        const std::string outside = text(run({command, "~/Desktop/picture.png"}));
        EXPECT_TRUE(outside.starts_with("error: Snapshot path must be under one of: ")) << outside;
        EXPECT_NE(outside.find(desktop.context().home + "/Desktop/Screenshots, "),
                  std::string::npos)
            << outside;
    }
    desktop.runFor(2);
    EXPECT_FALSE(fs->fileExists(desktop.context().home + "/Desktop/picture.png"));
    EXPECT_FALSE(settingsWindow()) << "no window was made for a refused path";
}

TEST_F(WindowSnapshotCommandsTest, TheBrowsePanelIsCapturedOnlyWhileItIsShown) {
    launch();
    const std::string closed = shots() + "/closed.png";
    EXPECT_EQ(text(run({"capture browse panel snapshot", closed})),
              "error: Browse panel snapshot failed. Make sure the panel is visible first.");
    EXPECT_EQ(text(run({"queue browse panel snapshot", closed})), "true");
    desktop.runFor(2);
    EXPECT_FALSE(platform::FileSystem::current()->fileExists(closed));

    EXPECT_EQ(text(run({"show icon panel"})), "true");
    desktop.runFor(2);
    ASSERT_TRUE(SearchWindowController::shared()->isWindowVisible());
    const std::string now = shots() + "/new/folder/panel.PNG";
    EXPECT_EQ(text(run({"capture browse panel snapshot", "  " + now + "\n"})), "true");
    EXPECT_TRUE(written(now));

    // A queued capture waits for the window to settle, then writes over what was there.
    const std::string later = shots() + "/later.png";
    ASSERT_TRUE(platform::FileSystem::current()->writeFile(later, "old"));
    EXPECT_EQ(text(run({"queue browse panel snapshot", later})), "true");
    desktop.runFor(0.6);
    EXPECT_FALSE(written(later));
    desktop.runFor(0.2);
    EXPECT_TRUE(written(later));
}

TEST_F(WindowSnapshotCommandsTest, TheSettingsWindowIsCapturedOnlyWhileItIsOpen) {
    launch();
    const std::string path = desktop.context().home + "/Desktop/Screenshots/settings.png";
    EXPECT_EQ(text(run({"capture settings window snapshot", "~/Desktop/Screenshots/settings.png"})),
              "error: Settings snapshot failed. Make sure the settings window is visible first.");
    EXPECT_EQ(text(run({"open settings window"})), "true");
    desktop.runFor(1);
    EXPECT_EQ(text(run({"capture settings window snapshot", "~/Desktop/Screenshots/settings.png"})),
              "true");
    EXPECT_TRUE(written(path));

    const std::string queued = shots() + "/queued-settings.png";
    EXPECT_EQ(text(run({"queue settings window snapshot", queued})), "true");
    EXPECT_FALSE(written(queued)) << "answered before the capture";
    desktop.runFor(1);
    EXPECT_TRUE(written(queued));

    // Closed again: the queued capture answers true and writes nothing.
    EXPECT_EQ(text(run({"close settings window"})), "true");
    const std::string afterClose = shots() + "/after-close.png";
    EXPECT_EQ(text(run({"queue settings window snapshot", afterClose})), "true");
    desktop.runFor(1);
    EXPECT_FALSE(platform::FileSystem::current()->fileExists(afterClose));
}

TEST_F(WindowSnapshotCommandsTest, TheOverlayIsCapturedOnlyWhileTheCustomAppearanceShowsIt) {
    launch();
    const std::string path = shots() + "/overlay.png";
    EXPECT_EQ(text(run({"capture appearance overlay snapshot", path})),
              "error: Appearance overlay snapshot failed. Make sure the custom appearance "
              "overlay is visible first.");
    manager().settings.modify([](TovelinSettings& s) { s.menuBarAppearance.isEnabled = true; });
    desktop.runFor(2);
    EXPECT_EQ(text(run({"capture appearance overlay snapshot", path})), "true");
    EXPECT_TRUE(written(path));
}

}  // namespace
}  // namespace tovelin::test
