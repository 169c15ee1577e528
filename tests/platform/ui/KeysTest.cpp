// Where keys go: the focused view and its ancestors, else the content itself; the focused field's
// typing; Tab; key commands and default actions; nothing past an open sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/appkit/Pasteboard.h"

namespace tovelin::platform::ui::test {
namespace {

using Log = std::vector<std::string>;

/// A recorder control of the hotkey sheet: it hears keys while it has the focus.
struct Recorder {
    // Not owned: the key handler keeps a copy of this pointer, so the log must outlive the shown
    // view. Copying the pointer instead of capturing this means the handler does not depend on the
    // struct still being there.
    Log* log;
    Node body(Scope&) const {
        Log* out = log;
        return Text("Record Shortcut")
            .focusable()
            .defaultFocus()
            .testId("recorder")
            .onKeyPress([out](const KeyPress& k) {
                // Every key is reported as handled, Escape included. That is why the Escape row
                // expects "recorder escape" and not "sheet exit": the exit command around the
                // recorder does not get its turn.
                out->push_back("recorder " + k.key.key);
                return KeyPressResult::handled;
            });
    }
};

/// The browse window in small: a search field, a root key handler taking arrows, the exit
/// command, a key command opening the hotkey sheet, which reads keys through its recorder.
struct Browse {
    Log* log;
    Node body(Scope& s) const {
        auto search = s.state<std::string>("search", "");
        // Shared by the field and the root key handler: the field is focused through it, and the
        // handler writes false to take the focus away.
        auto focused = s.state("focused", false);
        auto sheet = s.state("sheet", false);
        auto help = s.state("help", false);
        Log* out = log;
        return VStack(TextField("Search", search).focused(focused).testId("search"),
                      Text("search: " + *search),
                      Button("Hotkey…", [sheet] { sheet.set(true); }).keyboardShortcut("k"),
                      Button("?", [help] { help.set(true); })
                          .popover(help, Edge::top, [] { return Text("How it works"); }))
            .onKeyPress(
                {}, {KeyPhase::down, KeyPhase::repeat},
                [out, focused](const KeyPress& k) {
                    // Answering ignored lets a key travel on. Escape depends on it: were it
                    // handled here, the exit command below would not run and "panel exit" would be
                    // missing from the log.
                    if (k.key != KeyEquivalent::downArrow() && k.key != KeyEquivalent::upArrow())
                        return KeyPressResult::ignored;
                    out->push_back("panel " + k.key.key);
                    focused.set(false);  // focus leaves the search field
                    return KeyPressResult::handled;
                })
            .onExitCommand([out] { out->push_back("panel exit"); })
            .sheet(sheet, [out] {
                // This exit command writes its own entry so that a key slipping past the recorder
                // shows up: no row expects "sheet exit", and the comparison of logs would fail.
                return VStack(Text("Hotkey"), view(Recorder{out})).onExitCommand([out] {
                    out->push_back("sheet exit");
                });
            });
    }
};

class KeysTest : public ViewTest {
  protected:
    // Sends one key and flushes, so that the state it changed is rendered before the next key or
    // check. The two-arrow row relies on this: the first arrow drops the field's focus, and the
    // second is sent to the tree without it. Returns whether anything took the key.
    bool key(KeyEquivalent k, KeyModifiers m = KeyModifiers::none) {
        bool taken = ui().key(std::move(k), m);
        ui().flush();
        return taken;
    }
};

// Each row builds a fresh Browse, brings it into its starting state, sends the keys, then the
// typed characters, and compares the log, the search text and, if named, a text on screen.
TEST_F(KeysTest, KeyRoutes) {
    struct Row {
        const char* name;
        bool focusSearch;
        bool openSheet;
        // All of these must be taken by something. Keys that should go nowhere belong in typed,
        // whose result is checked through the log and the search text instead.
        std::vector<std::pair<KeyEquivalent, KeyModifiers>> keys;
        std::string typed;  // characters typed after the keys
        Log log;
        std::string search;
        // Left empty, nothing is looked for.
        std::string shows = {};  // a text on screen afterwards
        bool openHelp = false;
    };
    auto down = std::pair{KeyEquivalent::downArrow(), KeyModifiers::none};
    auto escape = std::pair{KeyEquivalent::escape(), KeyModifiers::none};
    const std::vector<Row> rows = {
        {"an arrow from the focused field reaches the panel",
         true,
         false,
         {down},
         "",
         {"panel downArrow"},
         ""},
        {"the second arrow, once focus left the field, still does",
         true,
         false,
         {down, down},
         "",
         {"panel downArrow", "panel downArrow"},
         ""},
        {"letters go to the focused field", true, false, {}, "ab", {}, "ab"},
        {"with nothing focused letters type nowhere", false, false, {}, "ab", {}, ""},
        {"Escape with nothing focused is the exit command",
         false,
         false,
         {escape},
         "",
         {"panel exit"},
         ""},
        {"Escape from the focused field is the exit command too",
         true,
         false,
         {escape},
         "",
         {"panel exit"},
         ""},
        {"the key command opens the sheet",
         false,
         false,
         {{KeyEquivalent::character("k"), KeyModifiers::command}},
         "",
         {},
         "",
         "Hotkey"},
        {"with the sheet open, letters reach its recorder and not the field behind",
         true,
         true,
         {},
         "zz",
         {"recorder z", "recorder z"},
         ""},
        {"with the sheet open, arrows reach its recorder, not the panel",
         true,
         true,
         {down},
         "",
         {"recorder downArrow"},
         ""},
        {"with the sheet open, Escape is the sheet's",
         false,
         true,
         {escape},
         "",
         {"recorder escape"},
         ""},
        {"Escape closes the open popover before the exit command",
         false,
         false,
         {escape},
         "",
         {},
         "",
         "?",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the view is shown and inside the loop: the handlers write through its
        // address, so the view has to be torn down before the iteration ends.
        Log log;
        show(view(Browse{&log}));
        // The field gets its focus before the sheet opens, so the rows with both flags start from
        // a field that was focused when the sheet came over it.
        if (row.focusSearch)
            ASSERT_OK(ui().find(by::id("search")).focus());
        if (row.openSheet) {
            ASSERT_OK(ui().find("Hotkey…").press());
            ui().flush();
            ASSERT_TRUE(ui().find(by::id("recorder")).isFocused());  // it asked for the focus
        }
        if (row.openHelp) {
            ASSERT_OK(ui().find("?").press());
            ui().flush();
            ASSERT_TRUE(ui().find("How it works"));
        }
        for (auto& [k, m] : row.keys)
            EXPECT_TRUE(key(k, m));
        // The popover must be gone, while the row's empty log shows that the same Escape did not
        // go on to the panel's exit command.
        if (row.openHelp) {
            EXPECT_FALSE(ui().find("How it works"));
        }
        ui().typeKeys(row.typed);
        // Order and number count as well as content: two arrows must give two entries, and a key
        // heard by both panel and recorder would leave one entry too many.
        EXPECT_EQ(log, row.log);
        // The label repeats the bound state, so this reads what the field wrote and not just what
        // it displays. Typing "ab" without focus must leave it at "search: ".
        EXPECT_TRUE(ui().find("search: " + row.search));
        if (!row.shows.empty()) {
            EXPECT_TRUE(ui().find(row.shows));
        }
        // Takes the view down while the log is still alive. GoogleTest calls TearDown once more
        // after the test body, so it has to bear being run twice.
        TearDown();
    }
}

TEST_F(KeysTest, TheStandardEditingKeysWorkInAField) {
    using M = KeyModifiers;
    // One step of input: either characters or a key with its modifiers. If typed is not empty the
    // loop below types it and ignores the key.
    struct Key {
        KeyEquivalent key;
        M modifiers = M::none;
        std::string typed = {};  // characters typed after the key, if any
    };
    // The first makes a step from a character key, the second a step that types text. The empty
    // character in the second is a filler that is not sent.
    auto k = [](const char* c, M m = M::none) { return Key{KeyEquivalent::character(c), m}; };
    auto type = [](std::string t) { return Key{KeyEquivalent::character(""), M::none, t}; };
    const Key left{KeyEquivalent::leftArrow()}, shiftLeft{KeyEquivalent::leftArrow(), M::shift},
        optionLeft{KeyEquivalent::leftArrow(), M::option},
        commandLeft{KeyEquivalent::leftArrow(), M::command}, backspace{KeyEquivalent::deleteKey()},
        optionBackspace{KeyEquivalent::deleteKey(), M::option};
    struct Row {
        const char* name;
        std::vector<Key> keys;
        std::string text;
        // What the pasteboard must hold at the end. The default is the text put there before each
        // row, so rows that do not copy or cut also check that it was left alone.
        std::string pasteboard = "kept";
    };
    // All rows start from "Profile 1" with the insertion point after the last character. Two left
    // arrows therefore stop before the space, giving "Profilex 1"; one Option-Left stops before
    // the "1", giving "Profile #1"; and two Option-Deletes remove "1" and then "Profile ".
    const std::vector<Row> rows = {
        {"typing goes after the text", {type("2")}, "Profile 12"},
        {"Command-A selects it all: typing replaces it",
         {k("a", M::command), type("Work")},
         "Work"},
        {"an arrow moves the insertion point", {left, left, type("x")}, "Profilex 1"},
        {"Shift extends the selection, Delete removes it",
         {shiftLeft, shiftLeft, backspace},
         "Profile"},
        {"Option moves by word", {optionLeft, type("#")}, "Profile #1"},
        {"Option-Delete deletes a word", {optionBackspace, optionBackspace}, ""},
        {"Command-Left goes to the start", {commandLeft, type("My ")}, "My Profile 1"},
        {"Command-C copies the selection", {shiftLeft, k("c", M::command)}, "Profile 1", "1"},
        {"Command-X cuts it, Command-V pastes it back",
         {k("a", M::command), k("x", M::command), type("A "), k("v", M::command)},
         "A Profile 1",
         "Profile 1"},
        {"Command-Z undoes the typing as one step", {type("abc"), k("z", M::command)}, "Profile 1"},
        {"Shift-Command-Z redoes it",
         {type("abc"), k("z", M::command), k("z", M::command | M::shift)},
         "Profile 1abc"},
        {"a command the field does not know reaches the key commands",
         {k("s", M::command)},
         "Profile 1 saved"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The field's binding and the Save action refer to this local, which is why the row ends
        // with a teardown before it goes out of scope.
        std::string name = "Profile 1";
        // The general pasteboard is shared, so a copy made by one row would still be there in the
        // next without this reset.
        appkit::Pasteboard::general()->clearContents();
        appkit::Pasteboard::general()->setString("kept");
        show(VStack(TextField("Name", Binding<std::string>::to(&name)).testId("name"),
                    Button("Save", [&name] { name += " saved"; }).keyboardShortcut("s")));
        ASSERT_OK(ui().find(by::id("name")).focus());
        for (const Key& key : row.keys) {
            // The whole string goes through one typeKeys call. The undo rows count on this being a
            // single step: one Command-Z takes away all of "abc".
            if (!key.typed.empty()) {
                ui().typeKeys(key.typed);
                ui().flush();
            } else {
                // The loop variable hides the fixture's method of the same name, hence this->. The
                // key's name is printed if nothing took it.
                EXPECT_TRUE(this->key(key.key, key.modifiers)) << key.key.key;
            }
        }
        EXPECT_EQ(name, row.text);
        EXPECT_EQ(appkit::Pasteboard::general()->string(), row.pasteboard);
        TearDown();
    }
}

TEST_F(KeysTest, AnAlertsFieldTakesTheFocusWithItsTextSelected) {
    // The profile-name alert: opened, it takes typing at once, and what is typed replaces the
    // offered name.
    struct Profiles {
        std::string* saved;
        // Both states belong to the page and not to the alert. The Save action dereferences name
        // when it is pressed and copies the result to the caller's string.
        Node body(Scope& s) const {
            auto shown = s.state("shown", false);
            auto name = s.state<std::string>("name", "Profile 1");
            std::string* out = saved;
            return VStack(Button("Save Profile…", [shown] { shown.set(true); }))
                .alert(
                    "Save Profile", shown,
                    [name, out] {
                        return std::vector<Node>{TextField("Name", name),
                                                 Button("Save", [name, out] { *out = *name; })};
                    },
                    "Save your current settings.");
        }
    };
    std::string saved;
    show(view(Profiles{&saved}));
    ASSERT_OK(ui().find("Save Profile…").press());
    ui().flush();
    // Nothing is focused or selected by the test itself. If the offered name were not selected,
    // the typed text would join "Profile 1" instead of replacing it, and the saved value would
    // differ from "Work".
    ui().typeKeys("Work");
    EXPECT_TRUE(key(KeyEquivalent::returnKey()));  // the alert's default button
    EXPECT_EQ(saved, "Work");
}

TEST_F(KeysTest, AFieldBehindASheetKeepsItsFocusButHearsNothingUntilTheSheetCloses) {
    Log log;
    show(view(Browse{&log}));
    auto search = ui().find(by::id("search"));
    ASSERT_OK(search.focus());
    ASSERT_OK(ui().find("Hotkey…").press());
    ui().flush();
    // Focus is asked for at two levels here. The field still counts as focused within its own
    // window, while the host's focused identity, the one keys go to, is the recorder in the sheet.
    EXPECT_TRUE(search.isFocused());  // of its window
    EXPECT_EQ(ui().host().focusedIdentity(), ui().find(by::id("recorder")).identity());
    EXPECT_FALSE(search.type("q"));  // the inspector is refused as the keyboard is
    EXPECT_TRUE(key(KeyEquivalent::escape()));
    EXPECT_EQ(log, (Log{"recorder escape"}));
}

// Of the six views, three can take the focus: "a", "chip" and "editor". The plain text, the
// disabled field and the hidden field stand between them to be stepped over.
TEST_F(KeysTest, TabAndShiftTabMoveThroughTheFocusableViewsOfTheScope) {
    auto a = std::string(), b = std::string(), c = std::string();
    show(VStack(TextField("A", Binding<std::string>::to(&a)).testId("a"), Text("not focusable"),
                TextField("B", Binding<std::string>::to(&b)).testId("b").disabled(),
                Text("chip").focusable().testId("chip"),
                TextField("C", Binding<std::string>::to(&c)).testId("c").hidden(),
                TextEditor(Binding<std::string>::to(&c)).testId("editor")));
    // Turns the focused identity into a test id. "?" means that the focus landed on a view outside
    // the list, such as the disabled field, and "none" that nothing has it; either would break the
    // expected sequence.
    auto focused = [&] {
        auto id = ui().host().focusedIdentity();
        for (const char* name : {"a", "chip", "editor"}) {
            if (id == ui().find(by::id(name)).identity())
                return std::string(name);
        }
        return std::string(id ? "?" : "none");
    };
    std::vector<std::string> seen;
    auto press = [&](KeyModifiers m) {
        EXPECT_TRUE(key(KeyEquivalent::tab(), m));
        seen.push_back(focused());
    };
    // Starts with nothing focused, so the first Tab enters at "a", and the next two reach the chip
    // and the editor.
    for (int i = 0; i < 3; ++i)
        press(KeyModifiers::none);
    press(KeyModifiers::none);  // a text editor takes Tab as text
    for (int i = 0; i < 3; ++i)
        press(KeyModifiers::shift);  // Shift-Tab leaves it, and wraps at the start
    EXPECT_EQ(seen,
              (std::vector<std::string>{"a", "chip", "editor", "editor", "chip", "a", "editor"}));
    // One Tab character: the fourth press was typed into the editor, and the Shift-Tab that left
    // it added nothing.
    EXPECT_EQ(c, "\t");
}

TEST_F(KeysTest, KeyCommandsFollowTheTreeAsItChanges) {
    Log log;
    // Four buttons, three with key commands: one that is absent until More is pressed, one hidden
    // and one disabled.
    struct Page {
        Log* log;
        Node body(Scope& s) const {
            auto more = s.state("more", false);
            Log* out = log;
            return VStack(
                Button("More", [more] { more.set(true); }),
                when(*more,
                     Button("Save", [out] { out->push_back("save"); }).keyboardShortcut("s")),
                Button("Hidden", [out] { out->push_back("hidden"); })
                    .keyboardShortcut("h")
                    .hidden(),
                Button("Off", [out] { out->push_back("off"); }).keyboardShortcut("o").disabled());
        }
    };
    show(view(Page{&log}));
    // The Save button is not in the tree yet, so its key command must go untaken.
    EXPECT_FALSE(key(KeyEquivalent::character("s"), KeyModifiers::command));
    ASSERT_OK(ui().find("More").press());
    // The state change has to be rendered before the Save button, and its key command with it,
    // exists.
    ui().flush();
    EXPECT_TRUE(key(KeyEquivalent::character("s"), KeyModifiers::command));
    EXPECT_FALSE(key(KeyEquivalent::character("h"), KeyModifiers::command));
    EXPECT_FALSE(key(KeyEquivalent::character("o"), KeyModifiers::command));
    // Checks the actions as well as the answers: neither the refused keys nor the early Command-S
    // may have run anything.
    EXPECT_EQ(log, (Log{"save"}));
}

}  // namespace
}  // namespace tovelin::platform::ui::test
