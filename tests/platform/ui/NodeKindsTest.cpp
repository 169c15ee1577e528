// Every node kind and modifier can be found, read and driven through the inspector, and input to a
// node that cannot act is refused with the reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui::test {
namespace {

// Builds small view trees, shows them in the test host and drives them through the inspector,
// checking both what the tree reports and what the actions did. The first test is a table: each
// row builds its tree around a fresh record, and its bindings and callbacks write into that
// record, which the row's second function then reads. The later tests cover sheets, popovers and
// alerts bound to state, the reading back of modifiers, and input that is refused. Throughout, a
// tree has to be shown before it is searched, and the data it is bound to has to outlive it.
struct Record {
    int presses = 0;
    bool flag = false;
    // Starts on the first option, so picking "Two" has to change the value to pass.
    int choice = 1;
    // Shared by the slider and stepper rows; 0.5 lies inside both of their ranges (0.05 to 2 and 0
    // to 1), so neither starts at a limit.
    double amount = 0.5;
    std::string text;
    Color color;
    // Menu choices and opened links are appended here in order. Rows compare the whole list, so an
    // extra or wrong action fails as well as a missing one.
    std::vector<std::string> events;
};

// One table row. The nodes returned by build may keep references or pointers into the Record, so
// drive must be given that same object while the tree is still shown.
struct KindCase {
    const char* name;
    std::function<Node(Record&)> build;
    std::function<void(Inspector&, Record&)> drive;
};

class NodeKindsTest : public ViewTest {};

TEST_F(NodeKindsTest, EveryKindIsReachableAndActs) {
    const std::vector<KindCase> cases = {
        {"text with font and colour",
         [](Record&) { return Text("Hello").font(Font::title()).foreground(Color::white()); },
         [](Inspector& ui, Record&) {
             auto t = ui.find("Hello");
             // A failed ASSERT returns from this lambda alone, so the loop below still tears the
             // host down and goes on to the next row.
             ASSERT_TRUE(t);
             EXPECT_EQ(t.kind(), NodeKind::text);
             EXPECT_EQ(t.font().textStyle, "title");
             EXPECT_EQ(t.foreground()->color.name, "white");
         }},
        {"symbols by name and images",
         [](Record&) {
             return HStack(Symbol("trash"), Symbol("no.such.symbol"),
                           ImageView("AppIcon", {48, 48}));
         },
         [](Inspector& ui, Record&) {
             EXPECT_EQ(ui.find(by::symbol("trash")).frame().size, (Size{13, 13}));
             // A symbol with an unknown name stays in the tree and can be found by that name; it
             // is flagged and takes no space instead of failing the lookup.
             auto unknown = ui.find(by::symbol("no.such.symbol"));
             EXPECT_TRUE(unknown.node().symbolMissing);  // drawn as nothing
             EXPECT_EQ(unknown.frame().size, (Size{0, 0}));
             EXPECT_EQ(ui.find(by::kind(NodeKind::image)).frame().size, (Size{48, 48}));
         }},
        {"button", [](Record& r) { return Button("Go", [&r] { ++r.presses; }); },
         [](Inspector& ui, Record& r) {
             EXPECT_OK(ui.find("Go").press());
             EXPECT_EQ(r.presses, 1);
         }},
        {"toggle", [](Record& r) { return Toggle("Flag", Binding<bool>::to(&r.flag)); },
         [](Inspector& ui, Record& r) {
             EXPECT_OK(ui.find("Flag").toggle());
             EXPECT_TRUE(r.flag);
             EXPECT_TRUE(ui.find("Flag").isOn());
         }},
        {"picker",
         [](Record& r) {
             return Picker<int>("Style", Binding<int>::to(&r.choice), {{1, "One"}, {2, "Two"}});
         },
         [](Inspector& ui, Record& r) {
             auto p = ui.find("Style");
             EXPECT_EQ(p.options(), (std::vector<std::string>{"One", "Two"}));
             EXPECT_OK(p.pick("Two"));
             EXPECT_EQ(r.choice, 2);
             EXPECT_EQ(p.selection(), "Two");
         }},
        {"slider snaps to its step",
         [](Record& r) { return Slider(Binding<double>::to(&r.amount), 0.05, 2.0, 0.05); },
         [](Inspector& ui, Record& r) {
             // 0.37 lies 6.4 steps of 0.05 above the minimum 0.05. It snaps to 6 steps, 0.05 +
             // 0.30 = 0.35.
             EXPECT_OK(ui.find(by::kind(NodeKind::slider)).setValue(0.37));
             EXPECT_DOUBLE_EQ(r.amount, 0.35);
             // A value past the maximum is not refused: the call succeeds and the value is clamped
             // to 2.0.
             EXPECT_OK(ui.find(by::kind(NodeKind::slider)).setValue(9));
             EXPECT_DOUBLE_EQ(r.amount, 2.0);
         }},
        {"stepper stops at its range",
         [](Record& r) { return Stepper("", Binding<double>::to(&r.amount), 0, 1, 1); },
         [](Inspector& ui, Record& r) {
             auto s = ui.find(by::kind(NodeKind::stepper));
             // The amount starts at 0.5 and the step is 1, so the first increment would reach 1.5
             // and is held at 1. The second changes nothing yet still counts as success.
             EXPECT_OK(s.increment());
             EXPECT_OK(s.increment());
             EXPECT_DOUBLE_EQ(r.amount, 1);
         }},
        {"text field and editor",
         [](Record& r) {
             // Both controls are bound to the same string, so what is typed into one is the
             // starting text of the other.
             return VStack(TextField("Name", Binding<std::string>::to(&r.text)).testId("name"),
                           TextEditor(Binding<std::string>::to(&r.text)));
         },
         [](Inspector& ui, Record& r) {
             EXPECT_OK(ui.find(by::id("name")).type("ab"));
             EXPECT_EQ(r.text, "ab");
             // Typing adds to what is there: "ab" followed by a newline and "c" gives three
             // characters and a line break, not a replacement.
             EXPECT_OK(ui.find(by::kind(NodeKind::textEditor)).type("\nc"));
             EXPECT_EQ(r.text, "ab\nc");
         }},
        {"stacks, grid, scroll, section, divider, spacer, progress",
         [](Record&) {
             return ScrollView(
                 Section("Rows", LazyVGrid({{40, 8}, {40, 8}}, {Text("a"), Text("b")}), Divider(),
                         HStack(Spacer(), ProgressView()), ZStack(Text("z"))));
         },
         [](Inspector& ui, Record&) {
             for (NodeKind k :
                  {NodeKind::scroll, NodeKind::section, NodeKind::grid, NodeKind::divider,
                   NodeKind::spacer, NodeKind::progress, NodeKind::hstack, NodeKind::zstack}) {
                 EXPECT_TRUE(ui.find(by::kind(k))) << nodeKindName(k);
             }
             // Columns 40 wide, 8 apart, each text centred in its cell.
             const Font body = Font::body();
             // A cell starts 40 + 8 = 48 after the previous one, and a centred text starts (40 -
             // width) / 2 into its cell. The difference is 48 + (width a - width b) / 2; with
             // widths of 10 and 6 it would be 50.
             EXPECT_DOUBLE_EQ(
                 ui.find("b").frame().origin.x - ui.find("a").frame().origin.x,
                 48 + (textmetrics::width("a", body) - textmetrics::width("b", body)) / 2);
         }},
        {"pull-down menu",
         [](Record& r) {
             return Menu("Actions",
                         {Button("Rename", [&r] { r.events.push_back("rename"); }), Divider(),
                          Button("Delete", [&r] { r.events.push_back("delete"); })});
         },
         [](Inspector& ui, Record& r) {
             EXPECT_FALSE(ui.find("Delete"));  // closed menus show nothing
             EXPECT_OK(ui.find("Actions").chooseFromMenu("Delete"));
             EXPECT_EQ(r.events, (std::vector<std::string>{"delete"}));
             EXPECT_FALSE(ui.find("Delete"));  // choosing closed it
         }},
        {"context menu with a destructive item",
         [](Record& r) {
             return Text("Tile").contextMenu({Button("Copy", [&r] { r.events.push_back("copy"); }),
                                              Divider(), Button("Remove", [&r] {
                                                             r.events.push_back("remove");
                                                         }).role(ButtonRole::destructive)});
         },
         [](Inspector& ui, Record& r) {
             auto items = ui.find("Tile").contextMenuItems();
             ASSERT_OK(items);
             // The divider is listed too, as a dash, so the list has three entries for two
             // buttons.
             EXPECT_EQ(*items, (std::vector<std::string>{"Copy", "—", "Remove"}));
             // Reading the items leaves the menu open, which is why "Remove" can be found here.
             // Escape then has to be taken before the menu is used again from its tile.
             EXPECT_EQ(ui.find("Remove").node().buttonRole, ButtonRole::destructive);
             EXPECT_TRUE(ui.key(KeyEquivalent::escape()));
             EXPECT_OK(ui.find("Tile").chooseFromContextMenu("Copy"));
             EXPECT_EQ(r.events, (std::vector<std::string>{"copy"}));
         }},
        {"colour picker, link and label",
         [](Record& r) {
             return VStack(ColorPicker("Tint", Binding<Color>::to(&r.color)),
                           Link("Docs", "https://example.com/docs"), Label("Wi-Fi", "wifi"));
         },
         [](Inspector& ui, Record& r) {
             EXPECT_OK(ui.find("Tint").setColor(Color::cyan()));
             EXPECT_EQ(r.color.name, "cyan");
             // Pressing the link runs the open-URL action that the loop below installs, so the
             // address ends up in the record's events.
             EXPECT_OK(ui.find("Docs").press());
             EXPECT_EQ(r.events, (std::vector<std::string>{"https://example.com/docs"}));
             EXPECT_EQ(ui.find(by::kind(NodeKind::label)).symbol(), "wifi");
         }},
        {"geometry reader is built from its size",
         [](Record&) {
             // The closure receives the size given by the frame, so a width of 120 becomes the
             // text "120", which the row then looks up.
             return GeometryReader([](Size s) { return Text(std::to_string(int(s.width))); })
                 .frame(120, 40);
         },
         [](Inspector& ui, Record&) { EXPECT_TRUE(ui.find("120")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each row keeps one row's values out of the next. It is declared before
        // the tree is shown because bindings and actions point into it.
        Record record;
        show(c.build(record));
        host->setOpenURLAction([&record](const std::string& url) {
            record.events.push_back(url);
            return true;
        });
        c.drive(ui(), record);
        // Takes the tree down while the record still exists; the record is destroyed at the end of
        // this iteration.
        host->teardown();
    }
}

TEST_F(NodeKindsTest, PresentationsShowWhileBoundAndDismiss) {
    struct SheetBody {
        Node body(Scope& s) const {
            return VStack(Text("In the sheet"), Button("Done", s.dismiss()));
        }
    };
    struct Page {
        Node body(Scope& s) const {
            // State is looked up by key and the handles are captured by value in the actions, so a
            // set made in an action is seen when the body is read again.
            auto sheet = s.state("sheet", false);
            auto popover = s.state("popover", false);
            auto alert = s.state("alert", false);
            auto name = s.state<std::string>("name", "");
            auto saved = s.state<std::string>("saved", "");
            return VStack(Button("Open sheet", [sheet] { sheet.set(true); })
                              .sheet(sheet, [] { return view(SheetBody{}); }),
                          Button("Help", [popover] { popover.set(true); })
                              .popover(popover, Edge::bottom, [] { return Text("How it works"); }),
                          Button("Save as Profile…", [alert] { alert.set(true); }),
                          Text("saved: " + *saved))
                .alert(
                    "Save Profile", alert,
                    [name, saved] {
                        // The field edits "name", and "saved" changes in the Save action alone.
                        // The page text "saved: Work" therefore shows that Save ran, not just that
                        // something was typed.
                        return std::vector<Node>{
                            TextField("Name", name),
                            Button("Save", [name, saved] { saved.set(*name); }),
                            Button("Cancel", {}).role(ButtonRole::cancel)};
                    },
                    "Save your current settings, layout, and icon to restore later.");
        }
    };
    show(view(Page{}));

    EXPECT_OK(ui().find("Open sheet").press());
    EXPECT_TRUE(ui().find("In the sheet"));
    // With the sheet open, the button behind it can still be found, but pressing it is refused as
    // blocked. The same press succeeds once the sheet is dismissed.
    auto behind = ui().find("Help").press();
    ASSERT_FALSE(behind);
    EXPECT_EQ(behind.error().code, int(InputRefusal::blocked));
    EXPECT_OK(ui().find("Done").press());
    EXPECT_FALSE(ui().find("In the sheet"));

    EXPECT_OK(ui().find("Help").press());
    EXPECT_TRUE(ui().find("How it works"));
    EXPECT_TRUE(ui().key(KeyEquivalent::escape()));
    EXPECT_FALSE(ui().find("How it works"));

    EXPECT_OK(ui().find("Save as Profile…").press());
    auto alert = ui().find(by::kind(NodeKind::alert));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.text(), "Save Profile");
    EXPECT_EQ(alert.node().detail,
              "Save your current settings, layout, and icon to restore later.");
    // The search starts from the alert, so it stays within the alert's own nodes.
    EXPECT_OK(alert.find(by::kind(NodeKind::textField)).type("Work"));
    EXPECT_TRUE(ui().key(KeyEquivalent::returnKey()));  // Return is the first button: Save
    // The Save action never touches the alert's flag; running an alert button is enough to close
    // it.
    EXPECT_FALSE(ui().find(by::kind(NodeKind::alert)));
    EXPECT_TRUE(ui().find("saved: Work"));
}

TEST_F(NodeKindsTest, ModifiersAreReadBack) {
    show(Button("Help", [] {})
             .help("How Browse Icons works")
             .accessibilityLabel("Browse actions help")
             .accessibilityValue("On")
             .testId("help")
             .buttonStyle(ButtonStyle::plain())
             .padding(Edges::horizontal, 12)
             .frame(mod::Frame{.maxWidth = 148, .alignment = Alignment::leading()})
             .background(Color::white().opacity(0.05))
             .overlay(Text("2"), Alignment::topTrailing())
             .shadow(Color::black(), 6, 0, 2)
             .opacity(0.9)
             .clipShape(Shape::capsule(true))
             .keyboardShortcut("q")
             .transition(Transition::move(Edge::bottom).combined(Transition::opacity()))
             .animation(Animation::easeOut(0.12), true)
             .attribute("prominent", true));
    auto n = ui().find(by::id("help"));
    ASSERT_TRUE(n);
    EXPECT_EQ(n.tooltip(), "How Browse Icons works");
    // The accessibility label takes precedence over the title here, while the dump below still
    // names the button "Help".
    EXPECT_EQ(n.label(), "Browse actions help");
    EXPECT_EQ(n.accessibilityValue(), "On");
    EXPECT_EQ(n.modifier<mod::Padding>()->insets.leading, 12);
    EXPECT_EQ(*n.modifier<mod::Frame>()->maxWidth, 148);
    EXPECT_EQ(n.modifier<mod::Shadow>()->radius, 6);
    EXPECT_EQ(n.modifier<mod::ClipShape>()->shape, Shape::capsule(true));
    // A shortcut given as a bare "q" reads back with the Command modifier.
    EXPECT_EQ(n.modifier<mod::KeyboardShortcut>()->shortcut.describe(), "⌘q");
    EXPECT_EQ(n.modifier<mod::TransitionMod>()->transition.describe(), "move(bottom)+opacity");
    EXPECT_EQ(n.modifier<mod::AnimationMod>()->animation, Animation::easeOut(0.12));
    EXPECT_EQ(std::get<bool>(*n.attribute("prominent")), true);
    EXPECT_EQ(n.node().typeName, "plain");
    EXPECT_TRUE(ui().find("2"));  // overlays are part of the tree
    std::string dump = ui().dump();
    // The dump is checked by fragments, so their order is left open. Horizontal padding of 12
    // appears in the second and fourth places, with 0 for the top and bottom.
    for (const char* part :
         {"Button \"Help\"", "help=\"How Browse Icons works\"", "a11yLabel=\"Browse actions help\"",
          "#help", "padding=(0,12,0,12)", "frame(maxW=148,leading)", "background=white@0.05",
          "shortcut=⌘q", "clip=capsule(continuous)", "overlay(topTrailing)"}) {
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
    }
}

TEST_F(NodeKindsTest, InputThatCannotActIsRefusedWithTheReason) {
    int presses = 0;
    int choice = 1;
    auto count = [&presses] { ++presses; };
    // The message is matched as a fragment, so a row may give just the part it cares about. The
    // root is moved out when shown, so a row can be used once.
    struct Refusal {
        const char* name;
        Node root;
        Query target;
        InputRefusal code;
        const char* message;
    };
    std::vector<Refusal> cases;
    cases.push_back({"disabled button", Button("Go", count).disabled(), by::text("Go"),
                     InputRefusal::disabled, "Button \"Go\" is disabled"});
    // Disabling the stack also disables the button inside it, although the button itself carries
    // no such modifier.
    cases.push_back({"disabled ancestor", VStack(Button("Go", count)).disabled(), by::text("Go"),
                     InputRefusal::disabled, "is disabled"});
    cases.push_back({"hidden button", VStack(Button("Go", count).hidden()), by::text("Go"),
                     InputRefusal::hidden, "Button \"Go\" is hidden"});
    cases.push_back({"a text takes no clicks", Text("Label"), by::text("Label"),
                     InputRefusal::notActionable, "does not take clicks"});
    // Finding nothing is not an error in itself; the refusal comes from pressing the empty result,
    // and its message names the query.
    cases.push_back({"no such view", Text("Label"), by::text("Missing"), InputRefusal::notFound,
                     "no view matching text \"Missing\""});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::move(c.root));
        auto r = ui().find(c.target).press();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, int(c.code));
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        host->teardown();
    }
    // Counts over all the rows above: a refused press must not run the action as well.
    EXPECT_EQ(presses, 0);

    show(Picker<int>("Style", Binding<int>::to(&choice), {{1, "One"}}));
    auto missing = ui().find("Style").pick("Three");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "no option \"Three\" in Picker \"Style\" (\"One\")");

    // A local event monitor that consumes clicks stops them before any view.
    show(Button("Go", count));
    // Returning nullopt swallows the event. The mask covers the mouse-up, so that is the half of
    // the click the monitor takes.
    auto token = appkit::Event::addLocalMonitorForEvents(
        maskOf(appkit::EventType::leftMouseUp), [](const appkit::Event&) { return std::nullopt; });
    auto consumed = ui().find("Go").press();
    // Removed before the assertion below, which would otherwise leave the test early with the
    // monitor still installed and swallowing later clicks.
    appkit::Event::removeMonitor(*token);
    ASSERT_FALSE(consumed);
    EXPECT_EQ(consumed.error().code, int(InputRefusal::consumed));
    EXPECT_EQ(presses, 0);
    // The same button now responds, so it was the monitor that stopped the earlier press.
    EXPECT_OK(ui().find("Go").press());
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace tovelin::platform::ui::test
