/*
 * Shows and hides menu bar icons by resizing one or two separator items, and runs the delayed hide
 * that follows a reveal. The asynchronous operations are thin wrappers around synchronous
 * functions that raise a busy flag, set the lengths in a fixed order, publish the state, drop the
 * cached item positions and lower the flag. That order matters, because a separator shortened too
 * early lets the icons to its left flash into view. The delayed hide is a separate task that
 * carries the generation number it was armed with and gives up once that number is out of date.
 */
#include "menubar/statusitems/HidingService.h"

#include <algorithm>
#include <cmath>

#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin {

namespace {

using platform::appkit::Font;
using Reason = AccessibilityService::CacheWarmupReason;

const platform::Logger kHidingServiceLog{"com.tovelin.app", "HidingService"};

/// "┊", the always-hidden separator's dotted glyph.
constexpr const char* kDottedGlyph = "\u250A";

/// No image, no title, a disabled cell: the always-hidden separator while it
/// hides its zone.
void makeBlank(const DelimiterItem& item) {
    // An item that is not the platform's own has no button to style; for such an item only the
    // length is ever set.
    const auto& platformItem = item.platformItem();
    if (!platformItem)
        return;
    if (auto button = platformItem->button()) {
        button->setImage(std::nullopt);
        button->setTitle("");
        button->setEnabled(false);
    }
}

/// The dotted glyph, half transparent and enabled; `clearImage` also drops any
/// image.
void makeDotted(const DelimiterItem& item, bool clearImage) {
    const auto& platformItem = item.platformItem();
    if (!platformItem)
        return;
    if (auto button = platformItem->button()) {
        button->setTitle(kDottedGlyph);
        button->setFont(Font::monospacedSystemFont(13, platform::SymbolWeight::light));
        button->setEnabled(true);
        button->setAlphaValue(0.5);
        if (clearImage)
            button->setImage(std::nullopt);
    }
}

void invalidateItemCaches(Reason reason) {
    AccessibilityService::shared()->invalidateMenuBarItemCaches(reason);
}

void post(const char* name) {
    platform::NotificationCenter::defaultCenter().post(name);
}

/// One auto-rehide request: sleeps, then hides unless superseded or held back
/// by the guard.
platform::Async<void> rehideAfter(std::weak_ptr<HidingService> weak, double delay,
                                  std::uint64_t stamp) {
    // With no owner there is nothing to hide later, so the task ends before it sleeps.
    if (weak.expired())
        co_return;
    bool slept = co_await platform::sleep(platform::seconds(delay));
    if (!slept)
        co_return;
    // The service is locked only after the sleep, so a pending rehide of up to a day does not keep
    // it alive.
    auto service = weak.lock();
    // The stamp catches what cancellation can miss: a task whose sleep has already ended when a
    // newer schedule or a cancel arrives.
    if (!service || platform::isCancelled() || service->rehideGeneration != stamp)
        co_return;
    if (service->shouldRehide && !service->shouldRehide()) {
        // Once per deferral: its retries carry on the generation they replace.
        if (service->loggedRehideDeferral != stamp)
            kHidingServiceLog.debug("Rehide deferred — fire-time guard active");
        // The guard is outside code and may itself have hidden the icons or armed another rehide,
        // so both are checked again. If either happened, this request is dropped without a retry.
        if (service->state.get() == HidingState::expanded && service->rehideGeneration == stamp) {
            // Arming the retry cancels this very task, which is harmless only because it returns
            // straight afterwards without awaiting anything more.
            service->scheduleRehide(HidingService::kGuardRetryDelay);
            // Marks the retry's generation as already logged. Stamp 5 logs and arms generation 6,
            // and 6 is stored here; when the task stamped 6 is held back 0.2 s later it finds its
            // own number and stays silent.
            service->loggedRehideDeferral = service->rehideGeneration;
        }
        co_return;
    }
    // Checked once more because the guard has run since the last check and may have scheduled or
    // cancelled a rehide.
    if (platform::isCancelled() || service->rehideGeneration != stamp)
        co_return;
    co_await service->hide();
}

}  // namespace

double DelimiterItem::length() const {
    if (platform_)
        return platform_->length();
    return other_ ? other_->length() : 0;
}

// Advances the shared layout counter only when the length really changes, and before it is
// applied, so setting 10000 on a separator already at 10000 leaves the counter alone.
void DelimiterItem::setLength(double length) const {
    if (length != this->length())
        ++AccessibilityService::shared()->barLayoutGeneration;
    if (platform_)
        platform_->setLength(length);
    else if (other_)
        other_->setLength(length);
}

// Locks whichever weak pointer is set; at most one is, since the setter clears both and an item
// wraps a single object. The result owns the item only while the caller keeps it, and is empty
// once the real owner has let go.
std::optional<DelimiterItem> HidingService::alwaysHiddenDelimiterItem() const {
    if (auto item = alwaysHiddenPlatform_.lock())
        return DelimiterItem(std::move(item));
    if (auto item = alwaysHiddenOther_.lock())
        return DelimiterItem(std::move(item));
    return std::nullopt;
}

