#pragma once
// What the automatic triggers' tests start from: the manager's fixture (a test desktop on the
// virtual clock, a fresh log store, the recording stand-ins) with the real trigger services in
// place of the stand-ins, each holding its manager link as after the deferred set-up. A trigger
// that fires reaches the real profile workflow: a show-icons action lands as
// "visibility.showHiddenItems" in the trace, a profile's application as the profile workflow's
// "Applied profile <name> reason=<reason>" line.
#include <gtest/gtest.h>

#include <string>

#include "app/ManagerTestSupport.h"
#include "app/MenuBarProfileWorkflow.h"
#include "settings/PersistenceService.h"
#include "triggers/FocusModeService.h"
#include "triggers/NetworkTriggerService.h"
#include "triggers/ScheduleTriggerService.h"
#include "triggers/ScriptTriggerService.h"
#include "triggers/TriggerService.h"

namespace tovelin::test {

class TriggerTest : public ManagerTest {
  protected:
    explicit TriggerTest(platform::desktop::Scenario scenario = ScenarioBuilder().laptop().build())
        : ManagerTest(std::move(scenario)) {}

    /// A headless manager with the real trigger services, linked to it.
    MenuBarManager& makeTriggerManager() {
        MenuBarManagerServices services = fakes.services();
        services.triggerService = nullptr;
        services.networkTriggerService = nullptr;
        services.focusModeService = nullptr;
        services.scheduleTriggerService = nullptr;
        services.scriptTriggerService = nullptr;
        manager = MenuBarManager::make(PersistenceService::shared(), nullptr, services);
        manager->visibilityWorkflow();  // the recording one, so the trace shows the actions
        manager->triggerService->menuBarManager = manager;
        manager->networkTriggerService->menuBarManager = manager;
        manager->focusModeService->menuBarManager = manager;
        manager->scheduleTriggerService->menuBarManager = manager;
        manager->scriptTriggerService->menuBarManager = manager;
        return *manager;
    }

    void changeSettings(const std::function<void(TovelinSettings&)>& change) {
        manager->settings.modify(change);
    }

    /// A saved profile the trigger actions can name.
    TovelinProfile saveProfile(const std::string& name) {
        TovelinProfile profile;
        profile.name = name;
        profile.createdAt = profile.modifiedAt = desktop.loop().wallNow();
        EXPECT_TRUE(PersistenceService::shared()->saveProfile(profile));
        return profile;
    }

    int shows() const {
        return static_cast<int>(fakes.trace->starting("visibility.showHiddenItems").size());
    }
    int applications(const std::string& name, const std::string& reason) const {
        auto lines = logLines("MenuBarProfileWorkflow");
        return static_cast<int>(std::count(lines.begin(), lines.end(),
                                           "Applied profile " + name + " reason=" + reason));
    }
};

}  // namespace tovelin::test
