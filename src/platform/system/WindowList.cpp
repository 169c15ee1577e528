#include "platform/system/WindowList.h"

#include <algorithm>

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::system {

namespace {

PropertyList dictionaryOf(const desktop::WindowInfo& w,
                          const std::map<std::string, std::optional<PropertyList>>& overrides) {
    PropertyList::Dictionary d;
    d[WindowKey::number] = PropertyList(static_cast<std::int64_t>(w.number));
    d[WindowKey::ownerPID] = PropertyList(static_cast<std::int64_t>(w.ownerPid));
    d[WindowKey::ownerName] = PropertyList(w.ownerName);
    d[WindowKey::layer] = PropertyList(static_cast<std::int64_t>(w.layer));
    d[WindowKey::alpha] = PropertyList(w.alpha);
    d[WindowKey::bounds] = PropertyList(PropertyList::Dictionary{
        {"X", PropertyList(w.bounds.minX())},
        {"Y", PropertyList(w.bounds.minY())},
        {"Width", PropertyList(w.bounds.width())},
        {"Height", PropertyList(w.bounds.height())},
    });
    if (w.onScreen)
        d[WindowKey::isOnscreen] = PropertyList(true);
    if (!w.name.empty())
        d[WindowKey::name] = PropertyList(w.name);
    d[WindowKey::sharingState] = PropertyList(std::int64_t{1});
    d[WindowKey::storeType] = PropertyList(std::int64_t{1});
    for (const auto& [key, value] : overrides) {
        if (value) {
            d[key] = *value;
        } else {
            d.erase(key);
        }
    }
    return PropertyList(std::move(d));
}

}  // namespace

std::optional<PropertyList> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) {
    auto d = desktop::Desktop::current();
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
    bool relative = (options & (WindowListOption::onScreenAboveWindow |
                                WindowListOption::onScreenBelowWindow)) != 0;
    bool onScreenOnly = (options & WindowListOption::onScreenOnly) != 0 || relative;
    auto windows =
        d->windowList(onScreenOnly, (options & WindowListOption::excludeDesktopElements) != 0);
    if (relative || (options & WindowListOption::includingWindow)) {
        auto at = std::find_if(windows.begin(), windows.end(), [&](const desktop::WindowInfo& w) {
            return w.number == relativeToWindow;
        });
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
    PropertyList::Array list;
    for (const auto& w : windows)
        list.push_back(dictionaryOf(w, d->windowInfoOverrides(w.number)));
    return PropertyList(std::move(list));
}

}  // namespace tovelin::platform::system
