// Scenario files are written by hand: whatever one holds, loading must fail with a message or
// build a desktop that lays out, lists its windows, takes a drop and writes itself back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovelin::platform;
    using namespace tovelin::platform::desktop;
    auto scenario = Scenario::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!scenario)
        return 0;
    Desktop::Options options;
    options.preferences = std::make_shared<InMemoryStatusItemPreferences>();
    auto desktop = Desktop::make(*scenario, options);
    (void)desktop->describeMenuBar();
    (void)desktop->windowList(false, false);
    auto items = desktop->statusItems();
    if (!items.empty()) {
        (void)desktop->dropStatusItem(items.back().id,
                                      desktop->toEventPoint(items.front().frame.center()));
        (void)desktop->statusItemAt({100, 5});
    }
    auto again = Scenario::fromJson(scenario->toJson());
    if (!again)
        std::abort();  // what loaded must write back out loadably
    return 0;
}
