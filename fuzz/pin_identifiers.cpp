// Always-hidden pin ids are stored in the settings file, which the user may edit and import, and
// are built from other applications' identifiers. Each line of the input is one stored id: parsing
// never crashes, a parsed pin writes back as an id that parses to the same pin (and hashes alike),
// its index reads as the settings' integer parser reads the same digits, a storable id is the
// trimmed text without control characters, and the bundles the list names are those its pins name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/scan/IdentityText.h"
#include "menubar/scan/TovelinAlwaysHiddenPin.h"
#include "platform/foundation/Text.h"

namespace {

using tovelin::MenuBarAlwaysHiddenPinWorkflow;
using tovelin::TovelinAlwaysHiddenPin;
using Kind = TovelinAlwaysHiddenPin::Kind;
using tovelin::fuzz::check;

constexpr std::string_view kStatusItemMarker = "::statusItem:";

void checkPin(std::string_view id) {
    const std::string trimmed = tovelin::trimmedIdentityText(id);
    auto pin = MenuBarAlwaysHiddenPinWorkflow::parsePinID(id);
    if (!pin)
        return;
    check(!trimmed.empty());
    const std::string formatted = pin->format();
    // Only an index may be written otherwise ("+7" and "007" come back as "7").
    if (pin->kind() != Kind::statusItem)
        check(formatted == trimmed);
    auto again = MenuBarAlwaysHiddenPinWorkflow::parsePinID(formatted);
    check(again && *again == *pin);
    check(std::hash<TovelinAlwaysHiddenPin>{}(*again) == std::hash<TovelinAlwaysHiddenPin>{}(*pin));
    if (pin->kind() == Kind::statusItem) {
        const std::string_view digits = std::string_view(trimmed).substr(
            trimmed.find(kStatusItemMarker) + kStatusItemMarker.size());
        check(tovelin::platform::decimalInteger(digits) == pin->index());
    }
    if (pin->kind() != Kind::menuExtra)
        check(!pin->bundleId().empty());
    // The identity of the icon the pin names is the pin's own text.
    std::optional<std::string> axId;
    std::optional<std::int64_t> index;
    if (pin->kind() == Kind::axId)
        axId = pin->axIdentifier();
    if (pin->kind() == Kind::statusItem)
        index = pin->index();
    if (pin->kind() != Kind::menuExtra && !(axId && axId->starts_with("com.apple.menuextra.")))
        check(MenuBarAlwaysHiddenPinWorkflow::pinID(pin->bundleId(), axId, index) == formatted);
}

void checkStorable(std::string_view id) {
    auto storable = MenuBarAlwaysHiddenPinWorkflow::storablePinID(id);
    if (!storable)
        return;
    check(*storable == tovelin::trimmedIdentityText(id));
    check(!storable->empty() && !MenuBarAlwaysHiddenPinWorkflow::isInvalidPinID(*storable));
    check(tovelin::platform::graphemeCount(*storable) <=
          MenuBarAlwaysHiddenPinWorkflow::kMaximumPinIDLength);
    check(MenuBarAlwaysHiddenPinWorkflow::storablePinID(*storable) == storable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> ids;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = input.find('\n', start);
        ids.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::set<std::string> bundles;
    for (const std::string& id : ids) {
        checkPin(id);
        checkStorable(id);
        if (auto pin = MenuBarAlwaysHiddenPinWorkflow::parsePinID(id);
            pin && pin->kind() != Kind::menuExtra)
            bundles.insert(pin->bundleId());
    }
    check(MenuBarAlwaysHiddenPinWorkflow::pinnedBundleIDs(ids) == bundles);
    // The whole input as one id too: line breaks inside are only trimmed at its ends.
    checkPin(input);
    checkStorable(input);
    return 0;
}