// ---- delimiters
// -----------------------------------------------------------------------------

void HidingService::configure(DelimiterItem delimiterItem) {
    delimiter_ = std::move(delimiterItem);
    delimiter_.setLength(kSeparatorShownLength);
    state = HidingState::expanded;
    kHidingServiceLog.info("HidingService configured with delimiter");
}

void HidingService::reconfigure(DelimiterItem delimiterItem, HidingState newState,
                                bool deferRestore) {
    delimiter_ = std::move(delimiterItem);
    state = newState;
    // Show-all outlives new separators only while the state stays expanded. This and `state` must
    // be set before the lengths are applied, because the look of the always-hidden separator is
    // chosen from both.
    showingAll_ = showingAll_ && newState == HidingState::expanded;
    applyLengthsAndLooks();
    if (deferRestore)
        kHidingServiceLog.info(
            "HidingService reconfigured with delimiter while deferring %s restore",
            rawValue(newState));
    else
        kHidingServiceLog.info("HidingService reconfigured with delimiter while preserving %s",
                               rawValue(newState));
}

void HidingService::setAlwaysHiddenDelimiterItem(std::optional<DelimiterItem> item) {
    alwaysHiddenPlatform_.reset();
    alwaysHiddenOther_.reset();
    if (!item || !*item) {
        kHidingServiceLog.info("Always-hidden delimiter cleared");
        return;
    }
    alwaysHiddenPlatform_ = item->platform_;
    alwaysHiddenOther_ = item->other_;
    applyAlwaysHiddenLook(*item);
}

// Picks one of two looks. Expanded without show-all gives 10000 points and blank, which keeps the
// zone to its left off the screen. Hidden gives 14 points and dotted, as the main separator then
// pushes everything away, and expanded with show-all gives the same 14 so that the zone stays
// visible.
void HidingService::applyAlwaysHiddenLook(const DelimiterItem& alwaysHidden) const {
    if (state.get() == HidingState::expanded && !showingAll_) {
        alwaysHidden.setLength(kHiddenLength);
        makeBlank(alwaysHidden);
        return;
    }
    alwaysHidden.setLength(kAlwaysHiddenDottedLength);
    makeDotted(alwaysHidden, true);
}

void HidingService::applyLengthsAndLooks() {
    if (!delimiter_)
        return;
    // Whichever way it goes, the Always Hidden zone never comes into sight: it is pushed off
    // before the separator is shortened, and shortened only after the separator hides.
    if (state.get() == HidingState::expanded) {
        if (auto alwaysHidden = alwaysHiddenDelimiterItem())
            applyAlwaysHiddenLook(*alwaysHidden);
        delimiter_.setLength(kSeparatorShownLength);
        return;
    }
    delimiter_.setLength(kHiddenLength);
    if (auto alwaysHidden = alwaysHiddenDelimiterItem())
        applyAlwaysHiddenLook(*alwaysHidden);
}

void HidingService::applyStateToDelimiters() {
    if (!delimiter_)
        return;
    applyLengthsAndLooks();
    kHidingServiceLog.info("HidingService applied current %s state to live delimiters",
                           rawValue(state.get()));
}

// ---- showing and hiding
// ---------------------------------------------------------------------

platform::Async<void> HidingService::toggle() {
    // A toggle that arrives during a change is dropped, not queued. Show-all counts as expanded,
    // so a toggle from there hides both zones.
    if (isAnimating.get() || isTransitioning.get())
        co_return;
    if (!delimiter_) {
        kHidingServiceLog.error(
            "toggle() called but delimiterItem is nil - was configure() called?");
        co_return;
    }
    kHidingServiceLog.info("toggle() called, current state: %s", rawValue(state.get()));
    if (state.get() == HidingState::expanded)
        hideNow();
    else
        showNow();
}

platform::Async<void> HidingService::show() {
    showNow();
    co_return;
}

platform::Async<void> HidingService::hide() {
    hideNow();
    co_return;
}

platform::Async<void> HidingService::showAll() {
    showAllNow();
    co_return;
}

platform::Async<void> HidingService::restoreFromShowAll() {
    restoreFromShowAllNow();
    co_return;
}

// Does nothing when already expanded, so it does not end a show-all; restoreFromShowAllNow() does
// that.
void HidingService::showNow() {
    if (isAnimating.get() || isTransitioning.get() || state.get() == HidingState::expanded)
        return;
    if (!delimiter_) {
        kHidingServiceLog.error("show() called but delimiterItem is nil");
        return;
    }
    isAnimating = true;
    // The always-hidden separator grows to 10000 before the main one shrinks to 20. In the other
    // order both would be short for a moment and the Always Hidden icons would appear.
    if (auto alwaysHidden = alwaysHiddenDelimiterItem()) {
        makeBlank(*alwaysHidden);
        alwaysHidden->setLength(kHiddenLength);
    }
    delimiter_.setLength(kSeparatorShownLength);
    state = HidingState::expanded;
    post(hiddenSectionShownNotification);
    invalidateItemCaches(Reason::reveal);
    isAnimating = false;
}

