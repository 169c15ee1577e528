// A view's key-down monitor: what it sees, what it consumes, and that it lives exactly while the
// view is on screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputWorld.h"
#include "uikit/system/VellKeyDownMonitor.h"

namespace tovelin {
namespace {

using platform::appkit::Event;
using namespace platform::ui;

class KeyDownMonitorTest : public test::UikitTest {
  protected:
    std::string text;
    std::vector<std::string> seen;
    /// The view swallows the keys that type this character.
    std::string swallowed = "x";

    Node field() {
        return onLocalKeyDown(TextField("Name", Binding<std::string>::to(&text)).testId("field"),
                              [this](const Event& event) {
                                  seen.push_back(event.characters);
                                  return event.characters == swallowed;
                              });
    }
    /// A person presses a key on the keyboard, for whichever application is in front.
    void personTypes(const std::string& character) {
        platform::events::Event key;
        key.type = platform::events::EventType::keyDown;
        key.keyCode = platform::appkit::keycode::forCharacter(character[0]);
        key.characters = character;
        platform::desktop::InputWorld::of(desktop.desktopPointer())->userInput(key);
        desktop.runUntilIdle();
    }
    void activateOurselves() { desktop.desktop().activate(desktop.desktop().selfPid()); }
};

TEST_F(KeyDownMonitorTest, AHandledKeyIsConsumedAndTheRestReachTheField) {
    show(field());
    EXPECT_OK(ui().find(by::id("field")).type("axb"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "x", "b"}));
    EXPECT_EQ(text, "ab");
}

TEST_F(KeyDownMonitorTest, OneMonitorWhileShownAndAFreshOneForEachAppearance) {
    std::size_t before = Event::localMonitorCount();
    show(field());
    EXPECT_EQ(Event::localMonitorCount(), before + 1);

    // Appearing again without having gone keeps the one monitor.
    const auto* appear = ui().find(by::id("field")).modifier<mod::OnAppear>();
    ASSERT_NE(appear, nullptr);
    appear->action();
    EXPECT_EQ(Event::localMonitorCount(), before + 1);

    const auto* disappearing = ui().find(by::id("field")).modifier<mod::OnDisappear>();
    ASSERT_NE(disappearing, nullptr);
    std::function<void()> disappear = disappearing->action;
    host->setRoot(Text("elsewhere"));
    settle();
    EXPECT_EQ(Event::localMonitorCount(), before);

    // Going again with no monitor installed touches no one else's monitor.
    auto other = Event::addLocalMonitorForEvents(
        platform::appkit::maskOf(platform::appkit::EventType::keyDown),
        [](const Event& e) -> std::optional<Event> { return e; });
    ASSERT_TRUE(other);
    disappear();
    EXPECT_EQ(Event::localMonitorCount(), before + 1);
    Event::removeMonitor(*other);

    host->setRoot(field());
    settle();
    EXPECT_EQ(Event::localMonitorCount(), before + 1);
    EXPECT_OK(ui().find(by::id("field")).type("q"));
    EXPECT_EQ(seen, (std::vector<std::string>{"q"}));
}

TEST_F(KeyDownMonitorTest, SeesOnlyThisApplicationsKeysAndOnlyWhileShown) {
    show(field());
    personTypes("a");  // the editor is in front
    EXPECT_TRUE(seen.empty());

    activateOurselves();
    personTypes("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"b"}));

    host->teardown();  // the window closed
    personTypes("c");
    EXPECT_EQ(seen, (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace tovelin
