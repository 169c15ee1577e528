/*
 * Forwards each change to the item's entry in the desktop and keeps a local copy, so the handle
 * still answers once the item or the desktop is gone. Visibility and autosave name are read from
 * the desktop first, since the copies can lag behind it. After markRemoved, nothing here touches
 * the entry again.
 */
#include "platform/appkit/StatusItem.h"

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::appkit {

StatusItem::StatusItem(std::weak_ptr<desktop::Desktop> desktop, std::uint64_t item, double length)
    : desktop_(std::move(desktop)), item_(item), length_(length) {}

StatusItem::~StatusItem() {
    if (removed_)
        return;
    click_.invalidate();
    if (auto d = desktop_.lock())
        d->removeStatusItem(item_);
}

double StatusItem::length() const {
    return length_;
}

void StatusItem::setLength(double length) {
    length_ = length;
    if (removed_)
        return;
    if (auto d = desktop_.lock())
        d->setLength(item_, length);
}

std::optional<std::string> StatusItem::autosaveName() const {
    if (!removed_)
        if (auto d = desktop_.lock())
            if (auto info = d->statusItem(item_))
                return info->autosaveName;
    // Reached when the item is removed or the desktop cannot answer; an item that only had its
    // default name then reports none.
    return autosaveName_;
}

void StatusItem::setAutosaveName(std::optional<std::string> name) {
    autosaveName_ = std::move(name);
    if (removed_)
        return;
    if (auto d = desktop_.lock())
        d->setAutosaveName(item_, autosaveName_);
}

void StatusItem::setBehavior(unsigned behavior) {
    behavior_ = behavior;
    if (removed_)
        return;
    if (auto d = desktop_.lock())
        d->setBehavior(item_, behavior);
}

bool StatusItem::isVisible() const {
    if (!removed_)
        if (auto d = desktop_.lock())
            if (auto info = d->statusItem(item_))
                return info->visible;
    return visible_;
}

void StatusItem::setVisible(bool visible) {
    visible_ = visible;
    if (removed_)
        return;
    if (auto d = desktop_.lock())
        d->setVisible(item_, visible);
}

KeyValueObservation StatusItem::observeVisible(std::function<void(bool)> handler) {
    if (removed_)
        return {};
    auto d = desktop_.lock();
    if (!d)
        return {};
    return KeyValueObservation(d->observeVisibility(item_, std::move(handler)).release());
}

void StatusItem::markRemoved() {
    if (removed_)
        return;
    // The visibility is saved while isVisible can still reach the entry: visible_ holds only what
    // setVisible last wrote, so a change from the system's side would be lost once removed_ is
    // set.
    if (auto d = desktop_.lock())
        if (auto info = d->statusItem(item_))
            visible_ = info->visible;
    removed_ = true;
    click_.invalidate();
    if (button_)
        button_->detach();
}

}  // namespace tovelin::platform::appkit
