/*
 * Builds screen handles from the current desktop's records and answers reads through `live`, which
 * asks the desktop by uid and falls back to the record taken at construction. A handle holds its
 * desktop weakly and so does not keep it alive; copies of a handle share one immutable record.
 */
#include "platform/appkit/Screen.h"

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::appkit {

Screen::Screen(std::weak_ptr<desktop::Desktop> desktop, const desktop::ScreenState& state)
    : desktop_(std::move(desktop)),
      uid_(state.uid),
      last_(std::make_shared<const desktop::ScreenState>(state)) {}

std::vector<Screen> Screen::screens() {
    std::vector<Screen> out;
    auto d = desktop::Desktop::current();
    if (!d)
        return out;
    for (auto& s : d->screens())
        out.emplace_back(d, s);
    return out;
}

std::optional<Screen> Screen::main() {
    auto d = desktop::Desktop::current();
    if (!d)
        return std::nullopt;
    auto s = d->mainScreen();
    if (!s)
        return std::nullopt;
    return Screen(d, *s);
}

// Where frames overlap, the first match in the desktop's order wins.
std::optional<Screen> Screen::containing(Point appKitPoint) {
    for (auto& s : screens())
        if (mouseInRect(appKitPoint, s.frame()))
            return s;
    return std::nullopt;
}

// Each call looks afresh and returns a copy, so two reads may fall on either side of a change; a
// caller needing consistent values takes one copy, as `deviceDescription` does.
desktop::ScreenState Screen::live() const {
    if (auto d = desktop_.lock())
        if (auto s = d->screen(uid_))
            return *s;
    return *last_;
}

Rect Screen::frame() const {
    return live().frame;
}
Rect Screen::visibleFrame() const {
    return live().visibleFrame;
}
double Screen::backingScaleFactor() const {
    return live().spec.backingScale;
}
std::string Screen::localizedName() const {
    return live().spec.name;
}
std::uint32_t Screen::displayID() const {
    // Read from the kept record, so it stays the same for the handle's whole life.
    return last_->spec.displayID;
}

bool Screen::isConnected() const {
    auto d = desktop_.lock();
    return d && d->screen(uid_).has_value();
}

PropertyList::Dictionary Screen::deviceDescription() const {
    desktop::ScreenState s = live();
    PropertyList::Dictionary description;
    // A missing number leaves the key out altogether; otherwise an explicit value goes in with
    // whatever type it has, and the display ID stands in when there is none.
    if (!s.spec.screenNumberMissing)
        description[screenNumberKey] = s.spec.screenNumber.value_or(
            PropertyList(static_cast<std::uint32_t>(s.spec.displayID)));
    description["NSDeviceSize"] = PropertyList(PropertyList::Dictionary{
        {"width", PropertyList(s.frame.width())}, {"height", PropertyList(s.frame.height())}});
    description["NSDeviceIsScreen"] = PropertyList("YES");
    return description;
}

EdgeInsets Screen::safeAreaInsets() const {
    return {live().safeAreaTop, 0, 0, 0};
}
std::optional<Rect> Screen::auxiliaryTopLeftArea() const {
    return live().auxiliaryTopLeftArea;
}
std::optional<Rect> Screen::auxiliaryTopRightArea() const {
    return live().auxiliaryTopRightArea;
}

}  // namespace tovelin::platform::appkit
