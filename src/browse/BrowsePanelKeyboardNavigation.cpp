/*
 * Turns one key press into calls on the context's callbacks and says whether the press was
 * consumed. The search field's focus picks between two sets of rules. Nothing is stored here: a
 * new selection goes out through `setSelectedAppIndex`, and the index read is the one the context
 * was built with.
 */
#include "browse/BrowsePanelKeyboardNavigation.h"

#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

using platform::ui::KeyEquivalent;
using platform::ui::KeyPressResult;

// Compares the key alone, nothing else the press carries.
bool is(const platform::ui::KeyPress& press, const KeyEquivalent& key) {
    return press.key.key == key.key;
}

/// The first character of what the key produced is a letter or a number.
bool opensSearch(const platform::ui::KeyPress& press) {
    std::string text = press.characters;
    if (text.empty() && press.key.key.size() == 1)  // a named key (tab, escape) produces nothing
        text = press.key.key;
    const std::u32string scalars = platform::unicodeScalars(text);
    return !scalars.empty() && platform::isLetterOrNumber(scalars.front());
}

}  // namespace

KeyPressResult BrowsePanelKeyboardNavigationContext::handle(
    const platform::ui::KeyPress& press) const {
    // Signed on purpose: `n - 1` and `i - 1` may reach -1, which an unsigned count would wrap to a
    // huge index.
    const int n = static_cast<int>(filteredApps.size());
    const bool down = is(press, KeyEquivalent::downArrow());
    const bool up = is(press, KeyEquivalent::upArrow());
    const bool right = is(press, KeyEquivalent::rightArrow());
    const bool left = is(press, KeyEquivalent::leftArrow());
    const bool enter = is(press, KeyEquivalent::returnKey());

    if (isSearchFieldFocused) {
        if (down || up) {
            setSearchFieldFocused(false);
            // Leaving the field enters the list at the near end: with 5 icons, down selects 0 and
            // up selects 4.
            setSelectedAppIndex(n == 0 ? std::nullopt : std::optional<int>(down ? 0 : n - 1));
            return KeyPressResult::handled;
        }
        if (enter && n > 0) {
            activate(filteredApps.front());
            return KeyPressResult::handled;
        }
        return KeyPressResult::ignored;
    }

    if (down || right || up || left) {
        const bool forward = down || right;
        if (n == 0) {
            setSelectedAppIndex(std::nullopt);
        } else if (!selectedAppIndex) {
            setSelectedAppIndex(forward ? 0 : n - 1);
        } else {
            const int i = *selectedAppIndex;
            const int next = forward ? i + 1 : i - 1;
            // A step off either end keeps the index: with 5 icons, forward from 4 gives 5, which
            // is out of range, so 4 stays.
            setSelectedAppIndex(next >= 0 && next < n ? next : i);
        }
        return KeyPressResult::handled;
    }
    if (enter) {
        if (n == 0)
            return KeyPressResult::ignored;
        // The index may date from a longer list. With 3 icons and index 5, the first icon is
        // clicked instead of reading past the span.
        if (selectedAppIndex && *selectedAppIndex < n) {
            activate(filteredApps[static_cast<std::size_t>(*selectedAppIndex)]);
            setSelectedAppIndex(std::nullopt);
        } else {
            activate(filteredApps.front());
        }
        return KeyPressResult::handled;
    }
    if (opensSearch(press))
        showSearchAndFocus();
    return KeyPressResult::ignored;
}

}  // namespace tovelin
