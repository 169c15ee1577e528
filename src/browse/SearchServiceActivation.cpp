// One icon activation: reveal, settle, wait, resolve, click, verify, retry once, fall back, and
// arrange the rehide, leaving the diagnostics record of what happened.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

using Origin = SearchServiceSupport::ActivationOrigin;

// In milliseconds. The wait's answer only goes into the record: when the time runs out, the
// activation still goes on to resolve and click the icon.
constexpr int kOnScreenWaitMs = 1800;
// In seconds, spent after each successful reveal before the icon's position is looked at, whether
// or not the longer wait follows.
constexpr double kSettlePause = 0.08;
/// A failed first attempt slower than this gets no retry.
constexpr double kSlowAttempt = 1.5;
/// A first attempt slower than this is logged.
constexpr double kSlowAttemptLog = 1.2;
/// Icons this far from the origin are off every screen the browse panel could sit on.
constexpr double kFarOffScreen = 2000;
/// An icon this close to the front application's last menu counts as covered by the menus.
constexpr double kMenuOverlapMargin = 2;

const char* flagText(bool b) {
    return b ? "true" : "false";
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned. A text shorter than the prefix does not match.
bool beginsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Either value tells the icon apart from others of the same application; with neither, only the
// bundle identifier is left to find it by.
bool isPreciselyIdentified(const RunningApp& app) {
    return app.menuExtraIdentifier.has_value() || app.statusItemIndex.has_value();
}

}  // namespace

// The missing identifier is tested before the one that reads it, so the order of these terms
// matters. A direct left click on an icon with the identifier "org.example.item" in the bundle
// "org.example" answers false; the same icon without its identifier answers true. The final dot in
// the prefixes keeps a bundle such as "com.applepie.x" from matching.
bool SearchService::preferHardwareFirst(const RunningApp& app, bool isRightClick,
                                        ActivationOrigin origin) {
    return isRightClick || origin == Origin::browsePanel || !app.menuExtraIdentifier ||
           beginsWith(*app.menuExtraIdentifier, "com.apple.menuextra.") ||
           beginsWith(app.bundleId, "com.apple.");
}

// The test is on how the verification text begins, so a text starting with "unverified" does not
// pass. Outside a reveal or browse flow, success alone counts and the text is not looked at.
bool SearchService::acceptsAttempt(const SearchClickAttemptResult& attempt,
                                   bool revealOrBrowseFlow) {
    if (!attempt.success)
        return false;
    return !revealOrBrowseFlow || beginsWith(attempt.verification, "verified");
}

// The first reason that applies is the one recorded: an attempt that timed out after 1.6 s reads
// as timed out, not as slow. Exactly 1.5 s still gets its retry. `clickWithRetry` compares these
// texts to pick its log line, so a changed wording must be changed there too.
std::optional<std::string> SearchService::retrySkipReason(bool ownerWithoutExtrasBar, bool timedOut,
                                                          double durationSeconds) {
    if (ownerWithoutExtrasBar)
        return std::string("AXExtrasMenuBar unavailable");
    if (timedOut)
        return std::string("first attempt timed out");
    if (durationSeconds > kSlowAttempt)
        return std::string("first attempt already slow");
    return std::nullopt;
}

bool SearchService::requiresAuthenticationBeforeReveal() {
    auto manager = MenuBarManager::shared();
    return manager->settings.peek().requireAuthToShowHiddenIcons &&
           manager->hidingService->state.get() == HidingState::hidden;
}

// The gate is keyed by the identity that `activate` passed to its `begin`. Callers must therefore
// hand over the requested icon, not the resolved target, whose identity could differ.
void SearchService::finishActivation(const RunningApp& app) {
    activationGate.finish(app.uniqueId(), platform::mainLoop().wallNow());
}

// Each way out of `activate` ends here, so the browse window hears of a finish for every start it
// was told of. `releaseGate` is false only when the gate refused the activation: it is then not
// this activation's to release.
void SearchService::endActivation(const RunningApp& app, ActivationDiagnostics diagnostics,
                                  ActivationOrigin origin, bool releaseGate) {
    // A refused activation replaces the record of the one before it as well.
    lastActivationDiagnostics = std::move(diagnostics);
    if (releaseGate)
        finishActivation(app);
    if (origin == Origin::browsePanel)
        SearchWindowController::shared()->noteBrowseActivationFinished();
}

