#pragma once
// What the welcome gate's tests share: a gate for this application (or another name) with a few
// features, shown on its own host, and helpers that page through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "uikit/onboarding/WelcomeGateView.h"

namespace tovelin::test {

class WelcomeGateTest : public UikitTest {
  protected:
    static std::vector<vellui::WelcomeGateIconText> features(int count) {
        std::vector<vellui::WelcomeGateIconText> out;
        for (int i = 1; i <= count; ++i)
            out.push_back({"star." + std::to_string(i), "Feature " + std::to_string(i)});
        return out;
    }
    static vellui::WelcomeGateView gate(
        int initialPage = 0, std::optional<vellui::WelcomeGatePermissionConfig> config = {},
        std::string appName = "Tovelin", int featureCount = 3) {
        return vellui::WelcomeGateView(std::move(appName), "menubar.rectangle",
                                       features(featureCount), std::move(config), initialPage);
    }
    platform::ui::Inspector& showGate(vellui::WelcomeGateView v) {
        return show(platform::ui::view(std::move(v)), platform::Size{700, 520});
    }
    void press(const std::string& title) {
        ASSERT_TRUE(
            ui().find(platform::ui::by::text(title).withKind(platform::ui::NodeKind::button))
                .press());
        settle();
    }
    bool hasButton(const std::string& title) {
        return ui().exists(platform::ui::by::text(title).withKind(platform::ui::NodeKind::button));
    }
};

}  // namespace tovelin::test
