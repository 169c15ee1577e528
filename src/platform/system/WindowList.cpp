/*
 * Builds the window list from the current desktop's records, either as property-list dictionaries
 * or as plain entries. Both list calls check the desktop's fault setting before reading windows,
 * and share pickedWindows for the options. The entry call skips dictionaries except for windows
 * with overridden keys, which go through dictionaryOf and windowListEntry. The two paths have to
 * agree, so a change to a value in dictionaryOf needs the same change where entries are filled
 * directly.
 */
#include "platform/system/WindowList.h"

#include <algorithm>

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::system {

namespace {

PropertyList dictionaryOf(const desktop::WindowInfo& w,
                          const std::map<std::string, std::optional<PropertyList>>& overrides) {
    // Built in key order, each key at the end: no searching while a long list is made.
    PropertyList::Dictionary d;
    // The order of the add calls matters: the end hint saves a search only while each key sorts
    // after those already there, as Name before Number and OwnerName before OwnerPID. A new key
    // belongs at its sorted place.
    auto add = [&d](const char* key, PropertyList value) {
        d.emplace_hint(d.end(), key, std::move(value));
    };
    add(WindowKey::alpha, PropertyList(w.alpha));
    PropertyList::Dictionary bounds;
    bounds.emplace_hint(bounds.end(), "Height", PropertyList(w.bounds.height()));
    bounds.emplace_hint(bounds.end(), "Width", PropertyList(w.bounds.width()));
    bounds.emplace_hint(bounds.end(), "X", PropertyList(w.bounds.minX()));
    bounds.emplace_hint(bounds.end(), "Y", PropertyList(w.bounds.minY()));
    add(WindowKey::bounds, PropertyList(std::move(bounds)));
    // A window that is off screen lacks this key instead of holding false, and one with an empty
    // name lacks the name key below.
    if (w.onScreen)
        add(WindowKey::isOnscreen, PropertyList(true));
    add(WindowKey::layer, PropertyList(static_cast<std::int64_t>(w.layer)));
    if (!w.name.empty())
        add(WindowKey::name, PropertyList(w.name));
    add(WindowKey::number, PropertyList(static_cast<std::int64_t>(w.number)));
    add(WindowKey::ownerName, PropertyList(w.ownerName));
    add(WindowKey::ownerPID, PropertyList(static_cast<std::int64_t>(w.ownerPid)));
    add(WindowKey::sharingState, PropertyList(std::int64_t{1}));
    add(WindowKey::storeType, PropertyList(std::int64_t{1}));
    // Overrides come last so that they win over the window's own values: a value replaces or adds
    // its key, an empty optional removes it. A plain emplace would leave an existing key
    // unchanged.
    for (const auto& [key, value] : overrides) {
        if (value) {
            d.insert_or_assign(key, *value);
        } else {
            d.erase(key);
        }
    }
    return PropertyList(std::move(d));
}

/// The windows the options pick, front to back.
std::vector<desktop::WindowInfo> pickedWindows(const desktop::Desktop& d, std::uint32_t options,
                                               std::uint32_t relativeToWindow) {
    bool relative = (options & (WindowListOption::onScreenAboveWindow |
                                WindowListOption::onScreenBelowWindow)) != 0;
    // Above and below imply on-screen windows even without that bit. includingWindow alone does
    // not, so it can pick a window that is off screen.
    bool onScreenOnly = (options & WindowListOption::onScreenOnly) != 0 || relative;
    auto windows =
        d.windowList(onScreenOnly, (options & WindowListOption::excludeDesktopElements) != 0);
    if (relative || (options & WindowListOption::includingWindow)) {
        auto at = std::find_if(windows.begin(), windows.end(), [&](const desktop::WindowInfo& w) {
            return w.number == relativeToWindow;
        });
        // With windows 7, 8, 9 front to back and relativeToWindow 8, above gives 7, below gives 9,
        // and all three bits give 7, 8, 9. Inserting in the order above, itself, below keeps the
        // result front to back. A number that is not in the list leaves it empty.
        std::vector<desktop::WindowInfo> picked;
        if (at != windows.end()) {
            bool including = (options & WindowListOption::includingWindow) != 0;
            if (options & WindowListOption::onScreenAboveWindow)
                picked.insert(picked.end(), windows.begin(), at);
            if (including)
                picked.push_back(*at);
            if (options & WindowListOption::onScreenBelowWindow)
                picked.insert(picked.end(), at + 1, windows.end());
        }
        windows = std::move(picked);
    }
    return windows;
}

std::optional<double> numberIn(const PropertyList* value) {
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->numberValue();
}

}  // namespace

std::optional<PropertyList> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
    auto d = desktop::Desktop::current();
    // No desktop gives an empty list, which a caller can tell from a failed call.
    if (!d)
        return PropertyList(PropertyList::Array{});
    switch (d->windowListFault()) {
        case desktop::WindowListFault::fails:
            return std::nullopt;
        case desktop::WindowListFault::notAList:
            return PropertyList(PropertyList::Dictionary{});
        case desktop::WindowListFault::none:
            break;
    }
    const auto windows = pickedWindows(*d, options, relativeToWindow);
    const auto overrides = d->windowInfoOverrides();
    const std::map<std::string, std::optional<PropertyList>> none;
    PropertyList::Array list;
    list.reserve(windows.size());
    for (const auto& w : windows) {
        auto replaced = overrides.find(w.number);
        list.push_back(dictionaryOf(w, replaced == overrides.end() ? none : replaced->second));
    }
    return PropertyList(std::move(list));
}