namespace {

/// What one activation knows once its icon's zone is revealed.
struct Reveal {
    // For the Hidden zone this is the workflow's answer; when false, the activation goes on
    // without the pause, the wait and the rehide.
    bool didReveal = false;
    // Set when every section was asked for. The wait for the icon is then not skipped, even when a
    // synthesized click comes first.
    bool revealedAll = false;
    bool refused = false;  // the authentication before an all-sections reveal failed
};

// The shared pointers are taken by value so that the service and the manager stay alive across the
// suspensions.
platform::Async<Reveal> revealFor(std::shared_ptr<SearchService> self,
                                  std::shared_ptr<MenuBarManager> manager, bool all) {
    Reveal r;
    // Under a move's shield every section is in sight only until its teardown hides them again,
    // and its drags hold the pointer: the click comes once the moves under way have ended. Whether
    // the icons are hidden is read after them, not from the shield.
    if (!all) {
        r.didReveal = co_await MenuBarVisibilityWorkflow::showHiddenItemsAfterRunningMoves(
            manager, MenuBarRevealTrigger::search, "Activation reveal");
        // `refused` stays false here even when nothing was revealed: only the all-sections route
        // can abort the activation.
        co_return r;
    }
    co_await MenuBarVisibilityWorkflow::waitForRunningMoves(manager, "Activation reveal");
    // Asked only after the moves have ended, because a move's shield changes what is in sight. The
    // ordinary reveal comes first when authentication is required, and its answer decides whether
    // the Always Hidden zone may be shown; with the icons already in sight, no authentication is
    // asked for.
    if (self->requiresAuthenticationBeforeReveal()) {
        bool shown =
            co_await manager->visibilityWorkflow().showHiddenItemsNow(MenuBarRevealTrigger::search);
        if (!shown) {
            r.refused = true;
            co_return r;
        }
    }
    // Both flags are set even if the sections were in sight already, so this route always goes
    // through the pause, the wait and the rehide.
    co_await manager->hidingService->showAll();
    r.didReveal = r.revealedAll = true;
    co_return r;
}

/// Whether the owner of `app`, or a process of its helper family, runs: a family's icon may
/// belong to any of its processes.
bool ownerRuns(const RunningApp& app) {
    // An icon with a family key passes without a look at the processes; the lookup by bundle
    // identifier is for the others.
    return SearchServiceSupport::helperFamilyKey(app) ||
           !platform::appkit::RunningApplication::runningApplications(app.bundleId).empty();
}

}  // namespace

// The housing is tested before the menus, because sending the menus away cannot help an icon that
// stands under it. An answer of none lets the click go ahead, and is also given when too little is
// known to judge.
std::optional<SearchServiceSupport::ActivationProblem> SearchService::clearWayToTarget(
    const RunningApp& target) {
    using Problem = SearchServiceSupport::ActivationProblem;
    // Without a measured place and a positive width no overlap can be computed, so the click is
    // tried rather than refused.
    if (!target.xPosition || !target.width || *target.width <= 0)
        return std::nullopt;
    const double x = *target.xPosition, width = *target.width;
    if (AccessibilityInteractionPolicy::overlapsCameraHousing(x, width, mainStatusItemScreenFrame(),
                                                              ScreenSnapshot::current().screens)) {
        logger.info("Not clicking %{private}s: it stands under the camera housing",
                    target.bundleId);
        return Problem::underCameraHousing;
    }
    auto manager = MenuBarManager::shared();
    MenuBarVisibilityWorkflow& visibility = manager->visibilityWorkflow();
    const std::optional<platform::Rect> menus = visibility.frontmostApplicationMenuFrame();
    // The margin widens only the right end of the menus. With menus from 0 to 600, an icon at
    // x=602 counts as covered and one at x=603 does not.
    if (!menus || !(x <= menus->maxX() + kMenuOverlapMargin && x + width > menus->minX()))
        return std::nullopt;
    // The front application's menus cover the icon: they leave the bar while this application
    // is the active one, as for a reveal in the menu bar itself.
    visibility.suppressApplicationMenus();
    // The suppression is read back from the manager, since the request itself gives no answer
    // here. Only when the menus could not be sent away is the click given up.
    if (manager->isAppMenuSuppressed)
        return std::nullopt;
    logger.info("Not clicking %{private}s: the front application's menus cover it",
                target.bundleId);
    return Problem::coveredByMenus;
}

