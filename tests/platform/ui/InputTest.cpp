// Keys, focus, hover, drag and drop, custom button styles and clicks at points: the same dispatch
// whether the input comes from the inspector or from the display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewTestSupport.h"

namespace tovelin::platform::ui::test {
namespace {

// Sends keys, pointer moves, drags and clicks to small views and checks who receives them and in
// what order. A key meets the local monitors first, then the view's key handler, then the focused
// field, and last the button shortcuts; whoever takes it ends the journey. Views report through a
// log or a bound variable that the test owns. Some inputs go through the inspector and others
// straight to the host.
class InputTest : public ViewTest {};

/// A search panel in the shape of the browse window: a root key handler that takes arrows and
/// lets letters through to the focused field.
struct Panel {
    std::vector<std::string>* log;
    Node body(Scope& s) const {
        // The three states are kept in the scope under their names, so typed text, focus and
        // selection last when the body is built again.
        auto text = s.state<std::string>("text", "");
        auto focused = s.state("focused", false);
        // Starts at -1 for no selection, so the first down arrow selects row 0.
        auto selected = s.state("selected", -1);
        // A local copy lets the button actions capture the pointer by value and not depend on this
        // Panel object.
        auto* out = log;
        return VStack(TextField("Filter by name…", text).focused(focused).testId("search"),
                      Text("selected " + std::to_string(*selected)),
                      Button("Cancel", [out] { out->push_back("cancel"); })
                          .keyboardShortcut(Shortcut::cancelAction()),
                      Button("Open", [out] { out->push_back("open"); })
                          .keyboardShortcut(Shortcut::defaultAction()))
            .onKeyPress({}, {KeyPhase::down, KeyPhase::repeat},
                        [focused, selected](const KeyPress& k) {
                            if (k.key == KeyEquivalent::downArrow()) {
                                // Giving up the focus here is what keeps letters typed after an
                                // arrow key out of the search field.
                                focused.set(false);
                                selected.set(*selected + 1);
                                return KeyPressResult::handled;
                            }
                            // Letting a key pass is what allows the field to type it or a button
                            // shortcut to answer it; returning handled here would stop both.
                            return KeyPressResult::ignored;
                        });
    }
};

TEST_F(InputTest, KeysGoThroughHandlersThenTheFieldThenShortcuts) {
    std::vector<std::string> log;
    show(view(Panel{&log}));
    auto search = ui().find(by::id("search"));
    EXPECT_OK(search.focus());
    EXPECT_TRUE(search.isFocused());
    ui().typeKeys("wi");  // ignored by the handler, typed by the field
    EXPECT_EQ(search.textValue(), "wi");
    // The panel's handler ignores the delete key, so the field gets it and removes the last
    // letter: "wi" becomes "w".
    EXPECT_TRUE(ui().key(KeyEquivalent::deleteKey()));
    EXPECT_EQ(search.textValue(), "w");
    EXPECT_TRUE(ui().key(KeyEquivalent::downArrow()));  // the handler takes the focus away
    EXPECT_FALSE(search.isFocused());
    EXPECT_TRUE(ui().find("selected 0"));
    ui().typeKeys("x");  // nothing has the focus: no field takes it
    EXPECT_EQ(search.textValue(), "w");
    // Return and escape find neither a handler nor a focused field that wants them, so they reach
    // the default and cancel buttons.
    EXPECT_TRUE(ui().key(KeyEquivalent::returnKey()));
    EXPECT_TRUE(ui().key(KeyEquivalent::escape()));
    EXPECT_EQ(log, (std::vector<std::string>{"open", "cancel"}));
    // No handler, field or shortcut wants this key, and the false result says so.
    EXPECT_FALSE(ui().key(KeyEquivalent::character("q"), KeyModifiers::command));
}

TEST_F(InputTest, LocalMonitorsSeeKeysFirstAndTheCurrentEventIsSetForActions) {
    std::vector<std::string> log;
    std::optional<appkit::Event> during;
    show(VStack(view(Panel{&log}),
                Button("Where", [&during] { during = appkit::Event::current(); })));
    int seen = 0;
    auto token = appkit::Event::addLocalMonitorForEvents(
        maskOf(appkit::EventType::keyDown),
        [&seen](const appkit::Event& e) -> std::optional<appkit::Event> {
            ++seen;
            if (e.keyCode == appkit::keycode::escape)
                return std::nullopt;  // consumed
            return e;
        });
    // A consumed key still counts as handled, so the result is true although no button ran.
    EXPECT_TRUE(ui().key(KeyEquivalent::escape()));
    EXPECT_TRUE(log.empty());  // the monitor consumed it before the Cancel shortcut
    EXPECT_TRUE(ui().key(KeyEquivalent::returnKey()));
    EXPECT_EQ(log, (std::vector<std::string>{"open"}));
    // Two keys were sent and both were seen, including the one that was consumed.
    EXPECT_EQ(seen, 2);
    // Removed while the counter it refers to is still in scope, and before the press below, which
    // is not meant to be watched.
    appkit::Event::removeMonitor(*token);

    EXPECT_FALSE(appkit::Event::current());
    EXPECT_OK(ui().find("Where").press());
    ASSERT_TRUE(during);
    // A button acts on the release of the mouse, so that is the event its action finds. Before and
    // after the action there is no current event.
    EXPECT_EQ(during->type, appkit::EventType::leftMouseUp);
    EXPECT_FALSE(appkit::Event::current());
}

TEST_F(InputTest, HoverEntersAndLeavesTheChain) {
    std::vector<std::string> log;
    // Builds a hover handler that logs under the given name, so that entries of both views can be
    // told apart in one list.
    auto record = [&log](std::string name) {
        return [&log, name](bool inside) { log.push_back(name + (inside ? " in" : " out")); };
    };
    // The first handler sits on the row and not on the text inside it, so hovering "A" has to
    // reach it through the parent.
    show(VStack(HStack(Text("A")).onHover(record("row")), Text("B").onHover(record("b"))));
    EXPECT_OK(ui().find("A").hover());
    EXPECT_OK(ui().find("B").hover());
    ui().host().unhover();
    EXPECT_EQ(log, (std::vector<std::string>{"row in", "row out", "b in", "b out"}));
}

TEST_F(InputTest, DragAndDropTargetsEnterLeaveAndAnswer) {
    struct Rows {
        std::vector<std::string>* log;
        Node body(Scope& s) const {
            auto targeted = s.state<std::string>("targeted", "");
            auto* out = log;
            // Makes one drop target, whose text gains " lit" while the shared state names its
            // zone. One string for all rows means that two can never be lit together.
            auto row = [&](std::string zone) {
                return Text(zone + (*targeted == zone ? " lit" : ""))
                    .dropDestination(
                        [out, zone](const std::vector<std::string>& items, Point) {
                            out->push_back("drop " + items.at(0) + " on " + zone);
                            // The answer decides whether the drop is accepted; only the "Visible"
                            // row refuses.
                            return zone != "Visible";
                        },
                        [targeted, zone](bool on) {
                            if (on) {
                                // With the enter first, the state goes from "Hidden" to "Always
                                // Hidden", and the late leave of "Hidden" then finds another name
                                // and changes nothing. Clearing without the comparison would put
                                // out the new row.
                                targeted.set(zone);
                            } else if (*targeted == zone) {
                                targeted.set("");  // only when it still names this row
                            }
                        })
                    .testId(zone);
            };
            return VStack(Text("tile").draggable("com.example.sync"), row("Visible"), row("Hidden"),
                          row("Always Hidden"));
        }
    };
    std::vector<std::string> log;
    show(view(Rows{&log}));
    auto tile = ui().find("tile");
    ASSERT_OK(host->beginDrag(tile.identity()));
    ASSERT_OK(host->dragOver(ui().find(by::id("Hidden")).identity()));
    ui().flush();
    EXPECT_TRUE(ui().find("Hidden lit"));
    // Straight into the next row, its enter before the old row's leave: only the new one is lit.
    ASSERT_OK(host->dragOver(ui().find(by::id("Always Hidden")).identity(), /*enterFirst=*/true));
    ui().flush();
    EXPECT_TRUE(ui().find("Always Hidden lit"));
    EXPECT_TRUE(ui().find("Hidden"));
    // The result has two layers: whether a drop took place at all, and inside it the target's
    // answer.
    auto accepted = host->drop();
    ASSERT_OK(accepted);
    EXPECT_TRUE(*accepted);
    ui().flush();
    EXPECT_TRUE(ui().find("Always Hidden"));  // no longer lit after the drop

    // A refusal is no error: the call succeeds and carries false. The log gets an entry for it as
    // well, because the target itself was asked.
    auto refused = tile.dragOnto(ui().find(by::id("Visible")));
    ASSERT_OK(refused);
    EXPECT_FALSE(*refused);
    EXPECT_EQ(log, (std::vector<std::string>{"drop com.example.sync on Always Hidden",
                                             "drop com.example.sync on Visible"}));
    // A row has no draggable content, so this drag fails as an error and no target is asked.
    auto notDraggable = ui().find(by::id("Visible")).dragOnto(tile);
    ASSERT_FALSE(notDraggable);
    EXPECT_NE(notDraggable.error().message.find("cannot be dragged"), std::string::npos);
}

TEST_F(InputTest, CustomButtonStyleSeesPressedAndClicksLandByPoint) {
    // The style draws the label at 0.6 opacity while the button is held and at full opacity
    // otherwise, which makes the pressed state visible to the test.
    ButtonStyle pressable{"pressable",
                          [](Node label, const ButtonConfiguration& c) {
                              return std::move(label).opacity(c.isPressed ? 0.6 : 1);
                          },
                          {}};
    int presses = 0;
    show(VStack(Button("Chip", [&presses] { ++presses; }), Text("other")).buttonStyle(pressable));
    auto chip = ui().find(by::kind(NodeKind::button));
    EXPECT_EQ(chip.node().typeName, "pressable");
    // Press and release are separate steps here, so the style can be inspected in between; the
    // action has to wait for the release.
    EXPECT_OK(chip.pressDown());
    EXPECT_EQ(ui().find(by::kind(NodeKind::text).withText("Chip")).modifier<mod::Opacity>()->value,
              0.6);
    EXPECT_OK(chip.release());
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(ui().find(by::kind(NodeKind::text).withText("Chip")).modifier<mod::Opacity>()->value,
              1);

    // A click at the chip's centre from the display; a release elsewhere does not click.
    Point centre = chip.frame().center();
    EXPECT_TRUE(host->mouseDown(centre));
    EXPECT_TRUE(host->mouseUp(centre));
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(host->mouseDown(centre));
    // The display still takes this release and returns true, but it lands outside the button, so
    // the count stays at 2.
    EXPECT_TRUE(host->mouseUp(ui().find("other").frame().center()));
    EXPECT_EQ(presses, 2);
}

TEST_F(InputTest, TheInspectorsControlsShowTheMonitorsAWholeClick) {
    bool on = false;
    double level = 0, count = 0;
    Color color;
    std::string choice = "a";
    // Each control writes through its binding into a local variable, so the effect can be checked
    // directly at the end.
    show(VStack(
        Toggle("On", Binding<bool>::to(&on)),
        Picker<std::string>("Choice", Binding<std::string>::to(&choice), {{"a", "A"}, {"b", "B"}}),
        Slider(Binding<double>::to(&level), 0, 10),
        Stepper("Count", Binding<double>::to(&count), 0, 5),
        ColorPicker("Tint", Binding<Color>::to(&color)), Link("Docs", "https://example.com")));
    std::vector<appkit::EventType> seen;
    // Listens for every type of event and passes each one on, so an unexpected extra event would
    // show up in the list while the controls keep working.
    auto token = appkit::Event::addLocalMonitorForEvents(
        appkit::anyEventMask, [&seen](const appkit::Event& e) -> std::optional<appkit::Event> {
            seen.push_back(e.type);
            return e;
        });
    // Pairs an action with the name that a failure message shows for it, so that one loop can
    // check all the controls.
    struct Row {
        const char* name;
        std::function<Result<void>()> act;
    };
    const std::vector<Row> rows = {
        {"toggle", [&] { return ui().find(by::kind(NodeKind::toggle)).toggle(); }},
        {"pick", [&] { return ui().find(by::kind(NodeKind::picker)).pick("B"); }},
        {"set a value", [&] { return ui().find(by::kind(NodeKind::slider)).setValue(4); }},
        {"step", [&] { return ui().find(by::kind(NodeKind::stepper)).increment(); }},
        {"set a colour",
         [&] { return ui().find(by::kind(NodeKind::colorPicker)).setColor(Color::red()); }},
        {"open a link", [&] { return ui().find(by::kind(NodeKind::link)).openLink(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so that the comparison covers the events of this one action: a
        // single mouse down followed by a single mouse up.
        seen.clear();
        EXPECT_OK(row.act());
        EXPECT_EQ(seen, (std::vector<appkit::EventType>{appkit::EventType::leftMouseDown,
                                                        appkit::EventType::leftMouseUp}));
    }
    appkit::Event::removeMonitor(*token);
    EXPECT_TRUE(on);
    EXPECT_EQ(choice, "b");
    EXPECT_EQ(level, 4);
    // One increment moves the stepper from 0 to 1, while the slider above was set straight to 4.
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace tovelin::platform::ui::test
