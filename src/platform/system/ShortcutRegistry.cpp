/*
 * Keeps named shortcuts in step in three places: the stored combination in the user defaults, the
 * hot key held with the desktop's hot-key world, and the key equivalents of bound menu items. The
 * defaults are the source: registration and menu updates both read the combination back through
 * `shortcut`, so a change is stored before anything else follows it. `updateRegistration` is the
 * one place that takes or replaces a hot key, and setting, handling and recording all lead to it.
 * A release comes back from the world through `released`, which runs the name's handlers.
 */
#include "platform/system/ShortcutRegistry.h"

#include <mutex>

#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/desktop/HotKeyWorld.h"
#include "platform/foundation/UserDefaults.h"

namespace tovelin::platform::system {

namespace {

// Guards only the installed pointer below; a registry's own entries have no lock and belong to the
// main thread.
std::mutex shortcutRegistryMutex;
std::shared_ptr<ShortcutRegistry> installedRegistry;

std::string defaultsKey(const std::string& name) {
    return "KeyboardShortcuts_" + name;
}

/// The keys whose names menus spell out.
const char* namedKey(std::uint32_t keyCode) {
    switch (keyCode) {
        case appkit::keycode::space:
            return "Space";
        case appkit::keycode::returnKey:
            return "↩";
        case appkit::keycode::tab:
            return "⇥";
        case appkit::keycode::deleteKey:
            return "⌫";
        case appkit::keycode::escape:
            return "⎋";
        case appkit::keycode::leftArrow:
            return "←";
        case appkit::keycode::rightArrow:
            return "→";
        case appkit::keycode::downArrow:
            return "↓";
        case appkit::keycode::upArrow:
            return "↑";
        default:
            return nullptr;
    }
}

}  // namespace

// Searches backwards from characters to keys: it tries each printable ASCII character in ascending
// order and returns the first one that `forCharacter` maps to this key code.
std::string KeyCombination::keyCharacter() const {
    for (char32_t c = 0x20; c < 0x7f; ++c) {
        if (c >= 'A' && c <= 'Z')
            continue;  // the lower-case letter is the key's
        if (appkit::keycode::forCharacter(c) == static_cast<int>(keyCode))
            return std::string(1, static_cast<char>(c));
    }
    return {};
}

std::string KeyCombination::description() const {
    std::string text = appkit::describeModifierFlags(static_cast<appkit::ModifierFlags>(modifiers));
    // Named keys come first because some of them also type a character: key 49 would otherwise
    // show as a blank instead of "Space".
    if (const char* named = namedKey(keyCode))
        return text + named;
    std::string character = keyCharacter();
    if (character.size() == 1 && character[0] >= 'a' && character[0] <= 'z')
        character[0] = static_cast<char>(character[0] - 'a' + 'A');
    // A key with neither a name nor a character still shows something: code 200 would read "#200"
    // after its modifiers.
    return text + (character.empty() ? "#" + std::to_string(keyCode) : character);
}

// Creates the registry on first use, and again after a null one was installed, so the caller
// receives a registry in each case.
std::shared_ptr<ShortcutRegistry> ShortcutRegistry::current() {
    std::lock_guard lock(shortcutRegistryMutex);
    if (!installedRegistry)
        installedRegistry = std::make_shared<ShortcutRegistry>();
    return installedRegistry;
}

// Handlers, menu bindings and hot keys are not carried over: they stay with the previous registry.
// Handing that one back lets the caller decide when it is destroyed, outside the lock.
std::shared_ptr<ShortcutRegistry> ShortcutRegistry::install(
    std::shared_ptr<ShortcutRegistry> registry) {
    std::lock_guard lock(shortcutRegistryMutex);
    auto previous = std::move(installedRegistry);
    installedRegistry = std::move(registry);
    return previous;
}

ShortcutRegistry::~ShortcutRegistry() {
    // The hot keys are this registry's; they go with it.
    for (const auto& [name, entry] : entries_) {
        // The world may already be gone, and its keys with it; then there is nothing to give back.
        if (auto world = entry.registeredWith.lock(); world && entry.hotKey)
            world->unregisterHotKey(*entry.hotKey);
    }
}

// Reads the defaults on each call and keeps no cache. A missing entry, one that is not a
// dictionary, or one lacking either number counts as no combination, so half a combination is
// never returned.
std::optional<KeyCombination> ShortcutRegistry::shortcut(const std::string& name) const {
    auto stored = UserDefaults::standard().object(defaultsKey(name));
    const auto* dictionary = stored ? stored->ifDictionary() : nullptr;
    if (!dictionary)
        return std::nullopt;
    auto number = [&](const char* key) -> std::optional<std::uint32_t> {
        auto found = dictionary->find(key);
        if (found == dictionary->end())
            return std::nullopt;
        auto value = found->second.asInt();
        // The range is checked before the narrowing cast: 4294967295 passes, while -1 and
        // 4294967296 make the whole combination none instead of wrapping to another key.
        if (!value || *value < 0 || *value > 0xffffffff)
            return std::nullopt;
        return static_cast<std::uint32_t>(*value);
    };
    auto keyCode = number("keyCode");
    auto modifiers = number("modifierFlags");
    if (!keyCode || !modifiers)
        return std::nullopt;
    return KeyCombination{*keyCode, *modifiers};
}

// Storing comes first because the two updates read the value back; the signal comes last so that
// listeners find the hot key and the menu items already up to date. While a recorder records, the
// value is stored but registered only when recording ends.
void ShortcutRegistry::setShortcut(std::optional<KeyCombination> combination,
                                   const std::string& name) {
    auto defaults = UserDefaults::standard();
    if (combination) {
        PropertyList::Dictionary entry{
            {"keyCode", PropertyList(static_cast<std::int64_t>(combination->keyCode))},
            {"modifierFlags", PropertyList(static_cast<std::int64_t>(combination->modifiers))}};
        (void)defaults.set(defaultsKey(name), PropertyList(std::move(entry)));
    } else {
        (void)defaults.removeObject(defaultsKey(name));
    }
    updateRegistration(name);
    updateMenuItems(name);
    changed_.emit(name);
}

// Each name takes the full path of a change, so listeners hear of it even if the name had no
// combination.
void ShortcutRegistry::reset(const std::vector<std::string>& names) {
    for (const auto& name : names)
        setShortcut(std::nullopt, name);
}

// The first handler is what makes a stored combination register; later ones find the hot key
// already right. Handlers run in the order they were added, and one added twice runs twice.
void ShortcutRegistry::onKeyUp(const std::string& name, std::function<void()> handler) {
    entries_[name].handlers.push_back(std::move(handler));
    updateRegistration(name);
}

void ShortcutRegistry::removeHandlers(const std::string& name) {
    auto found = entries_.find(name);
    if (found == entries_.end())
        return;
    // The entry itself stays, because it also holds the name's menu items, which go on showing the
    // stored combination.
    found->second.handlers.clear();
    updateRegistration(name);
}

std::size_t ShortcutRegistry::handlerCount(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? 0 : found->second.handlers.size();
}

bool ShortcutRegistry::isRegistered(const std::string& name) const {
    auto found = entries_.find(name);
    return found != entries_.end() && found->second.hotKey.has_value();
}

std::optional<KeyCombination> ShortcutRegistry::registeredCombination(
    const std::string& name) const {
    auto found = entries_.find(name);
    if (found == entries_.end() || !found->second.hotKey)
        return std::nullopt;
    return found->second.registeredAs;
}

void ShortcutRegistry::bindMenuItem(const std::string& name,
                                    const std::shared_ptr<appkit::MenuItem>& item) {
    if (!item)
        return;
    entries_[name].items.push_back(item);
    updateMenuItems(name);
}

void ShortcutRegistry::setRecording(bool recording) {
    if (recording_ == recording)
        return;
    // The flag must change before the loop, since `updateRegistration` reads it: set, it makes
    // every name want no hot key; cleared, the stored combinations are registered again.
    recording_ = recording;
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_)
        names.push_back(name);
    for (const auto& name : names)
        updateRegistration(name);
}

