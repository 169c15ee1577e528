/*
 * Plays the Do Not Disturb service for a desktop: it keeps the Focus modes and the active one in
 * memory and mirrors them into two JSON files. State changes are made under mutex_; writeFiles
 * then locks again to build both documents and writes them with the lock released. The
 * damaged-text and removal calls touch only the files, so memory and disk may differ until the
 * next writeFiles. Timed changes are checked while loading, handed out by scheduledChanges, and
 * take effect when given to perform.
 */
#include "platform/desktop/FocusWorld.h"

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/desktop/PerDesktop.h"
#include "platform/desktop/TimedChanges.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::platform::desktop {

namespace {

PerDesktop<FocusWorld> gFocusWorlds;

Error scenarioError(const std::string& message) {
    return makeError("Scenario", 1, message);
}

/// Written as the service does: a temporary file beside it, renamed over it.
void writeWhole(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    // Process id and counter together keep two writers from sharing a temporary: process 412's
    // third write, if of Assertions.json, goes through Assertions.json.donotdisturb-412-3.
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::string temporary =
        path + ".donotdisturb-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // A file that could not be opened or written ends the call before the rename, and the
        // target keeps what it had.
        if (!out)
            return;
    }
    // The block above has closed the stream, which flushes its buffer; a rename while it was open
    // could put an incomplete file in place.
    fs::rename(temporary, path, error);
    if (error)
        fs::remove(temporary, error);
}

// The first key found decides, in the order perform tries them: {"active": 5, "notify": true} is
// refused for its active, and notify is not looked at. The two flags must be true, so
// {"removeFiles": false} is no change at all.
bool isKnownChange(const nlohmann::json& change) {
    if (!change.is_object())
        return false;
    if (auto active = change.find("active"); active != change.end())
        return active->is_string() || active->is_null();
    if (auto text = change.find("assertionsText"); text != change.end())
        return text->is_string();
    if (auto text = change.find("configurationsText"); text != change.end())
        return text->is_string();
    if (auto remove = change.find("removeFiles"); remove != change.end())
        return remove->is_boolean() && remove->get<bool>();
    if (auto notify = change.find("notify"); notify != change.end())
        return notify->is_boolean() && notify->get<bool>();
    return false;
}

}  // namespace

std::shared_ptr<FocusWorld> FocusWorld::of(const std::shared_ptr<Desktop>& desktop) {
    return gFocusWorlds.of(desktop);
}

std::shared_ptr<FocusWorld> FocusWorld::current() {
    return of(Desktop::current());
}

FocusWorld::FocusWorld(const std::shared_ptr<Desktop>&) {}

std::string FocusWorld::assertionsPath() {
    return ProcessContext::current()->home + "/Library/DoNotDisturb/DB/Assertions.json";
}

std::string FocusWorld::configurationsPath() {
    return ProcessContext::current()->home + "/Library/DoNotDisturb/DB/ModeConfigurations.json";
}

// Parses into locals and assigns the members only after the last check, so an error return leaves
// the earlier state whole. A successful load replaces modes, active mode and changes together.
Result<void> FocusWorld::loadFromJson(const nlohmann::json& focus) {
    if (!focus.is_object())
        return fail(scenarioError("expected an object"));
    std::vector<FocusMode> modes;
    if (auto list = focus.find("modes"); list != focus.end()) {
        if (!list->is_array())
            return fail(scenarioError("modes: expected a list"));
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& mode = (*list)[i];
            // The contains checks must come before the subscripts: mode is const, and nlohmann's
            // const operator[] requires the key to exist.
            if (!mode.is_object() || !mode.contains("identifier") ||
                !mode["identifier"].is_string() || !mode.contains("name") ||
                !mode["name"].is_string())
                return fail(scenarioError("modes[" + std::to_string(i) +
                                          "]: expected {\"identifier\": text, \"name\": text}"));
            modes.push_back(
                {mode["identifier"].get<std::string>(), mode["name"].get<std::string>()});
        }
    }
    std::optional<std::string> active;
    // A missing key and an explicit null both mean no active mode. The identifier is not compared
    // with the modes, so one that is not listed is accepted.
    if (auto value = focus.find("active"); value != focus.end() && !value->is_null()) {
        if (!value->is_string())
            return fail(scenarioError("active: expected a mode identifier or null"));
        active = value->get<std::string>();
    }
    auto changes = readTimedChanges(focus, isKnownChange,
                                    "{\"after\": seconds} with \"active\", \"assertionsText\", "
                                    "\"configurationsText\", \"removeFiles\" or \"notify\"");
    if (!changes)
        return fail(changes.error());
    {
        // writeFiles takes the same non-recursive mutex, so this scope has to end before it is
        // called.
        std::lock_guard lock(mutex_);
        modes_ = std::move(modes);
        active_ = std::move(active);
        changes_ = std::move(*changes);
        if (modes_.empty() && !active_)
            return {};  // no Focus set up: the service has written nothing
    }
    writeFiles();
    return {};
}

