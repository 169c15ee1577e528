#pragma once
// The published holder of the settings record and the one door through which it is loaded from,
// saved to and reset in the settings file. The central manager creates it, keeps its own published
// copy and copies that into the controller before every save. Failures the caller does not want to
// handle become log lines (subsystem "com.tovelin.app", category "SettingsController").
//
// Main thread only; loading and saving are synchronous file operations.
#include <memory>

#include "platform/foundation/Result.h"
#include "platform/runtime/Published.h"
#include "settings/PersistenceService.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

class SettingsControllerProtocol {
  public:
    virtual ~SettingsControllerProtocol() = default;
    virtual platform::Result<void> loadThrowing() = 0;
    virtual void load() = 0;
    virtual platform::Result<void> saveThrowing() = 0;
    virtual void save() = 0;
    virtual void reset() = 0;
};

class SettingsController : public platform::ObservableObject, public SettingsControllerProtocol {
  public:
    /// `settings` starts as the default record; nothing is read yet.
    explicit SettingsController(std::shared_ptr<PersistenceServiceProtocol> persistence);

    /// Fires the controller's objectWillChange before each change.
    platform::Published<TovelinSettings> settings{this, TovelinSettings{}};
    const std::shared_ptr<PersistenceServiceProtocol> persistence;
    /// Whether the last write failed (a full disk): the file then holds an older record than
    /// `settings` until a write succeeds.
    bool lastSaveFailed = false;

    /// Publishes the loaded record (migrations applied); on failure `settings` stays as it was.
    platform::Result<void> loadThrowing() override;
    /// As `loadThrowing`, but a failure is logged and the default record published.
    void load() override;
    /// Writes the current record; on failure nothing is logged here.
    platform::Result<void> saveThrowing() override;
    /// As `saveThrowing`, but a failure is logged.
    void save() override;
    /// Publishes the default record, then puts back the onboarding and health-check flags and the
    /// layout restore point with its date, each as its own change, and saves.
    void reset() override;
};

}  // namespace tovelin