// The icon is taken by value because the caller's copy may be gone after a suspension. An answer
// of none does not mean that the click worked: a refusal by the gate, a failed authentication and
// a plain failed click answer none too, and only the diagnostics record tells them apart.
platform::Async<std::optional<SearchServiceSupport::ActivationProblem>> SearchService::activate(
    RunningApp app, bool isRightClick, ActivationOrigin origin) {
    using Problem = SearchServiceSupport::ActivationProblem;
    auto self = shared_from_this();
    auto manager = MenuBarManager::shared();
    platform::MainLoop& loop = platform::mainLoop();
    if (origin == Origin::browsePanel)
        SearchWindowController::shared()->noteBrowseActivationStarted();

    ActivationDiagnostics record;
    record.startedAt = SearchServiceSupport::isoTimestamp(loop.wallNow());
    record.requestedApp = SearchServiceSupport::appDescription(app);
    record.origin = std::string(SearchServiceSupport::originText(origin));

    // The gate is taken before the first suspension. Nothing else on the main thread can run
    // between the check and the claim, so a second activation started during the reveal or the
    // click meets a gate already taken.
    if (!self->activationGate.begin(app.uniqueId(), app.name, loop.wallNow())) {
        record.finalOutcome = "skipped (activation already in flight or debounced)";
        self->endActivation(app, std::move(record), origin, false);
        co_return std::nullopt;
    }

    // An icon whose owner quit is not revealed and not clicked: whatever stands where it stood
    // belongs to someone else.
    if (!ownerRuns(app)) {
        self->logger.info("Not activating %{private}s: its application is not running",
                          app.bundleId);
        // This writes the final outcome into the record, so it has to come before the record is
        // moved away in the next call.
        self->failActivation(app, isRightClick, origin, record);
        self->endActivation(app, std::move(record), origin, true);
        co_return Problem::ownerNotRunning;
    }

    // Reveal: all sections for pinned and far off-screen icons, else the Hidden zone.
    const auto& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
    // A pin may name one icon or a whole bundle. A bundle pin is enough here even when the
    // application has several icons, which is looser than `isPinnedAlwaysHidden`. `pins` refers
    // into the settings and is not used after the first suspension below.
    const bool pinned = std::find(pins.begin(), pins.end(), app.uniqueId()) != pins.end() ||
                        std::find(pins.begin(), pins.end(), app.bundleId) != pins.end();
    // From the browse panel, a listed x of -2400 or 2000 asks for all sections and -1500 does not.
    // For other origins the distance plays no part.
    const bool farOffScreen =
        origin == Origin::browsePanel && app.xPosition && std::abs(*app.xPosition) >= kFarOffScreen;
    const bool all = pinned || farOffScreen;
    Reveal reveal = co_await revealFor(self, manager, all);
    if (reveal.refused) {
        record.finalOutcome = "aborted (auth failed before always-hidden reveal)";
        self->endActivation(app, std::move(record), origin, true);
        co_return std::nullopt;
    }
    const bool didReveal = reveal.didReveal;
    record.didReveal = didReveal;

    // Read after the reveal, as a browse session may start or end while that is suspended, and
    // then kept, so that both attempts are judged by the same rule.
    const bool browseInvolved =
        origin == Origin::browsePanel || SearchWindowController::shared()->isBrowseSessionActive;
    // The flag makes the whole activation stricter: the target is resolved with a forced refresh,
    // a click must cause an observable reaction and be verified, and the fallback centre needs a
    // reason.
    const bool revealOrBrowseFlow = didReveal || browseInvolved;

    // Settle, then wait for the icon unless a synthesized click comes first at a known place.
    if (!didReveal) {
        record.waitOutcome = "skipped (didReveal=false)";
    } else {
        bool paused = co_await platform::sleep(platform::seconds(kSettlePause));
        (void)paused;  // a cut-short pause counts as elapsed
        // A listed x of 0 or more is taken as good enough for a synthesized click. A negative one,
        // as the hiding layout gives, says nothing about where the icon stands once revealed, so
        // it is waited for.
        if (preferHardwareFirst(app, isRightClick, origin) && !reveal.revealedAll &&
            app.xPosition && *app.xPosition >= 0)
            record.waitOutcome = "skipped (preferHardwareFirst)";
        else
            record.waitOutcome = co_await self->waitForIconOnScreen(app, kOnScreenWaitMs);
    }

    const ClickContext context{app, isRightClick, origin, revealOrBrowseFlow};
    // After a reveal the icons have moved, so positions cached before it would send the click to
    // the wrong place; hence the forced refresh.
    std::pair<RunningApp, std::string> resolved =
        co_await self->resolveClickTarget(app, revealOrBrowseFlow);
    // The resolved target is tested, not the requested icon, because its position comes from the
    // fresh list. This must precede the move of `resolved` below.
    std::optional<Problem> problem = self->clearWayToTarget(resolved.first);
    bool accepted = false;
    if (problem) {
        record.initialResolution = resolved.second;
        record.initialTarget = SearchServiceSupport::appDescription(resolved.first);
        record.firstAttempt = record.retryAttempt =
            fmt::format("skipped ({})", SearchServiceSupport::problemText(*problem));
    } else {
        accepted = co_await self->clickWithRetry(context, std::move(resolved), record);
    }
    // A target that could not be clicked ends here too, so it gets the same fallback as a click
    // that failed.
    if (!accepted)
        self->failActivation(app, isRightClick, origin, record);

    // Arranged whether or not the click counted, since the reveal took place either way.
    if (didReveal)
        manager->visibilityWorkflow().scheduleSearchRehide(
            manager->settings.peek().findIconRehideDelay);
    // Logged before the record is moved into `endActivation`, which would leave these texts
    // unspecified.
    self->logger.info(
        "Activation finished outcome=%{public}s resolution=%{public}s wait=%{public}s",
        record.finalOutcome, record.initialResolution, record.waitOutcome);
    self->endActivation(app, std::move(record), origin, true);
    co_return problem;
}