std::vector<std::pair<double, nlohmann::json>> FocusWorld::scheduledChanges() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

// Checks the shape first, because the get calls below rely on it; an unknown change returns false
// with nothing done. One change is applied per call, even when several keys are present.
bool FocusWorld::perform(const nlohmann::json& change) {
    if (!isKnownChange(change))
        return false;
    if (auto active = change.find("active"); active != change.end()) {
        activate(active->is_null() ? std::nullopt
                                   : std::optional<std::string>(active->get<std::string>()));
    } else if (auto text = change.find("assertionsText"); text != change.end()) {
        writeAssertionsText(text->get<std::string>());
    } else if (auto text = change.find("configurationsText"); text != change.end()) {
        writeConfigurationsText(text->get<std::string>());
    } else if (change.contains("removeFiles")) {
        removeFiles();
    } else {
        postStateChanged();
    }
    return true;
}

std::vector<FocusMode> FocusWorld::modes() const {
    std::lock_guard lock(mutex_);
    return modes_;
}

std::optional<std::string> FocusWorld::activeIdentifier() const {
    std::lock_guard lock(mutex_);
    return active_;
}

// An empty list still writes both files, unlike a load with nothing set up: the configurations
// file then holds {}.
void FocusWorld::setModes(std::vector<FocusMode> modes) {
    {
        std::lock_guard lock(mutex_);
        modes_ = std::move(modes);
    }
    writeFiles();
}

void FocusWorld::activate(std::optional<std::string> identifier) {
    {
        std::lock_guard lock(mutex_);
        active_ = std::move(identifier);
    }
    // The files come before the post: the notification carries no state, and a reader reacting to
    // it goes straight to them.
    writeFiles();
    postStateChanged();
}

// Leaves modes_ and active_ alone, so activeIdentifier still reports the earlier mode and the next
// writeFiles replaces this text.
void FocusWorld::writeAssertionsText(const std::string& text) {
    writeWhole(assertionsPath(), text);
    postStateChanged();
}

void FocusWorld::writeConfigurationsText(const std::string& text) {
    writeWhole(configurationsPath(), text);
    postStateChanged();
}

void FocusWorld::removeFiles() {
    // The error_code overloads report failure instead of throwing, and a file already missing is
    // no error; the notification goes out either way.
    std::error_code error;
    std::filesystem::remove(assertionsPath(), error);
    std::filesystem::remove(configurationsPath(), error);
    postStateChanged();
}

void FocusWorld::postStateChanged() {
    DistributedNotificationCenter::defaultCenter().post(kStateChangedNotification, kSender);
}

void FocusWorld::writeFiles() {
    nlohmann::json assertions = nlohmann::json::array();
    nlohmann::json configurations = nlohmann::json::object();
    {
        std::lock_guard lock(mutex_);
        // With no active mode the array stays empty and the file reads [], which is not the same
        // as the file being absent.
        if (active_) {
            assertions.push_back(
                {{"assertionDetails", {{"assertionDetailsModeIdentifier", *active_}}}});
        }
        // Keyed by identifier: of two modes sharing one, the later stands in the file, while
        // modes_ keeps both.
        for (const auto& mode : modes_)
            configurations[mode.identifier] = {
                {"mode", {{"name", mode.name}, {"modeIdentifier", mode.identifier}}}};
    }
    writeWhole(assertionsPath(), assertions.dump(2));
    writeWhole(configurationsPath(), configurations.dump(2));
}

}  // namespace tovelin::platform::desktop
