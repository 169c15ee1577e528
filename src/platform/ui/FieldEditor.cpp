/*
 * Edits a text held elsewhere: each operation takes the current text, brings the stored selection
 * within it, and edits answer a new string that the caller must store. Insertions and deletions
 * meet in replaceSelection, which first has `remember` save the old text and selection for undo.
 * The `typing_` flag links consecutive insertions into one undo step, and a selection change,
 * deletion, undo or redo ends that run. Undo and redo move steps between two stacks, and a new
 * edit empties the redo stack.
 */
#include "platform/ui/FieldEditor.h"

#include <algorithm>
#include <cctype>

namespace tovelin::platform::ui {

namespace {

// Every step holds a whole copy of the text, so this bounds memory; the 101st step pushes out the
// oldest.
constexpr std::size_t kUndoLimit = 100;

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9), A9 & C0 is 80, so it is one; C3
// & C0 is C0, so it starts a character.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// The offset brought within the text, onto the start of the character it falls in.
std::size_t onBoundary(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    // For "é", offset 1 falls back to 0. The end of the text is a boundary already and is not
    // read.
    while (offset > 0 && offset < text.size() && isContinuation(text[offset]))
        --offset;
    return offset;
}

// Steps by code point: in "aé" (three bytes) offset 3 goes to 1, passing the continuation byte at
// 2.
std::size_t previousCharacter(const std::string& text, std::size_t at) {
    if (at == 0)
        return 0;
    --at;
    while (at > 0 && isContinuation(text[at]))
        --at;
    return at;
}

std::size_t nextCharacter(const std::string& text, std::size_t at) {
    if (at >= text.size())
        return text.size();
    ++at;
    while (at < text.size() && isContinuation(text[at]))
        ++at;
    return at;
}

// Bytes from 0x80 up count as word bytes, so a word motion cannot stop inside a multi-byte
// character. The cast matters because `isalnum` is undefined for negative values.
bool isWordByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

// Skips separators, then the word before them: in "one two", 7 goes to 4, and 4 goes to 0.
std::size_t wordLeft(const std::string& text, std::size_t at) {
    while (at > 0 && !isWordByte(text[at - 1]))
        --at;
    while (at > 0 && isWordByte(text[at - 1]))
        --at;
    return at;
}

// Mirror of wordLeft, stopping at a word's end: in "one two", 0 goes to 3, and 3 goes to 7.
std::size_t wordRight(const std::string& text, std::size_t at) {
    while (at < text.size() && !isWordByte(text[at]))
        ++at;
    while (at < text.size() && isWordByte(text[at]))
        ++at;
    return at;
}

// Searches from the byte before the caret, so a caret just after a newline stays put; in "ab\ncd",
// both 4 and 3 give 3. At 0 the search is skipped, as `at - 1` would wrap round.
std::size_t lineStart(const std::string& text, std::size_t at) {
    std::size_t nl = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    return nl == std::string::npos ? 0 : nl + 1;
}

std::size_t lineEnd(const std::string& text, std::size_t at) {
    std::size_t nl = text.find('\n', at);
    return nl == std::string::npos ? text.size() : nl;
}

}  // namespace

TextSelection FieldEditor::selection(const std::string& text) const {
    return {onBoundary(text, selection_.anchor), onBoundary(text, selection_.caret)};
}

// Ends the typing run, so text typed after a click or motion gets an undo step of its own.
void FieldEditor::select(const std::string& text, TextSelection s) {
    selection_ = {onBoundary(text, s.anchor), onBoundary(text, s.caret)};
    typing_ = false;
}

void FieldEditor::selectAll(const std::string& text) {
    select(text, {0, text.size()});
}

void FieldEditor::placeCaret(const std::string& text, std::size_t offset) {
    select(text, {offset, offset});
}

void FieldEditor::move(const std::string& text, Motion motion, bool extend) {
    TextSelection s = selection(text);
    std::size_t to = s.caret;
    switch (motion) {
        case Motion::left:
            // A selection collapses to its start; with Shift the caret moves on.
            to = !extend && !s.isEmpty() ? s.start() : previousCharacter(text, s.caret);
            break;
        case Motion::right:
            // Without Shift a selection collapses to its end and the caret goes no further; the
            // word and line motions below start from the caret even when there is a selection.
            to = !extend && !s.isEmpty() ? s.end() : nextCharacter(text, s.caret);
            break;
        case Motion::wordLeft:
            to = wordLeft(text, s.caret);
            break;
        case Motion::wordRight:
            to = wordRight(text, s.caret);
            break;
        case Motion::lineStart:
            to = lineStart(text, s.caret);
            break;
        case Motion::lineEnd:
            to = lineEnd(text, s.caret);
            break;
        case Motion::textStart:
            to = 0;
            break;
        case Motion::textEnd:
            to = text.size();
            break;
    }
    select(text, {extend ? s.anchor : to, to});
}

std::string FieldEditor::selectedText(const std::string& text) const {
    TextSelection s = selection(text);
    return text.substr(s.start(), s.end() - s.start());
}

// Call it before `selection_` changes: the step stores the selection that belongs to the old text.
void FieldEditor::remember(const std::string& text, bool typing) {
    redo_.clear();
    if (typing && typing_ && !undo_.empty())
        return;  // joins the typing it follows
    undo_.push_back({text, selection(text)});
    if (undo_.size() > kUndoLimit)
        undo_.erase(undo_.begin());
}

// Replacing bytes 1 to 3 of "hello" with "X" gives "hXlo" and puts the caret at 2, just after the
// insertion.
std::string FieldEditor::replaceSelection(const std::string& text, std::string_view with,
                                          bool typing) {
    remember(text, typing);
    TextSelection s = selection(text);
    std::string out = text.substr(0, s.start());
    out += with;
    std::size_t caret = out.size();
    out += text.substr(s.end());
    selection_ = {caret, caret};
    // Set only now, since `remember` above had to see whether the previous edit was typing.
    typing_ = typing;
    return out;
}

std::string FieldEditor::insert(const std::string& text, std::string_view characters) {
    return replaceSelection(text, characters, true);
}

std::string FieldEditor::deleteBackward(const std::string& text) {
    TextSelection s = selection(text);
    if (s.isEmpty()) {
        if (s.caret == 0)
            return text;
        // Selects the character before the caret so replaceSelection removes it. The undo step
        // records this widened selection, so undo brings the character back selected.
        selection_ = {previousCharacter(text, s.caret), s.caret};
    }
    return replaceSelection(text, {}, false);
}

std::string FieldEditor::deleteForward(const std::string& text) {
    TextSelection s = selection(text);
    if (s.isEmpty()) {
        if (s.caret >= text.size())
            return text;
        selection_ = {s.caret, nextCharacter(text, s.caret)};
    }
    return replaceSelection(text, {}, false);
}

std::optional<std::string> FieldEditor::undo(const std::string& text) {
    if (undo_.empty())
        return std::nullopt;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    // Saves the present text with its selection before `selection_` is overwritten, so redo can
    // restore both.
    redo_.push_back({text, selection(text)});
    selection_ = step.selection;
    typing_ = false;
    return step.text;
}

std::optional<std::string> FieldEditor::redo(const std::string& text) {
    if (redo_.empty())
        return std::nullopt;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    // No limit check is needed: undo and redo move one step between the stacks, so their total
    // does not grow.
    undo_.push_back({text, selection(text)});
    selection_ = step.selection;
    typing_ = false;
    return step.text;
}

}  // namespace tovelin::platform::ui
