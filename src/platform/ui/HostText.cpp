// Text editing: the focused text input's field editor (FieldEditor.h) and the standard editing
// keys — typing, Delete and forward delete, the arrows (with Shift, Option, Command), Command-A,
// -C, -X, -V, -Z and Shift-Command-Z — as every field of the platform has them.
#include "platform/appkit/Pasteboard.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Host.h"
#include "platform/ui/HostInternal.h"

namespace tovelin::platform::ui {

using namespace detail;

namespace {
// These keys are told apart by the event's key code, while the other keys below are matched by the
// name in press.key.
constexpr int kForwardDeleteKeyCode = 117;
constexpr int kHomeKeyCode = 115;
constexpr int kEndKeyCode = 119;
}  // namespace

// Gives nothing unless the identity is a text input that has the focus. Offsets count bytes of the
// bound text. Until the field has its editor the caret is reported at the end, where editorFor
// will put it: "abc" gives 3 to 3.
std::optional<TextSelection> Host::fieldSelection(const std::string& identity) const {
    const Node* f = node(identity);
    if (!f || !isTextInput(*f) || focusedIdentity() != identity)
        return std::nullopt;
    std::string text = f->stringBinding.get();
    if (editor_ && editor_->identity() == identity)
        return editor_->selection(text);
    return TextSelection{text.size(), text.size()};
}

// There is one editor at a time, owned by editor_. Asking for another field replaces it, which
// drops what the former one held and leaves earlier references to it dangling. A new editor starts
// with its caret after the last byte.
FieldEditor& Host::editorFor(const Node& field) {
    if (!editor_ || editor_->identity() != field.identity) {
        editor_.emplace(field.identity);
        std::string text = field.stringBinding.get();
        editor_->placeCaret(text, text.size());
    }
    return *editor_;
}

void Host::placeCaretAt(const Node& field, Point p) {
    std::string text = field.stringBinding.get();
    FieldEditor& editor = editorFor(field);
    // A multi-line editor is not measured here: the point is ignored and the caret goes to the
    // end.
    if (field.kind == NodeKind::textEditor) {
        editor.placeCaret(text, text.size());
        return;
    }
    // The character boundary nearest the point, as the field draws its text from the left.
    bool plain = field.resolved.style("textField") == "plain";
    // A plain field draws its text at the edge of its content, the others 4 points further in.
    double x = field.contentRect.minX() + (plain ? 0 : 4);
    const Font font = field.resolved.font();
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte "é" is measured and
        // stepped over as one and the caret can't land inside it.
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
            ++j;
        double w = FontMetrics::width(std::string_view(text).substr(i, j - i), font);
        // The middle of the character decides. With x = 4 and a first character 8 wide the middle
        // is 8: a click at 7 leaves the caret before it, while a click at 9 goes on and puts it
        // after.
        if (p.x < x + w / 2)
            break;
        x += w;
        at = i = j;
    }
    editor.placeCaret(text, at);
}

// The common path of the key edits and paste: the current text is read from the binding, handed to
// `edit` with the field's editor, and written back if it came out different. An edit that just
// moves the caret returns its text unchanged and so sets nothing. The lambda holds `editor` and
// `edit` by reference, so it has to run before this function returns.
void Host::editText(const Node& field, const appkit::Event& event,
                    const std::function<std::string(FieldEditor&, const std::string&)>& edit) {
    Binding<std::string> b = field.stringBinding;
    FieldEditor& editor = editorFor(field);
    runAction(event, [b, &editor, &edit] {
        std::string before = b.get();
        std::string after = edit(editor, before);
        if (after != before)
            b.set(after);
    });
    invalidateAround(field.identity);  // the insertion point moved
}

// False means there was no enabled, focused text input or no string to paste. HostingView also
// calls this for the "paste:" action, with no key press behind it, so a Command-V event is made up
// for editText.
bool Host::paste() {
    auto focused = focusedIdentity();
    const Node* f = focused ? node(*focused) : nullptr;
    if (!f || !isTextInput(*f) || !f->resolved.isEnabled)
        return false;
    auto text = appkit::Pasteboard::general()->string();
    if (!text)
        return false;
    std::string chars = *text;
    editText(*f,
             appkit::Event::key(appkit::EventType::keyDown, appkit::keycode::v, "v",
                                appkit::ModifierFlags::command),
             [chars](FieldEditor& e, const std::string& t) { return e.insert(t, chars); });
    return true;
}

