#pragma once
// The Control tab's fixture: the settings views' manager and host, the Control tab shown, and
// the modal sessions (panels, alerts) and authentication prompts the page opens, answered as
// the person at the screen would.
#include <gtest/gtest.h>

#include <string>

#include "SettingsUiTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/system/LocalAuthentication.h"
#include "settingsui/GeneralSettingsView.h"

namespace tovelin::test {

class GeneralSettingsTest : public SettingsViewTest {
  protected:
    using Answer = platform::system::AuthenticationAnswer;
    using Outcome = platform::system::AuthenticationOutcome;

    platform::ui::Inspector& showControlTab() {
        return show(platform::ui::view(GeneralSettingsView{}));
    }
    platform::appkit::ModalAnswers& modals() {
        return platform::appkit::Application::shared()->modals();
    }
    platform::system::LocalAuthentication& authentication() {
        return *platform::system::LocalAuthentication::current();
    }
    platform::ui::NodeRef button(const std::string& title) {
        return ui().find(platform::ui::by::kind(platform::ui::NodeKind::button).withLabel(title));
    }
    platform::ui::NodeRef toggle(const std::string& label) {
        return ui().find(platform::ui::by::kind(platform::ui::NodeKind::toggle).withLabel(label));
    }
    void press(const std::string& title) {
        EXPECT_OK(button(title).press());
        settle();
    }
    void flip(const std::string& label) {
        EXPECT_OK(toggle(label).toggle());
        settle();
    }
    bool isSelected(const std::string& title) {
        return button(title).attribute("isSelected") == platform::ui::AttributeValue(true);
    }
    /// The titles of the alerts shown so far.
    std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (const auto& record : modals().history()) {
            if (record.kind == platform::appkit::ModalKind::alert)
                titles.push_back(record.title);
        }
        return titles;
    }
    std::vector<std::string> settingsLog() const { return logLines("Settings"); }
    bool loggedSettings(const std::string& line) const { return logged("Settings", line); }
};

}  // namespace tovelin::test
