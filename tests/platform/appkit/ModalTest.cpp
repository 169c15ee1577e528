// Modal sessions: alerts, pop-up menus and open and save panels answered by a script or by a
// handler while the loop goes on; an unanswered session fails after a virtual minute, and a quit
// ends it at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/SavePanel.h"
#include "platform/runtime/MainLoop.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::appkit {
namespace {

using tovelin::test::TestDesktop;

// Checks how modal sessions get their answers and what callers receive. runModal() does not return
// until its session ends, so a test first sets a handler, which is given the session, or pushes
// scripted answers to a queue. Then it runs the alert or panel and checks the response, the
// history and the failures collected by the reporter. Time is virtual, so the length of a session
// can be compared exactly. A session without an answer ends by itself, with a failure after 60 s
// or without one when the loop is told to quit.
class ModalTest : public ::testing::Test {
  protected:
    // The reset comes first, so that the reporter is set on the application object the test then
    // uses.
    void SetUp() override {
        Application::resetShared();
        modals().setFailureReporter([this](const std::string& m) { failures.push_back(m); });
    }
    void TearDown() override { Application::resetShared(); }
    // Looked up at each call and not stored, so it follows the shared application across a reset.
    ModalAnswers& modals() { return Application::shared()->modals(); }

    TestDesktop d;
    std::vector<std::string> failures;
};

TEST_F(ModalTest, AlertWithATextFieldAnsweredByAHandlerWhileATimerFires) {
    int ticks = 0;
    // Fires at 0.25, 0.5, 0.75 and 1 s, so the one second the handler lets pass gives 4 ticks.
    Timer timer = d.loop().scheduleRepeating(seconds(0.25), [&ticks] { ++ticks; });
    modals().setHandler([&](ModalSession& s) {
        ASSERT_EQ(s.kind(), ModalKind::alert);
        EXPECT_EQ(s.title(), "New Custom Group");
        EXPECT_EQ(s.alert()->informativeText, "Name this group.");
        EXPECT_EQ(s.alert()->buttons, (std::vector<std::string>{"Create", "Cancel"}));
        EXPECT_EQ(s.alert()->textFieldPlaceholder, "Group name");
        mainLoop().runFor(seconds(1));  // the application goes on meanwhile
        // The text has to go in before the click, because the click on Create ends the session.
        EXPECT_TRUE(s.typeText("Work").has_value());
        EXPECT_TRUE(s.clickButton("Create").has_value());
    });
    Alert alert;
    alert.messageText = "New Custom Group";
    alert.informativeText = "Name this group.";
    alert.addButton("Create");
    alert.addButton("Cancel");
    // Size, placeholder and starting text. What is typed is written back into this same field,
    // where the caller reads it after runModal().
    alert.accessoryTextField = AlertTextField{{220, 24}, "Group name", ""};
    Instant before = d.loop().now();
    EXPECT_EQ(alert.runModal(), ModalResponse::alertFirstButtonReturn);
    EXPECT_EQ(alert.accessoryTextField->stringValue, "Work");
    EXPECT_EQ(ticks, 4);
    // The handler's own second is all the time that passes: typing and clicking take none.
    EXPECT_DOUBLE_EQ((d.loop().now() - before).count(), 1);
    timer.cancel();
    EXPECT_TRUE(failures.empty());
}

TEST_F(ModalTest, ScriptedAnswersAreTakenInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> buttons;
        ModalAnswer answer;
        int response;
    };
    // Dismissing stands for Escape. It picks the button titled Cancel, here the second one, and
    // gives abort when there are only Yes and No. An alert without buttons gets an OK button,
    // which counts as the first.
    std::vector<Case> cases = {
        {"second button",
         {"Create", "Cancel"},
         ModalAnswer::button("Cancel"),
         ModalResponse::alertSecondButtonReturn},
        {"Escape picks Cancel",
         {"Move", "Cancel"},
         ModalAnswer::dismiss(),
         ModalResponse::alertSecondButtonReturn},
        {"no buttons gives OK",
         {},
         ModalAnswer::button("OK"),
         ModalResponse::alertFirstButtonReturn},
        {"Escape without Cancel", {"Yes", "No"}, ModalAnswer::dismiss(), ModalResponse::abort},
    };
    // All four answers are queued before the first alert runs, so taking them out of order would
    // give a later case the wrong response.
    for (auto& c : cases)
        modals().push(c.answer);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Alert alert;
        alert.messageText = c.name;
        for (auto& b : c.buttons)
            alert.addButton(b);
        EXPECT_EQ(alert.runModal(), c.response);
    }
    // Each session used up one answer and left one entry in the history.
    EXPECT_EQ(modals().pendingAnswers(), 0u);
    EXPECT_EQ(modals().history().size(), 4u);
    EXPECT_EQ(modals().history()[0].answer, "button \"Cancel\"");

    // An answer that fits nothing is a failure, and the session is dismissed.
    modals().push(ModalAnswer::button("Delete"));
    // With no button added the alert has only OK, and dismissing it gives the same response as
    // pressing OK. Only the failure text shows that the answer did not fit.
    Alert alert;
    alert.messageText = "Export Failed";
    EXPECT_EQ(alert.runModal(), ModalResponse::alertFirstButtonReturn);
    // forModal() ties the answer to a title. The alert does have an OK button, but the answer is
    // refused because the titles differ.
    modals().push(ModalAnswer::button("OK").forModal("Import Failed"));
    EXPECT_EQ(alert.runModal(), ModalResponse::alertFirstButtonReturn);
    EXPECT_EQ(failures,
              (std::vector<std::string>{
                  "no button \"Delete\" in the alert \"Export Failed\" (buttons: \"OK\")",
                  "the scripted answer for \"Import Failed\" met the alert \"Export Failed\""}));
}

