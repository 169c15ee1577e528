#pragma once
// What the welcome window's tests start from: a manager over the recording stand-ins, made the
// shared one, the real onboarding controller in place of the start-up tests' stand-in, the
// Accessibility trust of the simulated system, and helpers that write preference files into the
// private home and render a view on its own.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/ManagerTestSupport.h"
#include "onboarding/OnboardingController.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"

namespace tovelin::test {

class OnboardingTest : public ManagerTest {
  protected:
    OnboardingTest() : world(platform::desktop::AccessibilityWorld::of(desktop.desktopPointer())) {
        makeManager();
        platform::Registry::install<MenuBarManager>(manager);
        controller = std::make_shared<OnboardingController>();
        platform::Registry::install<OnboardingController>(controller);
    }
    ~OnboardingTest() override {
        if (host)
            host->teardown();
    }

    /// Writes `bytes` as "~/Library/Preferences/<name>"; its full path.
    std::string writePreferences(const std::string& name, const std::string& bytes = "") {
        auto files = platform::FileSystem::current();
        const std::string folder = desktop.context().path("~/Library/Preferences");
        (void)files->createDirectory(folder);
        EXPECT_TRUE(files->writeFile(folder + "/" + name, bytes));
        return folder + "/" + name;
    }

    /// Renders `root` on its own host, offered `size`, in the dark appearance.
    platform::ui::Inspector& show(platform::ui::Node root,
                                  std::optional<platform::Size> size = platform::Size{700, 460}) {
        if (host)
            host->teardown();
        host = platform::ui::Host::make(std::move(root));
        host->setBaseEnvironment(
            [](platform::ui::Environment& e) { e.colorScheme = platform::ui::ColorScheme::dark; });
        host->setProposedSize(size);
        inspector = std::make_unique<platform::ui::Inspector>(host);
        inspector->flush();
        return *inspector;
    }
    platform::ui::Inspector& ui() { return *inspector; }
    /// Runs what the last actions started, then renders.
    void settle(double seconds = 0) {
        if (seconds > 0)
            desktop.runFor(seconds);
        desktop.runUntilIdle();
        inspector->flush();
    }

    std::shared_ptr<platform::desktop::AccessibilityWorld> world;
    std::shared_ptr<OnboardingController> controller;
    std::shared_ptr<platform::ui::Host> host;
    std::unique_ptr<platform::ui::Inspector> inspector;
};

}  // namespace tovelin::test
