/*
 * Creates status items on the current desktop, wires each to its button and click observation, and
 * removes them again. Clicks travel from the desktop to the button, which fetches the menu
 * presenter kept here when a menu has to open. The presenter is shared by the whole process and
 * guarded by a mutex.
 */
#include "platform/appkit/StatusBar.h"

#include <mutex>

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::appkit {

namespace {
std::mutex gPresenterMutex;
StatusBar::MenuPresenter gPresenter;
}  // namespace

std::shared_ptr<StatusItem> StatusBar::statusItem(double length) const {
    auto d = desktop::Desktop::current();
    if (!d) {
        // Without a desktop the item gets id 0 and an expired desktop, so its button has no window
        // and publishes nothing.
        auto item = std::make_shared<StatusItem>(std::weak_ptr<desktop::Desktop>{}, 0, length);
        item->button_ = std::make_shared<StatusBarButton>(std::weak_ptr<desktop::Desktop>{}, 0, 0);
        item->button_->owner_ = item;
        return item;
    }
    desktop::ItemId id = d->createStatusItem(d->selfPid(), length);
    auto info = d->statusItem(id);
    auto item = std::make_shared<StatusItem>(d, id, length);
    item->button_ = std::make_shared<StatusBarButton>(d, id, info ? info->windowNumber : 0);
    item->button_->owner_ = item;
    item->button_->publishContent();
    // The desktop's callback holds the button weakly, so the observation does not prolong its life
    // and a late click finds nothing to call.
    std::weak_ptr<StatusBarButton> button = item->button_;
    item->click_ =
        KeyValueObservation(d->onClick(id, [button](const desktop::StatusItemClick& click) {
                                 if (auto b = button.lock())
                                     b->handleClick(click);
                             }).release());
    return item;
}

void StatusBar::removeStatusItem(const std::shared_ptr<StatusItem>& item) const {
    if (!item || item->isRemoved())
        return;
    if (auto d = item->desktop_.lock())
        d->removeStatusItem(item->item_);
    item->markRemoved();
}

double StatusBar::thickness() const {
    auto d = desktop::Desktop::current();
    if (!d)
        return 24;
    auto s = d->statusItemScreen();
    // 24 points is the fallback both without a desktop and without a screen for status items.
    return s ? s->menuBarHeight : 24;
}

void StatusBar::setMenuPresenter(MenuPresenter presenter) {
    std::lock_guard lock(gPresenterMutex);
    gPresenter = std::move(presenter);
}

StatusBar::MenuPresenter StatusBar::menuPresenter() {
    // The copy is made under the lock and called after it is released, so a presenter may itself
    // set another one without deadlock.
    std::lock_guard lock(gPresenterMutex);
    return gPresenter;
}

}  // namespace tovelin::platform::appkit
