/*
 * Keeps one process-wide centre behind a global mutex; the centre holds the last list handed over,
 * its tile colour and an update count behind a mutex of its own. Readers get copies, and spoken
 * phrases are worked out anew at each call.
 */
#include "platform/intents/AppShortcuts.h"

#include <string_view>
#include <utility>

namespace tovelin::platform::intents {

namespace {
std::mutex appShortcutsMutex;
std::shared_ptr<AppShortcutsCenter> installedCenter;
}  // namespace

std::shared_ptr<AppShortcutsCenter> AppShortcutsCenter::current() {
    std::lock_guard lock(appShortcutsMutex);
    // Made on first use, and again after `install` was given null, so the result is never null.
    if (!installedCenter) {
        installedCenter = std::make_shared<AppShortcutsCenter>();
    }
    return installedCenter;
}

std::shared_ptr<AppShortcutsCenter> AppShortcutsCenter::install(
    std::shared_ptr<AppShortcutsCenter> center) {
    std::lock_guard lock(appShortcutsMutex);
    // Returns the centre replaced, null if there was none, so a caller can put it back.
    return std::exchange(installedCenter, std::move(center));
}

void AppShortcutsCenter::updateAppShortcutParameters(std::vector<AppShortcut> shortcuts,
                                                     std::string tileColor) {
    std::lock_guard lock(mutex_);
    shortcuts_ = std::move(shortcuts);
    tileColor_ = std::move(tileColor);
    ++updates_;
}

std::vector<AppShortcut> AppShortcutsCenter::shortcuts() const {
    std::lock_guard lock(mutex_);
    return shortcuts_;
}

std::string AppShortcutsCenter::tileColor() const {
    std::lock_guard lock(mutex_);
    return tileColor_;
}

int AppShortcutsCenter::updateCount() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

std::vector<std::string> AppShortcutsCenter::spokenPhrases(
    const std::string& applicationName) const {
    std::lock_guard lock(mutex_);
    constexpr std::string_view token = applicationNameToken;
    std::vector<std::string> spoken;
    for (const auto& shortcut : shortcuts_) {
        // A copy, so the stored phrase keeps its token.
        for (std::string phrase : shortcut.phrases) {
            // The search goes on behind the inserted name, so a name that itself contains the
            // token is not expanded again.
            for (auto at = phrase.find(token); at != std::string::npos;
                 at = phrase.find(token, at + applicationName.size())) {
                phrase.replace(at, token.size(), applicationName);
            }
            spoken.push_back(std::move(phrase));
        }
    }
    return spoken;
}

}  // namespace tovelin::platform::intents
