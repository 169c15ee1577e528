/*
 * Keeps one mutex-guarded, process-wide record of running activities and two disable counts, from
 * which the two queries work out whether termination is allowed. The record points at tokens
 * without owning them; a token's destructor removes its entry, so no entry outlives its token.
 */
#include "platform/foundation/ProcessActivity.h"

#include <algorithm>
#include <mutex>

namespace tovelin::platform {

namespace {

struct ActivityState {
    std::mutex mutex;
    std::vector<const ActivityToken*> active;
    int automaticDisables = 0;
    int suddenDisables = 0;
};

ActivityState& state() {
    static ActivityState* s = new ActivityState;  // lives for the process; tokens may outlive main
    return *s;
}

// Removing a token that is not listed changes nothing, so an explicit end, or a `reset`, may be
// followed by the token's destructor.
void forget(const ActivityToken* token) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.active.erase(std::remove(s.active.begin(), s.active.end(), token), s.active.end());
}

}  // namespace

ActivityToken::~ActivityToken() {
    forget(this);
}

std::shared_ptr<ActivityToken> ProcessActivity::beginActivity(std::uint64_t options,
                                                              std::string reason) {
    // Created before the lock is taken, so if `push_back` throws, the lock is released before the
    // token's destructor asks for the same mutex.
    auto token = std::make_shared<ActivityToken>();
    token->options = options;
    token->reason = std::move(reason);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.active.push_back(token.get());
    return token;
}

// The caller's handle stays valid; the activity merely stops counting.
void ProcessActivity::endActivity(const std::shared_ptr<ActivityToken>& token) {
    if (token)
        forget(token.get());
}

void ProcessActivity::disableAutomaticTermination(const std::string&) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ++s.automaticDisables;
}

void ProcessActivity::enableAutomaticTermination(const std::string&) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    --s.automaticDisables;
}

void ProcessActivity::disableSuddenTermination() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ++s.suddenDisables;
}

void ProcessActivity::enableSuddenTermination() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    --s.suddenDisables;
}

bool ProcessActivity::automaticTerminationAllowed() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    bool held = std::any_of(s.active.begin(), s.active.end(), [](const ActivityToken* t) {
        return (t->options & ActivityOptions::automaticTerminationDisabled) != 0;
    });
    // Both sources must agree: one activity with the option bit is enough to refuse, whatever the
    // count. Two disables and one enable leave 1, which refuses; a second enable brings 0, which
    // allows.
    return !held && s.automaticDisables <= 0;
}

bool ProcessActivity::suddenTerminationAllowed() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    bool held = std::any_of(s.active.begin(), s.active.end(), [](const ActivityToken* t) {
        return (t->options & ActivityOptions::suddenTerminationDisabled) != 0;
    });
    return !held && s.suddenDisables <= 0;
}

std::vector<std::string> ProcessActivity::activeActivityReasons() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> out;
    // Copies the texts under the lock, since a token may be destroyed as soon as it is released.
    for (const auto* token : s.active)
        out.push_back(token->reason);
    return out;
}

void ProcessActivity::reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.active.clear();
    s.automaticDisables = 0;
    s.suddenDisables = 0;
}

}  // namespace tovelin::platform
