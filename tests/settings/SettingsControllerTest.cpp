// The settings controller: load, save and reset with their publications and log lines.
#include <gtest/gtest.h>

#include <cerrno>

#include "SettingsTestEnvironment.h"
#include "settings/SettingsController.h"

namespace tovelin {
namespace {

using platform::FileOperation;

// Runs the settings controller on a PersistenceService whose files and log lines the test
// environment can inspect and make fail. The controller publishes the current record through its
// settings member; load, save and reset move it between memory and the file. The throwing variants
// report a failure to the caller, while the plain ones log it.
class SettingsControllerTest : public ::testing::Test {
  protected:
    SettingsControllerTest()
        : persistence(std::make_shared<PersistenceService>(
              std::make_shared<KeychainService>("com.tovelin.app"), env.supportDirectory())),
          controller(persistence) {}

    std::vector<std::string> logLines() { return env.logs->messages("SettingsController"); }
    // Writes the text past the persistence service, so that a test can plant content the service
    // would not produce. A failed ASSERT here leaves only this helper, not the calling test.
    void writeSettingsFile(const std::string& text) {
        ASSERT_TRUE(env.files->createDirectory(env.supportDirectory()));
        ASSERT_TRUE(env.files->writeFile(persistence->settingsFilePath(), text));
    }

    // The order of these members matters: the constructor asks env for the support directory, and
    // the controller is built from persistence. Destruction runs in reverse, so env outlives both.
    tovelin::testing::SettingsTestEnvironment env;
    std::shared_ptr<PersistenceService> persistence;
    SettingsController controller;
};

TEST_F(SettingsControllerTest, LoadPublishesTheFileOrDefaults) {
    EXPECT_EQ(controller.settings.get(), TovelinSettings{});
    writeSettingsFile(R"({"autoRehide": false, "hasCompletedOnboarding": true,
                          "hasCompletedHealthWizard": true})");
    controller.load();
    EXPECT_FALSE(controller.settings.get().autoRehide);
    EXPECT_EQ(logLines().back(), "Settings loaded successfully");

    // The number 0 is not taken for false, so decoding fails on this key.
    writeSettingsFile(R"({"autoRehide": 0})");
    auto thrown = controller.loadThrowing();
    EXPECT_FALSE(thrown);
    EXPECT_FALSE(controller.settings.get().autoRehide);  // unchanged by a failed loadThrowing

    // The same bad file through load() does replace the published record, with the defaults.
    controller.load();
    EXPECT_EQ(controller.settings.get(), TovelinSettings{});
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(logLines().back().rfind("Failed to load settings, using defaults: ", 0), 0u)
        << logLines().back();
    EXPECT_NE(logLines().back().find("autoRehide"), std::string::npos);

    // The next save replaces the unreadable file, whose bytes were kept beside it.
    controller.save();
    EXPECT_TRUE(persistence->loadSettings());
    EXPECT_EQ(*env.files->readFile(persistence->settingsFilePath() + ".damaged"),
              R"({"autoRehide": 0})");
}

TEST_F(SettingsControllerTest, SaveAndItsFailure) {
    TovelinSettings changed;
    changed.spacerCount = 2;
    controller.settings.set(changed);
    ASSERT_TRUE(controller.saveThrowing());
    EXPECT_EQ(persistence->loadSettings()->spacerCount, 2);
    EXPECT_EQ(logLines().back(), "Settings saved successfully");

    // The fault stays in force for both save attempts below.
    env.files->injectFault(env.supportDirectory(), FileOperation::write, EROFS);
    const auto before = logLines().size();
    EXPECT_FALSE(controller.saveThrowing());
    EXPECT_EQ(logLines().size(), before);  // nothing logged here
    controller.save();
    EXPECT_EQ(logLines().back().rfind("Failed to save settings: ", 0), 0u);
    EXPECT_EQ(controller.settings.get().spacerCount, 2);  // the change stays in memory
}

TEST_F(SettingsControllerTest, ResetPublishesDefaultsThenEachKeptField) {
    // The first two values must be lost in the reset; the four after them must survive it.
    TovelinSettings current;
    current.autoRehide = false;
    current.showOnHover = true;
    current.hasCompletedOnboarding = true;
    current.hasCompletedHealthWizard = true;
    current.layoutRescueRestorePoint = TovelinLayoutSnapshot{};
    current.layoutRescueRestorePoint->mainPosition = 42;
    current.layoutRescueRestorePointCreatedAt = platform::Date{700000000};
    // Set before subscribing, so this publication is not among those counted.
    controller.settings.set(current);

    std::vector<TovelinSettings> published;
    int willChange = 0;
    auto subscription =
        controller.settings.subscribe([&](const TovelinSettings& s) { published.push_back(s); });
    auto willChangeSubscription = controller.objectWillChange().subscribe([&] { ++willChange; });

    // With writing blocked, the publications below show that the reset in memory does not depend
    // on the save.
    env.files->injectFault(env.supportDirectory(), FileOperation::write, EROFS);
    controller.reset();

    // One publication for the defaults and one for each of the four kept fields. Checking that the
    // next field is still unset pins their order: onboarding, health wizard, restore point, then
    // its date.
    ASSERT_EQ(published.size(), 5u);
    EXPECT_EQ(willChange, 5);
    EXPECT_EQ(published[0], TovelinSettings{});
    EXPECT_TRUE(published[1].hasCompletedOnboarding);
    EXPECT_FALSE(published[1].hasCompletedHealthWizard);
    EXPECT_TRUE(published[2].hasCompletedHealthWizard);
    EXPECT_FALSE(published[2].layoutRescueRestorePoint.has_value());
    EXPECT_EQ(published[3].layoutRescueRestorePoint, current.layoutRescueRestorePoint);
    EXPECT_FALSE(published[3].layoutRescueRestorePointCreatedAt.has_value());

    TovelinSettings expected;
    expected.hasCompletedOnboarding = true;
    expected.hasCompletedHealthWizard = true;
    expected.layoutRescueRestorePoint = current.layoutRescueRestorePoint;
    expected.layoutRescueRestorePointCreatedAt = current.layoutRescueRestorePointCreatedAt;
    EXPECT_EQ(published[4], expected);
    EXPECT_EQ(controller.settings.get(), expected);

    const auto lines = logLines();
    // With fewer than two lines, the unsigned size() - 2 would wrap around.
    ASSERT_GE(lines.size(), 2u);
    // The failed save is logged first, and the reset still reports its end.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Failed to save settings: ", 0), 0u);
    EXPECT_EQ(lines.back(), "Settings reset to defaults");

    env.files->clearFaults();
    // A second reset starts from the already reduced record, so the kept fields must survive
    // again, this time into the file.
    controller.reset();
    EXPECT_EQ(*persistence->loadSettings(), expected);
}

}  // namespace
}  // namespace tovelin