// Works out the combination the name should hold now and compares it with the one it holds.
// Without handlers or while recording that is none, which drops the key. Calling it again without
// a change does nothing for a registered name, but tries again for one that was refused.
void ShortcutRegistry::updateRegistration(const std::string& name) {
    Entry& entry = entries_[name];
    std::optional<KeyCombination> wanted;
    if (!entry.handlers.empty() && !recording_)
        wanted = shortcut(name);
    if (entry.hotKey && entry.registeredAs == wanted)
        return;
    // The old key is given back before the new one is requested, and the three fields are cleared
    // together, so a refusal leaves the name plainly unregistered rather than pointing at a key it
    // lost.
    if (auto previous = entry.registeredWith.lock(); previous && entry.hotKey)
        previous->unregisterHotKey(*entry.hotKey);
    entry.hotKey.reset();
    entry.registeredWith.reset();
    entry.registeredAs.reset();
    auto world = desktop::HotKeyWorld::current();
    if (!wanted || !world)
        return;
    // The world keeps this callback, so it holds the registry weakly and does not prolong its
    // life. The registry must be owned by a shared pointer: otherwise this is empty and releases
    // go nowhere.
    std::weak_ptr<ShortcutRegistry> weak = weak_from_this();
    // A refused combination is not an error anyone hears of: it just never fires.
    entry.hotKey =
        world->registerHotKey({static_cast<int>(wanted->keyCode), wanted->modifiers}, [weak, name] {
            if (auto registry = weak.lock())
                registry->released(name);
        });
    if (entry.hotKey) {
        entry.registeredWith = world;
        entry.registeredAs = wanted;
    }
}

void ShortcutRegistry::updateMenuItems(const std::string& name) {
    auto found = entries_.find(name);
    if (found == entries_.end())
        return;
    auto combination = shortcut(name);
    auto& items = found->second.items;
    // Items are held weakly, so those destroyed since the last update are dropped here; the loop
    // below uses each locked item without a further check.
    std::erase_if(items, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : items) {
        auto item = weak.lock();
        if (combination) {
            std::string character = combination->keyCharacter();
            item->setKeyEquivalent(character);
            item->setKeyEquivalentModifierMask(
                static_cast<appkit::ModifierFlags>(combination->modifiers));
        } else {
            // The modifiers are cleared with the key, so nothing of the former combination stays
            // on the item.
            item->setKeyEquivalent({});
            item->setKeyEquivalentModifierMask(appkit::ModifierFlags::none);
        }
    }
}

void ShortcutRegistry::released(const std::string& name) {
    // Covers a release that still arrives after recording began.
    if (recording_)
        return;
    auto found = entries_.find(name);
    if (found == entries_.end())
        return;
    // A handler may add or remove handlers of its own name: the ones of this release run.
    auto handlers = found->second.handlers;
    for (auto& handler : handlers)
        handler();
}

}  // namespace tovelin::platform::system
