#pragma once
// What the settings views' tests start from: the triggers' fixture (a desktop on the virtual
// clock, a headless manager over the recording stand-ins with the real trigger services), that
// manager installed as the shared one the views reach, and one view host in the dark appearance
// with its inspector. A headless manager does not observe its settings, so a test reads what a
// control wrote straight from `manager->settings`.
#include <gtest/gtest.h>

#include <memory>

#include "platform/runtime/Registry.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "support/ExpectOk.h"
#include "triggers/TriggerTestSupport.h"

namespace tovelin::test {

class SettingsViewTest : public TriggerTest {
  protected:
    explicit SettingsViewTest(
        platform::desktop::Scenario scenario =
            ScenarioBuilder().laptop().app("com.example.editor", "Editor").front().build())
        : TriggerTest(std::move(scenario)) {
        makeTriggerManager();
        platform::Registry::install<MenuBarManager>(manager);
    }
    ~SettingsViewTest() override {
        if (host)
            host->teardown();
        inspector.reset();
        host.reset();
        platform::Registry::install<MenuBarManager>(nullptr);
    }

    platform::ui::Inspector& show(platform::ui::Node root) {
        if (host)
            host->teardown();
        host = platform::ui::Host::make(std::move(root));
        host->setBaseEnvironment(
            [](platform::ui::Environment& e) { e.colorScheme = platform::ui::ColorScheme::dark; });
        host->setProposedSize(platform::Size{720, 2400});
        inspector = std::make_unique<platform::ui::Inspector>(host);
        inspector->flush();
        return *inspector;
    }
    platform::ui::Inspector& ui() { return *inspector; }
    /// Renders what the last actions changed (actions never render inside themselves).
    void settle() {
        desktop.runUntilIdle();
        inspector->flush();
    }
    const TovelinSettings& settings() const { return manager->settings.peek(); }

    std::shared_ptr<platform::ui::Host> host;
    std::unique_ptr<platform::ui::Inspector> inspector;
};

}  // namespace tovelin::test
