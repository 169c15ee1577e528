#pragma once
// Small helpers of the scan tests: run a coroutine to its end on the test's virtual loop, read
// identities and logs, and shape scenario applications the builder has no words for.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/LogStore.h"
#include "platform/runtime/TaskGroup.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

/// Runs the task until it ends (at most `timeout` virtual seconds) and gives its value.
template <class T>
T finish(TestDesktop& desktop, const platform::Task<T>& task, double timeout = 600) {
    EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, timeout)) << "task did not end";
    return task.result().value_or(T{});
}

/// One position as the tests compare it.
struct Seen {
    std::string identity;
    double x = 0;
    double width = 0;
    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& s, std::ostream* out) {
    *out << "{" << s.identity << ", " << s.x << ", " << s.width << "}";
}

inline std::vector<Seen> seen(const std::vector<MenuBarItemPosition>& positions) {
    std::vector<Seen> out;
    for (const auto& p : positions)
        out.push_back({p.app.uniqueId(), p.x, p.width});
    return out;
}

inline std::vector<std::string> identities(const std::vector<MenuBarItemPosition>& positions) {
    std::vector<std::string> out;
    for (const auto& p : positions)
        out.push_back(p.app.uniqueId());
    return out;
}

inline std::vector<std::string> identities(const std::vector<RunningApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps)
        out.push_back(a.uniqueId());
    return out;
}

inline const MenuBarItemPosition* find(const std::vector<MenuBarItemPosition>& positions,
                                       const std::string& identity) {
    auto it = std::find_if(positions.begin(), positions.end(),
                           [&](const auto& p) { return p.app.uniqueId() == identity; });
    return it == positions.end() ? nullptr : &*it;
}

/// The scenario application with this id (the test fails when there is none).
inline platform::desktop::ApplicationSpec& application(platform::desktop::Scenario& scenario,
                                                       const std::string& id) {
    for (auto& app : scenario.applications)
        if (app.id == id)
            return app;
    ADD_FAILURE() << "no application " << id;
    return scenario.applications.front();
}

/// The scenario's menu-bar item with this identifier.
inline platform::desktop::StatusItemSpec& barItem(platform::desktop::Scenario& scenario,
                                                  const std::string& identifier) {
    for (auto& item : scenario.menuBar)
        if (item.identifier == identifier)
            return item;
    ADD_FAILURE() << "no item " << identifier;
    return scenario.menuBar.front();
}

/// Makes the application a top-bar host: no extras menu bar, its own full-width bar holding
/// these items (right to left).
inline void makeTopBarHost(platform::desktop::Scenario& scenario, const std::string& id,
                           const std::vector<std::pair<std::string, double>>& items) {
    auto& app = application(scenario, id);
    app.topBarHost = true;
    app.hasExtrasMenuBar = false;
    for (const auto& [identifier, width] : items) {
        platform::desktop::StatusItemSpec spec;
        spec.owner = id;
        spec.identifier = identifier;
        spec.title = identifier;
        spec.width = width;
        app.barItems.push_back(spec);
    }
}

/// Every kind of owner the scan meets, on one plain screen.
inline platform::desktop::Scenario everyKindOfOwner() {
    platform::desktop::Scenario s = ScenarioBuilder()
                                        .screen(platform::Rect{0, 0, 1512, 982})
                                        .systemItems()
                                        .app("com.apple.systemuiserver", "SystemUIServer")
                                        .item("com.apple.menuextra.spotlight", 28)
                                        .app("com.vendor.alpha", "Alpha")
                                        .item("alpha.left", 24)
                                        .item("alpha.right", 30)
                                        .app("com.vendor.twin", "Twin")
                                        .item("twin.same", 24)
                                        .item("twin.same", 28)
                                        .app("com.apple.qqtool", "QQ Tool")
                                        .item("qq.one", 20)
                                        .item("qq.two", 26)
                                        .app("com.vendor.legacy", "Legacy")
                                        .item(std::nullopt, 22)
                                        .windowOnly()
                                        .app("com.vendor.probe", "Probe")
                                        .item("probe.main", 26)
                                        .app("com.vendor.topbar", "TopBar")
                                        .build();
    application(s, "com.vendor.legacy").hasExtrasMenuBar = false;
    barItem(s, "probe.main").accessibility = {{"hitTestOnly", true}};
    barItem(s, "qq.one").title = "zq1";
    barItem(s, "qq.two").title = "zq2";
    makeTopBarHost(s, "com.vendor.topbar", {{"topbar.cpu", 44}, {"topbar.net", 40}});
    return s;
}

/// Installs a fresh log store for the test's lifetime.
struct CapturedLogs {
    std::shared_ptr<platform::LogStore> store = std::make_shared<platform::LogStore>();
    std::shared_ptr<platform::LogStore> previous = platform::LogStore::install(store);
    ~CapturedLogs() { platform::LogStore::install(previous); }

    std::size_t count(std::string_view category, std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& line : store->messages(category))
            if (line.starts_with(prefix))
                ++n;
        return n;
    }
};

}  // namespace tovelin::test
