/*
 * Builds pins through one factory per kind, writes them back as identity text and hashes them. The
 * first text holds the menu-extra identifier or the bundle identifier; a part that a kind does not
 * use stays empty or zero.
 */
#include "menubar/scan/TovelinAlwaysHiddenPin.h"

#include <string_view>

#include "menubar/scan/RunningApp.h"

namespace tovelin {

TovelinAlwaysHiddenPin TovelinAlwaysHiddenPin::menuExtra(std::string identifier) {
    return {Kind::menuExtra, std::move(identifier), {}, 0};
}
TovelinAlwaysHiddenPin TovelinAlwaysHiddenPin::axId(std::string bundleId, std::string axId) {
    return {Kind::axId, std::move(bundleId), std::move(axId), 0};
}
TovelinAlwaysHiddenPin TovelinAlwaysHiddenPin::statusItem(std::string bundleId,
                                                          std::int64_t index) {
    return {Kind::statusItem, std::move(bundleId), {}, index};
}
TovelinAlwaysHiddenPin TovelinAlwaysHiddenPin::bundle(std::string bundleId) {
    return {Kind::bundleId, std::move(bundleId), {}, 0};
}

std::string TovelinAlwaysHiddenPin::format() const {
    switch (kind_) {
        case Kind::menuExtra:
            return first_;
        case Kind::axId:
            return first_ + "::axid:" + second_;
        case Kind::statusItem:
            // No menu-extra identifier is passed, so the index decides the form: "com.a" with 2
            // gives "com.a::statusItem:2".
            return menuBarItemIdentity(first_, std::nullopt, index_);
        case Kind::bundleId:
            return first_;
    }
    return first_;
}

}  // namespace tovelin

std::size_t std::hash<tovelin::TovelinAlwaysHiddenPin>::operator()(
    const tovelin::TovelinAlwaysHiddenPin& pin) const noexcept {
    using Kind = tovelin::TovelinAlwaysHiddenPin::Kind;
    std::hash<std::string_view> text;
    // Starting from the kind separates a menu-extra pin from a bundle pin that holds the same
    // text.
    std::size_t seed = static_cast<std::size_t>(pin.kind());
    auto mix = [&seed](std::size_t v) {
        seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(text(pin.identifier()));
    // The other kinds hold fixed defaults in these parts, so skipping them keeps equal pins at
    // equal hashes.
    if (pin.kind() == Kind::axId)
        mix(text(pin.axIdentifier()));
    if (pin.kind() == Kind::statusItem)
        mix(std::hash<std::int64_t>{}(pin.index()));
    return seed;
}
