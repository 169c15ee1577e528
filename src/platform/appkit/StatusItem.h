#pragma once
// One of our status items (NSStatusItem): a handle onto its entry in the desktop's menu bar.
//
// `length` takes effect over the settle time, as every layout change (variable length makes the
// window as wide as the button's content plus the selection padding; a 10000-point separator
// pushes every item left of it off the screen). An item starts with AppKit's default
// autosave name; setting `autosaveName` makes the status bar take the position and the visibility
// stored under that name, as AppKit does, and hiding or showing it writes the visibility there.
// `isVisible` is settable and observable; the observation runs synchronously in the thread that
// changed it — the system may change it from its side — and ends with the item's removal without
// reporting a change. `behavior` carries the removal flags. Main-thread state except the
// observation's delivery and the reads that go to the desktop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/appkit/KeyValueObservation.h"
#include "platform/appkit/StatusBarButton.h"

namespace tovelin::platform::desktop {
class Desktop;
}

namespace tovelin::platform::appkit {

class Menu;

class StatusItem : public std::enable_shared_from_this<StatusItem> {
  public:
    static constexpr double variableLength = -1;
    static constexpr double squareLength = -2;
    /// Behaviour flags, with AppKit's bit values.
    static constexpr unsigned behaviorRemovalAllowed = 1u << 1;
    static constexpr unsigned behaviorTerminationOnRemoval = 1u << 2;

    double length() const;
    void setLength(double length);
    /// The name its position and visibility are saved under: the one set, else AppKit's default
    /// for its application and order ("Item-0", "Item-1", …).
    std::optional<std::string> autosaveName() const;
    void setAutosaveName(std::optional<std::string> name);
    unsigned behavior() const { return behavior_; }
    void setBehavior(unsigned behavior);
    bool isVisible() const;
    void setVisible(bool visible);
    /// Observes `isVisible`: the handler gets the new value on every real change.
    [[nodiscard]] KeyValueObservation observeVisible(std::function<void(bool isVisible)> handler);

    /// Null once the item is removed.
    std::shared_ptr<StatusBarButton> button() const { return removed_ ? nullptr : button_; }
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

    bool isRemoved() const { return removed_; }
    /// The item's entry in the simulated desktop (tests find it by this).
    std::uint64_t desktopItem() const { return item_; }

    /// A handle onto an item of the simulated desktop (the status bar makes them).
    StatusItem(std::weak_ptr<desktop::Desktop> desktop, std::uint64_t item, double length);
    /// Releasing the last reference takes the item out of the menu bar, as AppKit does.
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

  private:
    friend class StatusBar;
    void markRemoved();

    std::weak_ptr<desktop::Desktop> desktop_;
    std::uint64_t item_;
    double length_;
    bool visible_ = true;
    unsigned behavior_ = 0;
    std::optional<std::string> autosaveName_;
    std::shared_ptr<StatusBarButton> button_;
    std::shared_ptr<Menu> menu_;
    KeyValueObservation click_;
    bool removed_ = false;
};

}  // namespace tovelin::platform::appkit
