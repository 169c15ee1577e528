#pragma once
// The system status bar (NSStatusBar.system): it makes and removes our status items. A new item
// stands next to the system's right-most items until it gets an autosave name with a stored
// position. Main thread.
#include <functional>
#include <memory>

#include "platform/appkit/StatusItem.h"

namespace tovelin::platform::appkit {

class Menu;

class StatusBar {
  public:
    static StatusBar system() { return {}; }

    /// A new item of `length` points (or StatusItem::variableLength / squareLength). Without a
    /// desktop the item exists but has no window.
    std::shared_ptr<StatusItem> statusItem(double length) const;
    /// Takes the item out of the menu bar; its observations end without a change.
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) const;
    /// The bar's height.
    double thickness() const;

    /// What shows an item's menu when a click does not send the button's action: set by the
    /// menu facade (a menu is a modal session). Until one is set the click does nothing else.
    using MenuPresenter = std::function<void(const std::shared_ptr<Menu>& menu, StatusItem& item,
                                             const Event& event)>;
    static void setMenuPresenter(MenuPresenter presenter);
    static MenuPresenter menuPresenter();
};

}  // namespace tovelin::platform::appkit
