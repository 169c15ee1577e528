/*
 * Sets up a view tree that a test can drive by hand. A test calls show first, which makes the host
 * and its inspector and flushes the first render, and then finds and presses things through ui.
 */
#pragma once
// A virtual-clock loop and one host with its inspector: what every view test starts from.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/runtime/MainLoop.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "support/ExpectOk.h"

namespace tovelin::platform::ui::test {

class ViewTest : public ::testing::Test {
  protected:
    std::unique_ptr<MainLoop> loop = MainLoop::makeVirtual();
    std::shared_ptr<Host> host;
    std::unique_ptr<Inspector> inspector;

    Inspector& show(Node root, std::optional<Size> size = std::nullopt) {
        host = Host::make(std::move(root));
        host->setProposedSize(size);
        inspector = std::make_unique<Inspector>(host);
        inspector->flush();
        return *inspector;
    }
    // Valid only after show; until then the pointer is null.
    Inspector& ui() { return *inspector; }

    // The host may be null when a test never called show. The loop is released later, with the
    // fixture, so it outlives both.
    void TearDown() override {
        if (host)
            host->teardown();
        inspector.reset();
        host.reset();
    }
};

}  // namespace tovelin::platform::ui::test