SearchClickAttemptRequest SearchService::clickRequest(const ClickContext& c,
                                                      const RunningApp& target, bool retry) {
    auto accessibility = AccessibilityService::shared();
    SearchClickAttemptRequest request;
    request.target = target;
    request.fallbackCenter = spatialFallbackCenter(target, c.requested, mainStatusItemScreenFrame(),
                                                   SearchServiceSupport::primaryScreenMaxY());
    request.isRightClick = c.isRightClick;
    // Decided for the resolved target, which may carry an identifier the requested icon lacked, so
    // the answer can differ from the one that governed the wait.
    request.preferHardwareFirst = preferHardwareFirst(target, c.isRightClick, c.origin);
    // The retry's shortcut to the fallback centre needs a reveal or browse flow for the
    // hardware-first reason.
    const bool shortcut = accessibility->bundlesWithoutExtrasMenuBar.contains(target.bundleId) ||
                          !isPreciselyIdentified(target) ||
                          (request.preferHardwareFirst && (!retry || c.revealOrBrowseFlow));
    const bool onScreen = SearchServiceSupport::isOnAnyScreen(request.fallbackCenter);
    // A first attempt outside a reveal or browse flow may use the centre at once, without further
    // test. Otherwise the centre must lie on a screen and one reason must hold. For example, the
    // retry of a direct left click on an Apple icon with an identifier, nothing revealed, gets no
    // shortcut unless its owner lacks the extras bar: hardware-first alone does not count there.
    if (!retry && !c.revealOrBrowseFlow)
        request.allowImmediateFallbackCenter = true;
    else
        request.allowImmediateFallbackCenter = onScreen && shortcut;
    request.requireObservableReaction = c.revealOrBrowseFlow;
    return request;
}

