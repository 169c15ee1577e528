// The issue sheet: what Copy and Report put on the pasteboard and open, the attachment folder it
// prepares for chosen media, and how a failed preparation is shown.
#include <gtest/gtest.h>

#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "SupportTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/Clock.h"
#include "uikit/support/VellFeedbackView.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using platform::appkit::ModalAnswer;

class FeedbackViewTest : public test::UikitTest {
  protected:
    void SetUp() override {
        show(view(VellFeedbackView{test::makeService("hidden: 3"),
                                   {{"menubar.rectangle",
                                     "Menu bar state snapshot (separator positions and counts)"}}}),
             Size{540, 660});
        host->setDismissAction([this] { ++dismissals; });
    }
    std::string pasteboard() {
        return platform::appkit::Pasteboard::general()->string().value_or("");
    }
    std::vector<std::string> opened() { return desktop.desktop().openedURLs(); }
    std::string media(const std::string& folder, const std::string& name) {
        std::string dir = desktop.context().home + "/" + folder;
        auto fs = platform::FileSystem::current();
        EXPECT_TRUE(fs->createDirectory(dir).has_value());
        EXPECT_TRUE(fs->writeFile(dir + "/" + name, "bytes of " + folder).has_value());
        return dir + "/" + name;
    }
    void choose(std::vector<std::string> paths) {
        platform::appkit::Application::shared()->modals().push(
            ModalAnswer::choose(std::move(paths)));
        EXPECT_OK(ui().find("Add...").press());
        settle();
    }
    void describe(const std::string& text) {
        EXPECT_OK(ui().find(by::kind(NodeKind::textEditor)).replaceText(text));
        settle();
    }
    std::string attachmentsRoot() {
        return desktop.context().temporaryDirectory + "/RovaVude-Issue-Attachments-" +
               std::to_string(desktop.context().userIdentifier);
    }
    unsigned permissions(const std::string& path) {
        auto attributes = platform::FileSystem::current()->attributesOfItem(path);
        EXPECT_TRUE(attributes.has_value()) << path;
        return attributes ? attributes->permissions : 0;
    }
    void report() {
        EXPECT_OK(ui().find(by::id("feedback-report")).press());
        settle();
    }
    int dismissals = 0;
};

TEST_F(FeedbackViewTest, ShowsWhatItAttachesAndOffersReportOnlyWithADescription) {
    for (const char* text :
         {"App version and OS", "Device and hardware details", "Recent logs when available",
          "Current settings summary", "Menu bar state snapshot (separator positions and counts)",
          "None selected"})
        EXPECT_TRUE(ui().exists(by::text(text))) << text;
    EXPECT_FALSE(ui().exists(by::text("Needs Attention")));
    EXPECT_FALSE(ui().find(by::id("feedback-report")).isEnabled());
    describe("  \n ");
    EXPECT_FALSE(ui().find(by::id("feedback-report")).isEnabled());
    describe("Icons jump");
    EXPECT_TRUE(ui().find(by::id("feedback-report")).isEnabled());
}

TEST_F(FeedbackViewTest, CopyPutsTheReportOnThePasteboardAndSaysCopiedForTwoSeconds) {
    EXPECT_OK(ui().find(by::id("feedback-copy")).press());
    settle();
    EXPECT_EQ(pasteboard().rfind("## Issue Description\n<describe what happened here>\n\n---", 0),
              0u);
    EXPECT_NE(pasteboard().find("```\nhidden: 3\n```"), std::string::npos);
    EXPECT_TRUE(ui().exists(by::text("Copied")));
    desktop.runFor(2.1);
    ui().flush();
    EXPECT_TRUE(ui().exists(by::text("Copy")));
    // Blanks are a description of their own: Copy carries them as typed.
    describe("  ");
    EXPECT_OK(ui().find(by::id("feedback-copy")).press());
    settle();
    EXPECT_EQ(pasteboard().rfind("## Issue Description\n  \n\n---", 0), 0u);
    EXPECT_TRUE(opened().empty());
}

TEST_F(FeedbackViewTest, ReportWithoutFilesOpensTheIssuePageAndCloses) {
    describe("Icons jump after wake\nsecond line");
    EXPECT_OK(ui().find(by::id("feedback-report")).press());
    settle();
    ASSERT_EQ(opened().size(), 1u);
    auto items = platform::URL::parse(opened()[0])->queryItems();
    ASSERT_TRUE(items && items->size() == 3);
    EXPECT_EQ((*items)[1].value, "Icons jump after wake");
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(platform::FileSystem::current()->fileExists(attachmentsRoot()));
    EXPECT_TRUE(desktop.desktop().fileViewerSelections().empty());
    EXPECT_NE(pasteboard().find("second line"), std::string::npos);
}

