#include "menubar/statusitems/StatusBarController.h"

#include <algorithm>
#include <charconv>

#include "platform/appkit/Event.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace tovelin {

namespace {

using platform::Preferences;
using platform::PropertyList;

const platform::Logger kRecoveryLog{"com.tovelin.app", "StatusBarPositionRecoveryStore"};

std::string preferredPositionKey(std::string_view name) {
    return std::string(StatusBarController::kPreferredPositionPrefix) + std::string(name);
}

std::optional<double> parseDecimal(std::string_view text) {
    // One leading "+" is allowed, as the platform's number parser allows it.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

int StatusBarController::autosaveVersion() {
    auto stored = platform::UserDefaults::standard().integer(kAutosaveVersionKey);
    if (!stored || *stored < 1)
        return kDefaultAutosaveVersion;
    return static_cast<int>(std::min<std::int64_t>(*stored, 1 << 30));
}

std::string StatusBarController::mainAutosaveName() {
    return "Tovelin_Main_v" + std::to_string(autosaveVersion());
}
std::string StatusBarController::separatorAutosaveName() {
    return "Tovelin_Separator_v" + std::to_string(autosaveVersion());
}
std::string StatusBarController::alwaysHiddenSeparatorAutosaveName() {
    return "Tovelin_AlwaysHiddenSeparator_v" + std::to_string(autosaveVersion());
}
std::string StatusBarController::spacerAutosaveName(int slot) {
    return "Tovelin_spacer_" + std::to_string(slot);
}

std::string StatusBarController::hostPreferenceName(std::string_view autosaveName) {
    auto underscore = autosaveName.find('_');
    if (underscore == std::string_view::npos)
        return std::string(autosaveName) + "_v6";
    std::string rest(autosaveName.substr(underscore + 1));
    if (!rest.empty()) {
        // The first character, which may be more than one byte, in lower case.
        auto scalars = platform::unicodeScalars(rest);
        std::u32string first(1, scalars.front());
        std::string lowered = platform::lowercased(platform::fromUnicodeScalars(first));
        rest = lowered + platform::fromUnicodeScalars(std::u32string_view(scalars).substr(1));
    }
    return std::string(autosaveName.substr(0, underscore)) + "_" + rest + "_v6";
}

std::pair<std::optional<PropertyList>, std::optional<PropertyList>>
StatusBarController::preferredPositionValues(std::string_view autosaveName) {
    auto application =
        platform::UserDefaults::standard().object(preferredPositionKey(autosaveName));
    auto host =
        Preferences::current()->copyValue(preferredPositionKey(hostPreferenceName(autosaveName)),
                                          Preferences::kAnyApplication, Preferences::Host::current);
    return {std::move(application), std::move(host)};
}

std::optional<double> StatusBarController::positionValue(const std::optional<PropertyList>& value) {
    if (!value)
        return std::nullopt;
    if (value->isNumber())
        return value->numberValue();
    if (const std::string* text = value->ifString())
        return parseDecimal(platform::trimmed(*text, platform::TrimSet::whitespaceAndNewlines));
    return std::nullopt;
}

std::optional<double> StatusBarController::storedPosition(std::string_view autosaveName) {
    auto [application, host] = preferredPositionValues(autosaveName);
    if (auto parsed = positionValue(application))
        return parsed;
    return positionValue(host);
}

void StatusBarController::setPreferredPosition(double position, std::string_view autosaveName) {
    auto defaults = platform::UserDefaults::standard();
    (void)defaults.set(preferredPositionKey(autosaveName), PropertyList(position));
    defaults.synchronize();
    auto store = Preferences::current();
    (void)store->setValue(preferredPositionKey(hostPreferenceName(autosaveName)),
                          PropertyList(position), Preferences::kAnyApplication,
                          Preferences::Host::current);
    store->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
}

void StatusBarController::removePreferredPosition(std::string_view autosaveName) {
    auto defaults = platform::UserDefaults::standard();
    (void)defaults.removeObject(preferredPositionKey(autosaveName));
    defaults.synchronize();
    auto store = Preferences::current();
    (void)store->setValue(preferredPositionKey(hostPreferenceName(autosaveName)), std::nullopt,
                          Preferences::kAnyApplication, Preferences::Host::current);
    store->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
}

std::optional<bool> StatusBarController::preferenceBool(const std::optional<PropertyList>& value) {
    if (!value)
        return std::nullopt;
    return value->asBoolAllowingText();
}

std::optional<double> StatusBarController::persistedMainPixelPosition() {
    auto position = storedPosition(mainAutosaveName());
    if (position && *position > 10 && *position < 9000)
        return position;
    return std::nullopt;
}

std::optional<platform::appkit::Screen> StatusBarController::resolvePositionScreen(
    const std::optional<platform::appkit::Screen>& screen) {
    using platform::appkit::Screen;
    if (screen)
        return screen;
    if (auto underPointer = Screen::containing(platform::appkit::Event::mouseLocation()))
        return underPointer;
    if (auto main = Screen::main())
        return main;
    auto screens = Screen::screens();
    if (!screens.empty())
        return screens.front();
    return std::nullopt;
}

double StatusBarController::alwaysHiddenSeparatorSeedPosition(
    const std::optional<platform::appkit::Screen>& screen) {
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return 10000;
    const platform::Rect frame = resolved->frame();
    const double width = frame.width();
    auto area = resolved->auxiliaryTopRightArea();
    if (!area || width <= 0)
        return 10000;
    // The area is in global coordinates; the rule counts from the screen's own left edge.
    const double start = area->minX() - frame.minX();
    if (start <= 0 || start >= width)
        return 10000;
    return std::max(width - (start + 180), 200.0);
}

void StatusBarController::seedAlwaysHiddenSeparatorPosition(
    const std::optional<platform::appkit::Screen>& screen) {
    const double seed = alwaysHiddenSeparatorSeedPosition(screen);
    kRecoveryLog.info("Seeding AH separator position (%{public}f)", seed);
    setPreferredPosition(seed, alwaysHiddenSeparatorAutosaveName());
}

}  // namespace tovelin
