#pragma once
// What the shared UI library's tests start from: a simulated desktop on the virtual clock (the
// application object, the workspace, modal answers), and one view host in the dark appearance
// the application runs in, with its inspector.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "support/ExpectOk.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

class UikitTest : public ::testing::Test {
  protected:
    /// Another application is in front, so ours starts inactive.
    TestDesktop desktop{ScenarioBuilder().laptop().app("com.example.editor", "Editor").front()};
    std::shared_ptr<platform::ui::Host> host;
    std::unique_ptr<platform::ui::Inspector> inspector;

    platform::ui::Inspector& show(
        platform::ui::Node root, std::optional<platform::Size> size = platform::Size{720, 600},
        platform::ui::ColorScheme scheme = platform::ui::ColorScheme::dark) {
        if (host)
            host->teardown();
        host = platform::ui::Host::make(std::move(root));
        host->setBaseEnvironment(
            [scheme](platform::ui::Environment& e) { e.colorScheme = scheme; });
        host->setProposedSize(size);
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

    void TearDown() override {
        if (host)
            host->teardown();
        inspector.reset();
        host.reset();
    }
};

}  // namespace tovelin::test
