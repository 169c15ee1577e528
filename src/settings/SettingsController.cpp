/*
 * Moves the settings record between its published holder and the persistence service. The throwing
 * variants do the work and hand errors back, while `load` and `save` wrap them and turn an error
 * into a log line. A load replaces the whole record in one change, and a reset builds a new record
 * in steps and ends in `save`.
 */
#include "settings/SettingsController.h"

#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

platform::Logger settingsControllerLog() {
    return platform::Logger{"com.tovelin.app", "SettingsController"};
}

}  // namespace

SettingsController::SettingsController(
    std::shared_ptr<PersistenceServiceProtocol> persistenceService)
    : persistence(std::move(persistenceService)) {}

platform::Result<void> SettingsController::loadThrowing() {
    auto loaded = persistence->loadSettings();
    if (!loaded) {
        return platform::fail(loaded.error());
    }
    settings.set(std::move(*loaded));
    settingsControllerLog().info("Settings loaded successfully");
    return {};
}

void SettingsController::load() {
    if (auto loaded = loadThrowing(); !loaded) {
        settingsControllerLog().error("Failed to load settings, using defaults: %s",
                                      loaded.error().description());
        // Only the published record falls back here; nothing is written until a later save, which
        // would then store these defaults.
        settings.set(TovelinSettings{});
    }
}

platform::Result<void> SettingsController::saveThrowing() {
    if (auto saved = persistence->saveSettings(settings.get()); !saved) {
        // Set here and not in `save`, so both ways of saving keep the flag current. Loading leaves
        // it alone.
        lastSaveFailed = true;
        return saved;
    }
    lastSaveFailed = false;
    settingsControllerLog().info("Settings saved successfully");
    return {};
}

void SettingsController::save() {
    if (auto saved = saveThrowing(); !saved) {
        settingsControllerLog().error("Failed to save settings: %s", saved.error().description());
    }
}

void SettingsController::reset() {
    // The copy must be taken before the next line overwrites the record, since the four kept
    // fields are restored from it.
    const TovelinSettings current = settings.get();
    settings.set(TovelinSettings{});
    // Observers are told of five changes in a row, the defaults and then four restores, and may
    // see the flags at their default values in between.
    settings.modify(
        [&](TovelinSettings& s) { s.hasCompletedOnboarding = current.hasCompletedOnboarding; });
    settings.modify(
        [&](TovelinSettings& s) { s.hasCompletedHealthWizard = current.hasCompletedHealthWizard; });
    settings.modify(
        [&](TovelinSettings& s) { s.layoutRescueRestorePoint = current.layoutRescueRestorePoint; });
    settings.modify([&](TovelinSettings& s) {
        s.layoutRescueRestorePointCreatedAt = current.layoutRescueRestorePointCreatedAt;
    });
    // Saving comes after the restores so that the file receives them too. If the write fails, the
    // reset record stays published and `lastSaveFailed` is true.
    save();
    settingsControllerLog().info("Settings reset to defaults");
}

}  // namespace tovelin
