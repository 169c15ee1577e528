#pragma once
// The window server's system-wide hot keys: a key code with a set of modifiers (Command, Option,
// Control, Shift), each held by one application. A key press of a held combination goes to its
// holder wherever the keyboard focus is — also while another application is in front — and to
// nobody else: neither the front application nor any event monitor sees it. The holder hears the
// press and, once per press, the release (repeats of a combination held down are swallowed).
// Combinations that other applications hold are refused to us: the scenario lists them
// (docs/scenario.md, "hotKeys"), and tests take more.
//
// Registrations and deliveries are this process's (our own application's). The input side asks
// `consume` for every key event before anything else sees it. Deliveries run on the main loop,
// as the application's event loop hands hot-key events to their handlers. Any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/events/EventTypes.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::desktop {

struct HotKeyCombination {
    int keyCode = 0;
    /// Only the Command, Option, Control and Shift bits count.
    std::uint64_t modifiers = 0;
    bool operator==(const HotKeyCombination&) const = default;
    auto operator<=>(const HotKeyCombination&) const = default;
};

class HotKeyWorld {
  public:
    static std::shared_ptr<HotKeyWorld> of(const std::shared_ptr<Desktop>& desktop);
    static std::shared_ptr<HotKeyWorld> current();

    explicit HotKeyWorld(const std::shared_ptr<Desktop>& desktop);
    HotKeyWorld(const HotKeyWorld&) = delete;
    HotKeyWorld& operator=(const HotKeyWorld&) = delete;

    /// The modifier bits a combination is made of.
    static std::uint64_t significantModifiers(std::uint64_t flags);

    /// The scenario's "hotKeys": {"taken": [{"keyCode": n, "modifiers": bits, "by": name}]}, the
    /// combinations other applications hold. Nothing changes when it is malformed.
    Result<void> loadFromJson(const nlohmann::json& hotKeys);
    /// Another application holds the combination from now on (a test's door).
    void takeByAnotherApplication(HotKeyCombination combination, std::string holder);

    /// Registers a combination for this process; none when another application (or this one)
    /// holds it already. `released` (and `pressed`) run on the main loop.
    std::optional<std::uint64_t> registerHotKey(HotKeyCombination combination,
                                                std::function<void()> released,
                                                std::function<void()> pressed = {});
    void unregisterHotKey(std::uint64_t id);
    /// The combinations this process holds now.
    std::vector<HotKeyCombination> registered() const;

    /// A key event as it reaches the window server: true when it belongs to a held hot key (this
    /// process's or another application's), which takes it from everyone else.
    bool consume(const events::Event& event);

  private:
    struct Registration {
        HotKeyCombination combination;
        std::function<void()> released;
        std::function<void()> pressed;
    };

    mutable std::mutex mutex_;
    std::map<std::uint64_t, Registration> ours_;
    std::map<HotKeyCombination, std::string> taken_;
    std::uint64_t nextId_ = 1;
    /// The key codes of combinations pressed and not released yet, and whose they are (an id of
    /// ours, or 0 for another application's).
    std::map<int, std::uint64_t> down_;
};

}  // namespace tovelin::platform::desktop
