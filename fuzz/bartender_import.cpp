// Another menu-bar manager's preference file, and the item strings in it. With the first byte's
// lowest bit clear, the rest is the file: its profile is read, and its plan and behaviour lines
// are made against one fixed menu bar. With it set, the rest is item strings, one a line, matched
// straight against that menu bar. Nothing throws; a matched item names an owner the menu bar
// has, and an unmatched one is counted exactly once, for one reason; the plan's lists are sorted
// and hold each icon once, and its behaviour lines are the file's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "import/BartenderImportService.h"

namespace {

using namespace tovelin;
using Service = BartenderImportService;
using tovelin::fuzz::check;

MenuBarItemPosition icon(const std::string& bundle, const std::string& name,
                         std::optional<std::string> menuExtra, std::int64_t index, double x) {
    MenuBarItemPosition position;
    position.app.bundleId = bundle;
    position.app.name = name;
    position.app.menuExtraIdentifier = std::move(menuExtra);
    position.app.statusItemIndex = index;
    position.x = x;
    position.width = 24;
    return position;
}

// Every shape the resolver tells apart: an owner with two icons (by identifier and by name), a
// single-icon owner, an owner whose identifier starts another's, a system menu extra, and the two
// managers' own icons.
const Service::MenuBarItemLookup& menuBar() {
    static const auto* lookup = new Service::MenuBarItemLookup(Service::MenuBarItemLookup::of({
        icon("com.example.sync", "Sync Tool", "com.example.sync.status", 0, 100),
        icon("com.example.sync", "Sync Tool", "com.example.sync.Other", 1, 130),
        icon("com.example.multi", "Do Not Disturb", std::nullopt, 0, 160),
        icon("com.example.multi", "Battery Life", std::nullopt, 1, 190),
        icon("com.example.statmon", "StatMon", std::nullopt, 0, 220),
        icon("com.example.app", "App", std::nullopt, 0, 250),
        icon("com.example.app-pro", "App Pro", std::nullopt, 0, 280),
        icon("com.apple.controlcenter", "Control Center", "com.apple.menuextra.wifi", 0, 310),
        icon("com.surteesstudios.Bartender5", "Bartender", std::nullopt, 0, 340),
        icon("com.tovelin.app", "Tovelin", "com.tovelin.app.main", 0, 370),
    }));
    return *lookup;
}

std::int64_t skips(const Service::ImportSummary& s) {
    return s.skippedNotRunning + s.skippedAmbiguous + s.skippedUnsupported;
}

void resolve(std::string_view item) {
    Service::ImportSummary summary;
    auto resolved = Service::resolveItem(item, menuBar(), summary);
    if (resolved) {
        check(skips(summary) == 0);
        check(resolved->raw == item);
        check(menuBar().byBundle.contains(resolved->bundleId));
        check(!resolved->iconId().empty());
    } else {
        check(skips(summary) == 1);
    }
}

bool sortedAndUnique(const std::vector<std::string>& ids) {
    return std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end();
}

void previewFile(std::string_view bytes) {
    auto profile = Service::parseProfile(bytes);
    if (!profile) {
        check(!profile.error().message.empty());
        return;
    }
    for (const auto* list : {&profile->hide, &profile->show, &profile->alwaysHide})
        for (const auto& item : Service::normalizedItems(*list))
            resolve(item);
    const auto plan = Service::previewPlan(*profile, "fuzz.plist", menuBar());
    for (const auto* ids : {&plan.showItemIds, &plan.hideItemIds, &plan.alwaysHideItemIds,
                            &plan.missingItemIds, &plan.skippedItemIds})
        check(sortedAndUnique(*ids));
    check(plan.behavioralSettings.size() <= 4);
    check(plan.behavioralSettings == Service::behavioralSettingLines(profile->topLevel));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool items = bytes.front() & 1;
    bytes.remove_prefix(1);
    if (!items) {
        previewFile(bytes);
        return 0;
    }
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        resolve(bytes.substr(0, end));
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return 0;
}
