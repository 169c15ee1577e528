#pragma once
// The field editor: what the focused text field or editor of a window edits with, as the
// platform's shared field editor does. It keeps the insertion point and the selection (byte
// offsets on character boundaries of the bound text), and the undo and redo of the edits made
// since the field took the focus. The text itself stays in the field's binding: every edit takes
// the current text and answers the new one, so a text the program changed meanwhile is edited as
// it now stands (the selection is first brought within it).
//
// Typing replaces the selection; consecutive typing undoes as one step, as on a Mac. Motions
// move by character, by word (Option), to the line's ends (Command, Home, End) or to the text's
// ends (up and down in a field); with Shift they extend the selection from its anchor.
//
// A plain value; main thread (the host keeps one per window).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin::platform::ui {

struct TextSelection {
    std::size_t anchor = 0, caret = 0;
    std::size_t start() const { return anchor < caret ? anchor : caret; }
    std::size_t end() const { return anchor < caret ? caret : anchor; }
    bool isEmpty() const { return anchor == caret; }
    bool operator==(const TextSelection&) const = default;
};

class FieldEditor {
  public:
    enum class Motion { left, right, wordLeft, wordRight, lineStart, lineEnd, textStart, textEnd };

    explicit FieldEditor(std::string identity) : identity_(std::move(identity)) {}
    const std::string& identity() const { return identity_; }

    /// The selection within `text` (brought within it first).
    TextSelection selection(const std::string& text) const;
    void select(const std::string& text, TextSelection s);
    void selectAll(const std::string& text);
    /// The insertion point where a click at `offset` puts it.
    void placeCaret(const std::string& text, std::size_t offset);
    void move(const std::string& text, Motion motion, bool extend);
    std::string selectedText(const std::string& text) const;

    /// Each edit answers the new text, and remembers the old one for undo.
    std::string insert(const std::string& text, std::string_view characters);
    std::string deleteBackward(const std::string& text);
    std::string deleteForward(const std::string& text);
    /// The text before the last edit (none when there is nothing to undo), and redo's inverse.
    std::optional<std::string> undo(const std::string& text);
    std::optional<std::string> redo(const std::string& text);

  private:
    struct Step {
        std::string text;
        TextSelection selection;
    };
    void remember(const std::string& text, bool typing);
    std::string replaceSelection(const std::string& text, std::string_view with, bool typing);

    std::string identity_;
    TextSelection selection_;
    std::vector<Step> undo_, redo_;
    bool typing_ = false;  // the last edit was typing: more typing joins its undo step
};

}  // namespace tovelin::platform::ui