// Handles keys pressed with Command. True means the key is used up, even when it changed nothing,
// such as a copy with no selection or an undo with nothing to undo.
bool Host::editingCommand(const Node& f, const KeyPress& press, const appkit::Event& ev) {
    using Motion = FieldEditor::Motion;
    KeyModifiers mods = deviceIndependent(press.modifiers);
    bool shift = has(mods, KeyModifiers::shift);
    const std::string& key = press.key.key;
    FieldEditor& editor = editorFor(f);
    // Returning `t` as it came keeps the binding untouched. With Shift the move extends the
    // selection.
    auto moveTo = [&](Motion m) {
        editText(f, ev, [m, shift](FieldEditor& e, const std::string& t) {
            e.move(t, m, shift);
            return t;
        });
        return true;
    };
    if (key == "a") {
        editText(f, ev, [](FieldEditor& e, const std::string& t) {
            e.selectAll(t);
            return t;
        });
        return true;
    }
    if (key == "c" || key == "x") {
        // This check comes before clearContents, so Command-C with nothing selected keeps what the
        // pasteboard already holds.
        std::string selected = editor.selectedText(f.stringBinding.get());
        if (selected.empty())
            return true;
        appkit::Pasteboard::general()->clearContents();
        appkit::Pasteboard::general()->setString(selected);
        // Cutting inserts an empty string over the selection, after the text has reached the
        // pasteboard.
        if (key == "x")
            editText(f, ev, [](FieldEditor& e, const std::string& t) { return e.insert(t, {}); });
        return true;
    }
    // The result is dropped: Command-V counts as handled even when there is no text to paste.
    if (key == "v") {
        (void)paste();
        return true;
    }
    if (key == "z") {
        // When there is no step to take, value_or gives back the current text and the binding is
        // not written.
        editText(f, ev, [shift](FieldEditor& e, const std::string& t) {
            return (shift ? e.redo(t) : e.undo(t)).value_or(t);
        });
        return true;
    }
    if (key == "leftArrow")
        return moveTo(Motion::lineStart);
    if (key == "rightArrow")
        return moveTo(Motion::lineEnd);
    if (key == "upArrow")
        return moveTo(Motion::textStart);
    if (key == "downArrow")
        return moveTo(Motion::textEnd);
    // Selects from the caret back to the start of the line, then deletes that selection.
    if (key == "delete") {
        editText(f, ev, [](FieldEditor& e, const std::string& t) {
            e.move(t, Motion::lineStart, true);
            return e.deleteBackward(t);
        });
        return true;
    }
    return false;  // the window's key commands have it
}

// The order of the tests matters: Control is refused first, Command goes to editingCommand, and
// then come submit, deletion, caret moves and typed text. False leaves the key to the caller.
bool Host::typeIntoFocused(const Node& f, const KeyPress& press, const appkit::Event& ev,
                           const std::vector<const Node*>& chain) {
    using Motion = FieldEditor::Motion;
    if (has(press.modifiers, KeyModifiers::control))
        return false;
    if (has(press.modifiers, KeyModifiers::command))
        return editingCommand(f, press, ev);
    const std::string& key = press.key.key;
    bool editor = f.kind == NodeKind::textEditor;
    bool shift = has(press.modifiers, KeyModifiers::shift);
    bool option = has(press.modifiers, KeyModifiers::option);
    if (key == "return" && !editor) {
        // Return submits a field (to its nearest submit action); without one it goes on to the
        // default button.
        for (const Node* n : chain) {
            // The first action found in the order of `chain` wins. An OnSubmit without an action
            // is passed over.
            if (auto* submit = n->modifier<mod::OnSubmit>(); submit && submit->action) {
                runAction(ev, submit->action);
                return true;
            }
        }
        return false;
    }
    if (key == "delete" || ev.keyCode == kForwardDeleteKeyCode) {
        bool forward = key != "delete";
        // With Option the selection is first stretched by a word in the direction of the deletion,
        // and the delete then removes it.
        editText(f, ev, [forward, option](FieldEditor& e, const std::string& t) {
            if (option)
                e.move(t, forward ? Motion::wordRight : Motion::wordLeft, true);
            return forward ? e.deleteForward(t) : e.deleteBackward(t);
        });
        return true;
    }
    // Up and down go to the ends of the text in a single-line field and to the ends of the line in
    // a text editor. Home and End go to the ends of the text in both.
    std::optional<Motion> motion;
    if (key == "leftArrow")
        motion = option ? Motion::wordLeft : Motion::left;
    else if (key == "rightArrow")
        motion = option ? Motion::wordRight : Motion::right;
    else if (key == "upArrow" || ev.keyCode == kHomeKeyCode)
        motion = editor && key == "upArrow" ? Motion::lineStart : Motion::textStart;
    else if (key == "downArrow" || ev.keyCode == kEndKeyCode)
        motion = editor && key == "downArrow" ? Motion::lineEnd : Motion::textEnd;
    if (motion) {
        editText(f, ev, [m = *motion, shift](FieldEditor& e, const std::string& t) {
            e.move(t, m, shift);
            return t;
        });
        return true;
    }
    bool plainTab = key == "tab" && deviceIndependent(press.modifiers) == KeyModifiers::none;
    std::string typed;
    // Return gets this far just in a text editor, since the single-line case has returned above.
    // Tab is text there too, but only without modifiers.
    if (key == "return" || (plainTab && editor)) {
        typed = key == "return" ? "\n" : "\t";
    } else if (key != "escape" && key != "tab" && !press.characters.empty() &&
               static_cast<unsigned char>(press.characters[0]) >= 0x20 &&
               !(press.characters.size() == 3 &&
                 static_cast<unsigned char>(press.characters[0]) == 0xEF &&
                 static_cast<unsigned char>(press.characters[1]) >= 0x9C)) {
        typed = press.characters;  // (function keys report private-use characters)
    }
    if (typed.empty())
        return false;
    editText(f, ev, [typed](FieldEditor& e, const std::string& t) { return e.insert(t, typed); });
    return true;
}

}  // namespace tovelin::platform::ui