// `record` is a reference into the caller's frame, which must outlive this coroutine; `activate`
// awaits it at once. On false the final outcome is left unset for `failActivation` to fill in.
platform::Async<bool> SearchService::clickWithRetry(ClickContext c,
                                                    std::pair<RunningApp, std::string> resolved,
                                                    ActivationDiagnostics& record) {
    auto self = shared_from_this();
    platform::MainLoop& loop = platform::mainLoop();
    SearchClickAttemptRequest first = self->clickRequest(c, resolved.first, false);
    record.initialResolution = resolved.second;
    record.initialTarget = SearchServiceSupport::appDescription(resolved.first);
    record.preferHardwareFirst = first.preferHardwareFirst;
    self->logger.info(
        "Activation start requested=%{private}s resolved=%{private}s didReveal=%{bool,public}d "
        "preferHardwareFirst=%{bool,public}d",
        record.requestedApp, record.initialTarget, record.didReveal, first.preferHardwareFirst);

    platform::Instant started = loop.now();
    SearchClickAttemptResult attempt =
        co_await self->clickAttempt(first, self->clickAttemptTimeoutMs);
    // Kept in seconds for the thresholds; the record shows whole milliseconds, so 1.25 s is
    // written as 1250.
    double duration = std::chrono::duration<double>(loop.now() - started).count();
    bool accepted = acceptsAttempt(attempt, c.revealOrBrowseFlow);
    record.firstAttempt = fmt::format(
        "success={} accepted={} timedOut={} durationMs={} fallbackCenter={} "
        "allowImmediateFallbackCenter={} requireObservableReaction={} verification={}",
        flagText(attempt.success), flagText(accepted), flagText(attempt.timedOut),
        static_cast<long long>(duration * 1000),
        SearchServiceSupport::pointText(first.fallbackCenter),
        flagText(first.allowImmediateFallbackCenter), flagText(first.requireObservableReaction),
        attempt.verification);
    // An unverified success is treated as a failure from here on and may get the retry.
    if (attempt.success && !accepted)
        self->logger.info(
            "Rejecting unverified click success for revealed/browse-session activation");
    if (duration > kSlowAttemptLog)
        self->logger.info("Click attempt took %{public}fs", duration);
    if (attempt.timedOut)
        self->logger.error("Click attempt timed out after %{public}ldms",
                           static_cast<long>(self->clickAttemptTimeoutMs));
    if (accepted) {
        record.retryAttempt = "not-needed";
        record.finalOutcome = "click succeeded";
        co_return true;
    }

    // Looked up after the attempt, so an owner entered in the set while it ran is seen as well.
    const bool withoutExtrasBar =
        AccessibilityService::shared()->bundlesWithoutExtrasMenuBar.contains(
            resolved.first.bundleId);
    if (auto skip = retrySkipReason(withoutExtrasBar, attempt.timedOut, duration)) {
        if (*skip == "AXExtrasMenuBar unavailable")
            self->logger.info(
                "Click failed and AXExtrasMenuBar is unavailable; skipping forced-refresh retry");
        else if (*skip == "first attempt timed out")
            self->logger.info("Click failed after timeout; skipping forced-refresh retry");
        else
            self->logger.info("Click failed after slow attempt; skipping forced-refresh retry");
        record.retryAttempt = "skipped (" + *skip + ")";
        co_return false;
    }

    self->logger.info("Click failed, retrying after forced menu bar refresh");
    // Resolution starts again from the icon as the caller asked for it, not from the first target,
    // so a wrong first match is not carried over. The refresh is forced even if the first
    // resolution used the caches.
    std::pair<RunningApp, std::string> again = co_await self->resolveClickTarget(c.requested, true);
    SearchClickAttemptRequest retry = self->clickRequest(c, again.first, true);
    platform::Instant retryStarted = loop.now();
    SearchClickAttemptResult second =
        co_await self->clickAttempt(retry, self->clickAttemptTimeoutMs);
    double retryDuration = std::chrono::duration<double>(loop.now() - retryStarted).count();
    bool retryAccepted = acceptsAttempt(second, c.revealOrBrowseFlow);
    record.retryAttempt = fmt::format(
        "success={} accepted={} timedOut={} durationMs={} resolution={} target={} "
        "fallbackCenter={} allowImmediateFallbackCenter={} requireObservableReaction={} "
        "verification={}",
        flagText(second.success), flagText(retryAccepted), flagText(second.timedOut),
        static_cast<long long>(retryDuration * 1000), again.second,
        SearchServiceSupport::appDescription(again.first),
        SearchServiceSupport::pointText(retry.fallbackCenter),
        flagText(retry.allowImmediateFallbackCenter), flagText(retry.requireObservableReaction),
        second.verification);
    if (second.success && !retryAccepted)
        self->logger.info(
            "Rejecting unverified retry click success for revealed/browse-session activation");
    if (retryAccepted)
        record.finalOutcome = "click succeeded";
    // There is no third attempt: the caller turns false into the fallback.
    co_return retryAccepted;
}

void SearchService::failActivation(const RunningApp& app, bool isRightClick,
                                   ActivationOrigin origin, ActivationDiagnostics& record) {
    // The owner is not activated for the browse panel, as that would take the focus from the panel
    // the person is still using.
    if (origin == Origin::browsePanel) {
        logger.info("Click failed for browse-panel %{public}s; keeping panel active",
                    isRightClick ? "right-click" : "left-click");
        record.finalOutcome = "click failed (kept browse panel active)";
        return;
    }
    auto owners = platform::appkit::RunningApplication::runningApplications(app.bundleId);
    if (owners.empty()) {
        // Nothing was activated: the record says so instead of claiming the fallback.
        record.finalOutcome = "workspace activation fallback (owner not running)";
        return;
    }
    auto application = platform::appkit::Application::shared();
    // Under macOS's cooperative activation, an active application has to yield to another before
    // that one's activation is honoured, so the order of these two calls matters. When this
    // application is not active it has nothing to yield.
    if (application->isActive())
        application->yieldActivation(owners.front().processIdentifier());
    (void)owners.front().activate();
    // The answer of `activate` is dropped, so this text says that the fallback was tried, not that
    // the owner came forward.
    record.finalOutcome = "workspace activation fallback";
}

}  // namespace tovelin