WindowListEntry windowListEntry(const PropertyList& window) {
    WindowListEntry entry;
    if (const PropertyList* owner = window.find(WindowKey::ownerPID))
        entry.ownerPID = owner->asInt();
    if (const PropertyList* layer = window.find(WindowKey::layer))
        entry.layer = layer->asInt();
    entry.alpha = numberIn(window.find(WindowKey::alpha));
    // numberIn accepts a null lookup, so bounds without Width still give x, y and height.
    if (const PropertyList* bounds = window.find(WindowKey::bounds)) {
        entry.x = numberIn(bounds->find("X"));
        entry.y = numberIn(bounds->find("Y"));
        entry.width = numberIn(bounds->find("Width"));
        entry.height = numberIn(bounds->find("Height"));
    }
    return entry;
}

std::optional<std::vector<WindowListEntry>> copyWindowListEntries(std::uint32_t options,
                                                                  std::uint32_t relativeToWindow) {
    auto d = desktop::Desktop::current();
    if (!d)
        return std::vector<WindowListEntry>{};
    // Either fault gives none here, while copyWindowInfo answers notAList with a dictionary.
    if (d->windowListFault() != desktop::WindowListFault::none)
        return std::nullopt;
    const auto overrides = d->windowInfoOverrides();
    // Unlike the flag in pickedWindows, this one counts includingWindow too, because
    // windowListHeads takes no window number and so cannot pick relative to one.
    const bool relative =
        (options & (WindowListOption::onScreenAboveWindow | WindowListOption::onScreenBelowWindow |
                    WindowListOption::includingWindow)) != 0;
    std::vector<WindowListEntry> entries;
    if (overrides.empty() && !relative) {
        // Straight from the window server's records, as their dictionaries would read: no names.
        const auto heads =
            d->windowListHeads((options & WindowListOption::onScreenOnly) != 0,
                               (options & WindowListOption::excludeDesktopElements) != 0);
        entries.reserve(heads.size());
        // The braces fill WindowListEntry by position: owner, layer, alpha, x, y, width, height.
        // Reordering the struct's doubles would still compile but mix up their values, here and in
        // the loop below.
        for (const desktop::WindowListHead& w : heads)
            entries.push_back({w.ownerPid, w.layer, w.alpha, w.bounds.minX(), w.bounds.minY(),
                               w.bounds.width(), w.bounds.height()});
        return entries;
    }
    const auto windows = pickedWindows(*d, options, relativeToWindow);
    entries.reserve(windows.size());
    for (const auto& w : windows) {
        // A window whose keys a test replaced reads as its dictionary does; every other one
        // straight from the window server's record, as its dictionary would read.
        if (auto replaced = overrides.find(w.number); replaced != overrides.end()) {
            // If an override removes the layer key, this entry's layer is empty while windows
            // without overrides keep theirs.
            entries.push_back(windowListEntry(dictionaryOf(w, replaced->second)));
            continue;
        }
        entries.push_back({w.ownerPid, w.layer, w.alpha, w.bounds.minX(), w.bounds.minY(),
                           w.bounds.width(), w.bounds.height()});
    }
    return entries;
}

}  // namespace tovelin::platform::system