TEST_F(FeedbackViewTest, ReportWithFilesPreparesAFolderAndStaysOpen) {
    auto first = media("Shots", "clip.mov");
    auto second = media("Other", "clip.mov");
    auto third = media("Third", "clip.mov");
    auto bare = media("Shots", "README");
    auto bareAgain = media("Other", "README");
    choose({first, second, bare});
    choose({second, third, bareAgain});  // the one already chosen is not added again
    EXPECT_EQ(ui().findAll(by::text("Remove").withKind(NodeKind::button)).size(), 5u);
    describe("Icons jump");
    EXPECT_OK(ui().find(by::id("feedback-report")).press());
    settle();

    auto folders = platform::FileSystem::current()->contentsOfDirectory(attachmentsRoot());
    ASSERT_TRUE(folders && folders->size() == 1);
    EXPECT_EQ((*folders)[0],
              "Tovelin-Issue-" +
                  platform::formatDate(platform::wallNow(), "yyyyMMdd-HHmmss", "en_US", "UTC"));
    std::string folder = attachmentsRoot() + "/" + (*folders)[0];
    auto files = platform::FileSystem::current()->contentsOfDirectory(folder);
    EXPECT_EQ(*files, (std::vector<std::string>{"README", "README-2", "clip-2.mov", "clip-3.mov",
                                                "clip.mov", "diagnostics.md"}));
    EXPECT_EQ(*platform::FileSystem::current()->readFile(folder + "/clip-2.mov"), "bytes of Other");
    EXPECT_EQ(platform::FileSystem::current()
                  ->readFile(folder + "/diagnostics.md")
                  ->rfind("## Issue Description\nIcons jump", 0),
              0u);
    EXPECT_EQ(desktop.desktop().fileViewerSelections(),
              (std::vector<std::vector<std::string>>{{folder}}));
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(ui().exists(by::text("Attachment package ready")));

    // Removing every file keeps the package; the next Report shows it again and closes.
    while (ui().exists(by::text("Remove"))) {
        EXPECT_OK(ui().find("Remove").press());
        settle();
    }
    EXPECT_TRUE(ui().exists(by::text("Attachment package ready")));
    EXPECT_OK(ui().find(by::id("feedback-report")).press());
    settle();
    EXPECT_EQ(desktop.desktop().fileViewerSelections().size(), 2u);
    EXPECT_EQ(opened().size(), 2u);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(FeedbackViewTest, AFileThatWentAwayStopsTheReportWithAMessage) {
    auto file = media("Shots", "gone.png");
    choose({file});
    ASSERT_TRUE(platform::FileSystem::current()->removeItem(file).has_value());
    describe("Icons jump");
    EXPECT_OK(ui().find(by::id("feedback-report")).press());
    settle();
    EXPECT_TRUE(ui().exists(by::text("Needs Attention")));
    EXPECT_TRUE(ui().exists(by::text(VellFeedbackView::preparationFailedMessage)));
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(ui().exists(by::text("Attachment package ready")));

    EXPECT_OK(ui().find("Remove").press());
    settle();
    EXPECT_OK(ui().find(by::id("feedback-report")).press());
    settle();
    EXPECT_FALSE(ui().exists(by::text("Needs Attention")));
    EXPECT_EQ(opened().size(), 1u);
}

// The temporary folder may be shared: the report and the copies go into folders of this user
// alone, and a link or another user's folder in their place stops the report instead of leaking
// it.
TEST_F(FeedbackViewTest, TheAttachmentFolderIsTheUsersAlone) {
    auto fs = platform::FileSystem::current();
    choose({media("Shots", "clip.mov")});
    describe("Icons jump");
    report();
    auto folders = fs->contentsOfDirectory(attachmentsRoot());
    ASSERT_TRUE(folders && folders->size() == 1);
    const std::string folder = attachmentsRoot() + "/" + (*folders)[0];
    EXPECT_EQ(permissions(attachmentsRoot()), 0700u);
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(folder + "/diagnostics.md"), 0600u);
    EXPECT_EQ(permissions(folder + "/clip.mov"), 0600u);
    EXPECT_EQ(*fs->readFile(folder + "/clip.mov"), "bytes of Shots");
    ASSERT_EQ(opened().size(), 1u);

    // A link put where the folder goes, and a folder of someone else's there.
    const std::string elsewhere = desktop.context().home + "/elsewhere";
    ASSERT_TRUE(fs->createDirectory(elsewhere));
    struct Trap {
        const char* name;
        std::function<void()> set;
    };
    const Trap traps[] = {
        {"a link", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), attachmentsRoot().c_str()), 0); }},
        // Made by this process, so owned by the real user: not the user the program runs as.
        {"another user's folder",
         [&] {
             desktop.context().userIdentifier += 1;
             ASSERT_TRUE(fs->createDirectory(attachmentsRoot(), false, 0700));
         }},
    };
    const std::uint32_t user = desktop.context().userIdentifier;
    for (const Trap& trap : traps) {
        SCOPED_TRACE(trap.name);
        (void)fs->removeItem(attachmentsRoot());
        trap.set();
        desktop.runFor(1);  // a folder of its own name
        report();
        EXPECT_TRUE(ui().exists(by::text(VellFeedbackView::preparationFailedMessage)));
        EXPECT_EQ(opened().size(), 1u);  // nothing opened
        EXPECT_TRUE(fs->contentsOfDirectory(elsewhere)->empty());
        desktop.context().userIdentifier = user;
    }
}

TEST(FeedbackNamingTest, TitlesAndFolderNames) {
    EXPECT_EQ(VellFeedbackView::issueTitle("\nIcons jump"), "");
    EXPECT_EQ(VellFeedbackView::issueTitle("Icons jump\r\nmore"), "Icons jump");
    EXPECT_EQ(VellFeedbackView::issueTitle(std::string(61, 'x')), std::string(60, 'x'));
    platform::TemporaryProcessContext context;
    EXPECT_EQ(VellFeedbackView::attachmentFolderName("Tovelin",
                                                     platform::Date::fromUnix(1798416000 + 3723)),
              "Tovelin-Issue-20261228-010203");
}

}  // namespace
}  // namespace tovelin
