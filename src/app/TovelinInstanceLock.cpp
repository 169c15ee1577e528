/*
 * Takes the instance lock and decides whether a launch may go on while another process holds it.
 * refusalBeforeLaunch tries take first; only an error that names a held lock leads on to
 * unreachable, which probes the control sockets. takeWithin polls take on the shared object, so a
 * lock it wins stays in lock_ after the coroutine has ended.
 */
#include "app/TovelinInstanceLock.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/control/ControlClient.h"
#include "platform/control/ControlFolder.h"
#include "platform/control/ControlProtocol.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

constexpr const char* kNotStarting = "Not starting a second one.";

/// Why the instance holding the lock cannot be handed over to; none when it answers.
std::optional<std::string> unreachable(std::optional<int> holder) {
    using namespace platform::control;
    auto instances = discoverInstances(platform::ProcessContext::current()->processIdentifier,
                                       std::chrono::milliseconds(2000));
    if (!instances)
        return "It cannot be reached: " + instances.error().description();
    // With a known holder only that process counts: when 412 holds the lock and only 500 answers,
    // the launch is still refused, since 500 could not let the lock go. Without a known holder, an
    // answer from any instance will do.
    const auto answers = [&](const ControlInstance& instance) {
        return !instance.busy && (!holder || instance.processIdentifier == *holder);
    };
    if (std::any_of(instances->begin(), instances->end(), answers))
        return std::nullopt;
    const auto busy = [&](const ControlInstance& instance) {
        return instance.busy && (!holder || instance.processIdentifier == *holder);
    };
    if (std::any_of(instances->begin(), instances->end(), busy))
        return std::string("It is too busy to answer.");
    return fmt::format("It cannot be reached: no control socket of it answers in “{}”.",
                       controlFolderPath());
}

}  // namespace

std::shared_ptr<TovelinInstanceLock> TovelinInstanceLock::shared() {
    return platform::Registry::instance<TovelinInstanceLock>(
        [] { return std::make_shared<TovelinInstanceLock>(); });
}

std::string TovelinInstanceLock::path() {
    return platform::ProcessContext::current()->applicationSupportDirectory() +
           "/Tovelin/instance.lock";
}

platform::Result<void> TovelinInstanceLock::take() {
    if (lock_)
        return {};
    auto taken = platform::control::InstanceLock::acquire(path());
    if (!taken)
        return platform::fail(taken.error());
    lock_ = std::move(*taken);
    return {};
}

platform::Async<platform::Result<void>> TovelinInstanceLock::takeWithin(double seconds) {
    const auto deadline = platform::now() + platform::seconds(seconds);
    while (true) {
        auto taken = shared()->take();
        // The attempt comes before the deadline test, so zero seconds still makes one try, and the
        // caller gets the error of the last one.
        if (taken || platform::now() >= deadline)
            co_return taken;
        bool slept = co_await platform::sleep(platform::seconds(0.1));
        (void)slept;  // cancelled: the next try is the last but one
    }
}

std::optional<std::string> TovelinInstanceLock::refusalBeforeLaunch(bool mayHandOver) {
    auto taken = take();
    if (taken)
        return std::nullopt;
    const std::string held = taken.error().description();
    // Other errors do not show that a second instance exists, so they go back unchanged, without a
    // probe.
    if (!platform::control::isControlError(taken.error(),
                                           platform::control::ControlErrorCode::instanceLocked))
        return held;
    if (!mayHandOver)
        return fmt::format("{} {}", held, kNotStarting);
    if (auto why = unreachable(platform::control::InstanceLock::holderOf(path())))
        return fmt::format("{} {} {}", held, *why, kNotStarting);
    // This none is returned without the lock being held; isHeld() tells it apart from the none
    // above.
    return std::nullopt;
}

}  // namespace tovelin
