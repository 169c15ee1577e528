// What the status bar keeps in its owners' preference domains, as AppKit does: it reads an item's
// position and visibility under its autosave name when the item gets one (at creation, the
// default name), writes positions after a drag and visibility when an item is hidden, shown,
// removed by the user or suppressed. The store (StatusItemPreferences) is outside the world, so
// reads and writes happen with the lock released.
#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::desktop {

namespace {

// The visibility key's second form, which the status bar writes beside the first.
constexpr const char* kVisibleCCPrefix = "NSStatusItem VisibleCC ";

const std::string& effectiveName(const ItemEntry& e) {
    return e.autosaveName ? *e.autosaveName : e.defaultName;
}

}  // namespace

std::vector<PreferenceWrite> Desktop::World::visibilityWrites(const ItemEntry& e,
                                                              bool visible) const {
    const std::string& name = effectiveName(e);
    auto bundle = bundleOf(e.owner);
    if (name.empty() || !bundle)
        return {};
    std::optional<PropertyList> value;
    if (!visible)
        value = PropertyList(false);
    return {{*bundle, kVisiblePrefix + name, value}, {*bundle, kVisibleCCPrefix + name, value}};
}

void Desktop::write(const std::vector<PreferenceWrite>& writes) {
    auto& prefs = world_->prefs;  // set once at construction
    for (const auto& w : writes) {
        if (w.bundle.empty()) {
            if (w.value)
                prefs->setHostValue(w.key, *w.value);
        } else if (w.value) {
            prefs->setApplicationValue(w.bundle, w.key, *w.value);
        } else {
            prefs->removeApplicationValue(w.bundle, w.key);
        }
    }
}

void Desktop::setAutosaveName(ItemId item, const std::optional<std::string>& name) {
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end())
            return;
        it->second.autosaveName = name;
    }
    takeStoredValues(item);
}

void Desktop::takeStoredValues(ItemId item, bool positionOnly) {
    std::string name;
    bool chosen = false;
    std::optional<std::string> bundle;
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end())
            return;
        name = effectiveName(it->second);
        chosen = it->second.autosaveName.has_value();
        bundle = world_->bundleOf(it->second.owner);
    }
    if (name.empty())
        return;
    // Read the owner's stored values without the lock: the preference store is outside the world.
    std::optional<double> position;
    std::optional<bool> visible;
    auto prefs = world_->prefs;
    if (bundle) {
        position = storedNumber(prefs->applicationValue(*bundle, kPreferredPositionPrefix + name));
        for (const char* prefix : {kVisiblePrefix, kVisibleCCPrefix}) {
            if (positionOnly)
                break;
            if (auto v = prefs->applicationValue(*bundle, prefix + name)) {
                visible = v->asBoolAllowingText();
                break;
            }
        }
    }
    // Default names are not unique across applications: only a name the application chose has a
    // host form.
    if (!position && chosen)
        position =
            storedNumber(prefs->hostValue(kPreferredPositionPrefix + hostPreferenceName(name)));
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto it = w.items.find(item);
        if (it == w.items.end() || effectiveName(it->second) != name)
            return;
        ItemEntry& e = it->second;
        bool moves = position && isUsableKey(position) && e.key != position;
        bool hides = visible == false && e.visible;
        if (!moves && !hides)
            return;
        w.changeLayout(now(), [&] {
            if (moves)
                e.key = position;
            if (hides) {
                e.visible = false;
                out = visibilityDeliveries(e, false);
            }
        });
    }
    deliver(out);
}

}  // namespace tovelin::platform::desktop
