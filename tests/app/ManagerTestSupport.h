#pragma once
// A fixture for the central manager: a test desktop (virtual clock, private home, fresh
// preferences and single instances), a fresh log store to assert log lines on, the shared
// persistence service of that home, and the recording stand-ins of ManagerFakes. `makeManager`
// builds a manager over them; by default it is headless, as any manager in a test host is, and
// `uiTesting` lets it run its start-up as the application would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "platform/foundation/LogStore.h"
#include "settings/PersistenceService.h"
#include "support/ManagerFakes.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

class ManagerTest : public ::testing::Test {
  protected:
    explicit ManagerTest(platform::desktop::Scenario scenario = ScenarioBuilder().laptop().build())
        : desktop(std::move(scenario)), logs(std::make_shared<platform::LogStore>()) {
        logs->setEchoesToStandardError(false);
        previousLogs = platform::LogStore::install(logs);
    }
    ~ManagerTest() override {
        manager.reset();
        platform::LogStore::install(previousLogs);
    }

    /// A manager over the fakes; with `uiTesting` the start-up runs (the deferred set-up after
    /// its delay).
    MenuBarManager& makeManager(bool uiTesting = false) {
        if (uiTesting)
            desktop.context().environment.emplace("TOVELIN_UI_TESTING", "1");
        manager = MenuBarManager::make(PersistenceService::shared(), nullptr, fakes.services());
        return *manager;
    }

    /// A headless manager whose own status items were set up on the desktop by the real set-up
    /// and recovery workflows, after the first hide had its time.
    MenuBarManager& makeManagerWithStatusItems() {
        MenuBarManagerServices services = fakes.services();
        services.statusItemSetupWorkflow = nullptr;
        services.statusItemRecoveryWorkflow = nullptr;
        manager = MenuBarManager::make(PersistenceService::shared(), nullptr, services);
        manager->statusItemSetupWorkflow().setupStatusItems();
        desktop.runFor(1);
        return *manager;
    }

    std::vector<std::string> logLines(const std::string& category) const {
        return logs->messages(category);
    }
    bool logged(const std::string& category, const std::string& line) const {
        auto lines = logLines(category);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    ManagerFakes fakes;
    std::shared_ptr<MenuBarManager> manager;
};

}  // namespace tovelin::test
