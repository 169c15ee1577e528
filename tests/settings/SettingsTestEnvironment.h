#pragma once
// A private world for the settings tests: a fresh process context (own HOME and "/tmp", the
// test-host flag set), and fresh file system, preferences, keychain and log store, all put back
// when the test ends.
#include <memory>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Registry.h"
#include "platform/system/Keychain.h"
#include "settings/KeychainService.h"
#include "settings/PersistenceService.h"

namespace tovelin::testing {

class SettingsTestEnvironment {
  public:
    SettingsTestEnvironment()
        : files(std::make_shared<platform::FileSystem>()),
          preferences(std::make_shared<platform::Preferences>()),
          keychain(std::make_shared<platform::system::Keychain>()),
          logs(std::make_shared<platform::LogStore>()),
          previousFiles_(platform::FileSystem::install(files)),
          previousPreferences_(platform::Preferences::install(preferences)),
          previousKeychain_(platform::system::Keychain::install(keychain)),
          previousLogs_(platform::LogStore::install(logs)) {
        logs->setEchoesToStandardError(false);
        platform::Registry::reset();
    }
    ~SettingsTestEnvironment() {
        platform::Registry::reset();
        platform::LogStore::install(previousLogs_);
        platform::system::Keychain::install(previousKeychain_);
        platform::Preferences::install(previousPreferences_);
        platform::FileSystem::install(previousFiles_);
    }

    platform::ProcessContext& context() { return temporary_.context(); }
    /// Whether the process runs under a test host; set before making a keychain service.
    void setTestHost(bool testHost) { temporary_.context().isRunningUnderTestHost = testHost; }
    std::string supportDirectory() { return temporary_.context().home + "/support"; }

    platform::TemporaryProcessContext temporary_;
    std::shared_ptr<platform::FileSystem> files;
    std::shared_ptr<platform::Preferences> preferences;
    std::shared_ptr<platform::system::Keychain> keychain;
    std::shared_ptr<platform::LogStore> logs;

  private:
    std::shared_ptr<platform::FileSystem> previousFiles_;
    std::shared_ptr<platform::Preferences> previousPreferences_;
    std::shared_ptr<platform::system::Keychain> previousKeychain_;
    std::shared_ptr<platform::LogStore> previousLogs_;
};

}  // namespace tovelin::testing