TEST_F(ModalTest, UnansweredModalFailsAfterAVirtualMinuteNamingItsTitle) {
    Alert alert;
    alert.messageText = "Import Failed";
    alert.informativeText = "The file could not be read.";
    Instant before = d.loop().now();
    // Nothing is scripted, so the session waits out the 60 s and is then dismissed, which for a
    // lone OK button gives the first response.
    EXPECT_EQ(alert.runModal(), ModalResponse::alertFirstButtonReturn);
    EXPECT_DOUBLE_EQ((d.loop().now() - before).count(), 60);
    EXPECT_EQ(failures,
              (std::vector<std::string>{"unanswered alert \"Import Failed\" after 60 s"}));
    // The session is still entered in the history, marked as unanswered, which the response code
    // alone would not tell.
    EXPECT_FALSE(modals().history().back().answered);

    OpenPanel panel;
    panel.title = "Import Settings";
    // A panel that nobody answers ends as cancelled, so its caller sees no choice.
    EXPECT_EQ(panel.runModal(), ModalResponse::cancel);
    EXPECT_EQ(failures.back(), "unanswered open panel \"Import Settings\" after 60 s");
}

TEST_F(ModalTest, AQuitEndsAnUnansweredSessionInsteadOfWaitingForAnAnswer) {
    // Told to stop (a signal, say) while nobody answers, the program stops: the session is
    // dismissed, and run() then returns at once.
    d.loop().postAfter(seconds(2), [this] { d.loop().quit(); });
    Alert alert;
    alert.messageText = "Import Failed";
    Instant before = d.loop().now();
    EXPECT_EQ(alert.runModal(), ModalResponse::alertFirstButtonReturn);
    // The session ended when the quit came at 2 s and not at 60 s, and ending that way is not
    // reported as a failure.
    EXPECT_DOUBLE_EQ((d.loop().now() - before).count(), 2);
    EXPECT_TRUE(failures.empty());
    // The wait inside the alert ends without using up the quit, so the flag is still set for the
    // outer run(). That run returns at once and clears it.
    EXPECT_TRUE(d.loop().isQuitting());
    d.loop().run();
    EXPECT_FALSE(d.loop().isQuitting());
}

TEST_F(ModalTest, PanelConfigurationIsReadBackAndItsChoiceReturned) {
    // Holds copies of each panel's content, because the sessions are over by the time it is
    // checked.
    std::vector<PanelContent> seen;
    // One handler serves three panels and tells them apart by kind, then by whether several files
    // are allowed. The entries in seen follow the runModal() calls: export, media, import.
    modals().setHandler([&](ModalSession& s) {
        seen.push_back(*s.panel());
        if (s.kind() == ModalKind::savePanel) {
            EXPECT_TRUE(s.choose({"/Users/me/Desktop/Tovelin-settings.json"}).has_value());
        } else if (s.panel()->allowsMultipleSelection) {
            EXPECT_TRUE(s.choose({"/tmp/a.png", "/tmp/b.mov"}).has_value());
        } else {
            // Two files for a panel that takes one are refused with an error and the session stays
            // open. It needs the dismiss() below to end, which gives the cancel response.
            auto twice = s.choose({"/tmp/a.json", "/tmp/b.json"});
            ASSERT_FALSE(twice);
            EXPECT_EQ(twice.error().message,
                      "the open panel \"Import Settings\" takes one file; 2 were chosen");
            s.dismiss();
        }
    });
    SavePanel save;
    save.title = "Export Settings";
    save.allowedContentTypes = {ContentType::json};
    save.nameFieldStringValue = "Tovelin-settings.json";
    EXPECT_EQ(save.runModal(), ModalResponse::OK);
    EXPECT_EQ(save.url(), "/Users/me/Desktop/Tovelin-settings.json");

    OpenPanel media;
    media.allowsMultipleSelection = true;
    media.allowedContentTypes = {ContentType::image, ContentType::movie, ContentType::video,
                                 ContentType::quickTimeMovie, ContentType::mpeg4Movie};
    EXPECT_EQ(media.runModal(), ModalResponse::OK);
    EXPECT_EQ(media.urls(), (std::vector<std::string>{"/tmp/a.png", "/tmp/b.mov"}));

    OpenPanel import;
    import.title = "Import Settings";
    import.allowedContentTypes = {ContentType::propertyList};
    import.directoryURL = "/Users/me/Library/Preferences";
    import.nameFieldStringValue = "com.surteesstudios.Bartender.plist";
    EXPECT_EQ(import.runModal(), ModalResponse::cancel);
    // A cancelled panel has no url, so a caller cannot mistake an earlier or suggested name for a
    // choice.
    EXPECT_FALSE(import.url());

    // The entries are indexed below, so the test stops here if a panel never reached the handler.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Export Settings");
    EXPECT_EQ(seen[0].nameFieldStringValue, "Tovelin-settings.json");
    // Content types are read back as their identifier strings.
    EXPECT_EQ(seen[0].allowedContentTypes, (std::vector<std::string>{"public.json"}));
    EXPECT_EQ(seen[1].allowedContentTypes.size(), 5u);
    // The media panel set neither of these, so they show the defaults: files can be chosen,
    // directories cannot.
    EXPECT_TRUE(seen[1].canChooseFiles);
    EXPECT_FALSE(seen[1].canChooseDirectories);
    EXPECT_EQ(seen[2].directory, "/Users/me/Library/Preferences");
    EXPECT_EQ(seen[2].nameFieldStringValue, "com.surteesstudios.Bartender.plist");
    EXPECT_EQ(seen[2].allowedContentTypes, (std::vector<std::string>{"com.apple.property-list"}));
}

}  // namespace
}  // namespace tovelin::platform::appkit