// Runs even when already hidden, which puts the lengths back if something disturbed them; the
// notification is then left out because nothing changed for its observers.
void HidingService::hideNow() {
    if (isAnimating.get() || isTransitioning.get())
        return;
    if (!delimiter_) {
        kHidingServiceLog.error("hide() called but delimiterItem is nil");
        return;
    }
    const bool wasExpanded = state.get() == HidingState::expanded;
    isAnimating = true;
    if (wasExpanded)
        kHidingServiceLog.info("Hiding items (length → %f)", kHiddenLength);
    else
        kHidingServiceLog.info("Reapplying hidden menu bar layout (length → %f)", kHiddenLength);
    // The main separator goes first here: once it is 10000 long, shortening the always-hidden one
    // to 14 can bring nothing into view.
    delimiter_.setLength(kHiddenLength);
    if (auto alwaysHidden = alwaysHiddenDelimiterItem()) {
        alwaysHidden->setLength(kAlwaysHiddenDottedLength);
        makeDotted(*alwaysHidden, false);
    }
    showingAll_ = false;
    state = HidingState::hidden;
    if (wasExpanded)
        post(hiddenSectionHiddenNotification);
    invalidateItemCaches(Reason::conceal);
    isAnimating = false;
}

// Collapses, then expands. Written as main/always-hidden lengths, a start from the normal expanded
// layout goes 20/10000, 10000/10000, 10000/14, 20/14, so the always-hidden separator changes while
// everything left of the main one is off the screen.
void HidingService::showAllNow() {
    if (isTransitioning.get()) {
        kHidingServiceLog.error("showAll() skipped — already transitioning");
        return;
    }
    if (!delimiter_) {
        kHidingServiceLog.error("showAll() called but delimiterItem is nil");
        return;
    }
    isTransitioning = true;
    delimiter_.setLength(kHiddenLength);
    if (auto alwaysHidden = alwaysHiddenDelimiterItem()) {
        alwaysHidden->setLength(kAlwaysHiddenDottedLength);
        makeDotted(*alwaysHidden, false);
    }
    delimiter_.setLength(kSeparatorShownLength);
    // Set before `state` is published, so an observer that asks isShowingAll() gets the new
    // answer.
    showingAll_ = true;
    state = HidingState::expanded;
    invalidateItemCaches(Reason::reveal);
    post(hiddenSectionShowAllNotification);
    isTransitioning = false;
}

void HidingService::restoreFromShowAllNow() {
    if (isTransitioning.get()) {
        kHidingServiceLog.error("restoreFromShowAll() skipped — already transitioning");
        return;
    }
    if (!delimiter_) {
        kHidingServiceLog.error("restoreFromShowAll() called but delimiterItem is nil");
        return;
    }
    isTransitioning = true;
    // The same collapse in reverse: 20/14, 10000/14, 10000/10000, 20/10000. The Always Hidden zone
    // is already pushed off when the main separator opens again.
    delimiter_.setLength(kHiddenLength);
    if (auto alwaysHidden = alwaysHiddenDelimiterItem()) {
        alwaysHidden->setLength(kHiddenLength);
        makeBlank(*alwaysHidden);
    }
    delimiter_.setLength(kSeparatorShownLength);
    showingAll_ = false;
    state = HidingState::expanded;
    invalidateItemCaches(Reason::structuralChange);
    post(hiddenSectionRestoredFromShowAllNotification);
    isTransitioning = false;
}

// ---- auto-rehide
// ----------------------------------------------------------------------------

void HidingService::scheduleRehide(double after) {
    // Tested before the clamp because NaN compares false with both bounds and would pass through
    // it unchanged. A refused call leaves a pending rehide running.
    if (!std::isfinite(after)) {
        kHidingServiceLog.error(
            "Refusing auto-rehide with a delay that is not a finite number (%f)", after);
        return;
    }
    // A delay of -3 becomes 0 and one of 100000 becomes 86400.
    const double delay = std::clamp(after, 0.0, kMaximumRehideDelay);
    const std::uint64_t stamp = ++rehideGeneration;
    if (rehideTask_)
        rehideTask_->cancel();
    rehideTask_ = platform::spawn(rehideAfter, weak_from_this(), delay, stamp);
}

void HidingService::cancelRehide() {
    // Advancing the number retires a task that has already woken and that cancellation alone might
    // not stop.
    ++rehideGeneration;
    if (rehideTask_)
        rehideTask_->cancel();
    rehideTask_.reset();
}

bool HidingService::isRehideArmed() const {
    return rehideTask_ && !rehideTask_->isDone() && !rehideTask_->isCancelled();
}

}  // namespace tovelin
