#include "menubar/move/AccessibilityMenuBarDragService.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/appkit/Event.h"
#include "platform/ax/Accessibility.h"
#include "platform/events/Event.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Registry.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

namespace {

const platform::Logger kAccessibilityMenuBarDragServiceLog{"com.tovelin.app",
                                                           "AccessibilityMenuBarDragService"};

namespace events = platform::events;
using platform::Point;
using platform::Rect;
using Lane = AccessibilityMenuBarDragService::Lane;
using Tap = AccessibilityMenuBarDragService::Tap;

constexpr int kOnScreenAttempts = 30;
constexpr double kOnScreenPause = 0.1;
constexpr int kSettleAttempts = 20;
constexpr double kSettlePause = 0.05;
constexpr double kAfterMove = 0.06;
constexpr double kAfterDown = 0.08;
constexpr double kPerStep = 0.015;
constexpr double kAfterUp = 0.14;
/// How far the pointer goes with the press before the drag checks which icon it holds: far enough
/// that one held and one left in its slot cannot be taken for each other.
constexpr double kHeldCheckDistance = 8;

std::atomic<std::uint64_t> pressesPostedSoFar{0};

double orMinusOne(const std::optional<double>& v) {
    return v ? *v : -1.0;
}
long orMinusOne(const std::optional<std::int64_t>& v) {
    return v ? static_cast<long>(*v) : -1L;
}

/// The screens' frames in event coordinates, grown by 2 points: where a drag's points and the
/// pointer may be. Converted with the primary screen's top, so stacked screens hold too.
std::vector<Rect> eventScreenAreas(const ScreenSnapshot& screens) {
    std::vector<Rect> areas;
    for (const auto& screen : screens.screens)
        areas.push_back(platform::toEventRect(screen.frame, screens.primaryMaxY()).insetBy(-2, -2));
    return areas;
}

bool onSomeArea(const std::vector<Rect>& areas, Point p) {
    for (const Rect& area : areas) {
        if (area.contains(p))
            return true;
    }
    return false;
}

/// The time-out flag the watchdog sets and the event body reads before each step, and the cursor
/// the body hid: whichever of the two ends first shows it again, once. A body stalled in a post
/// may return long after its caller gave up; the person must not wait that long for the pointer.
struct DragTimeoutState {
    std::mutex lock;
    bool timedOut = false;
    std::optional<std::uint32_t> cursorHiddenOn;

    bool isSet() {
        std::lock_guard guard(lock);
        return timedOut;
    }
    /// The watchdog fired: nothing more of the body counts, and the cursor is shown again.
    void set() {
        std::lock_guard guard(lock);
        timedOut = true;
        showHiddenCursor();
    }
    /// Hides the cursor for the drag; false (nothing hidden) once the watchdog has fired.
    bool hideCursor(std::uint32_t display) {
        std::lock_guard guard(lock);
        if (timedOut)
            return false;
        events::hideCursor(display);
        cursorHiddenOn = display;
        return true;
    }
    /// Shows the cursor the drag hid, unless the watchdog already did.
    void showCursor() {
        std::lock_guard guard(lock);
        showHiddenCursor();
    }

  private:
    void showHiddenCursor() {
        if (auto display = std::exchange(cursorHiddenOn, std::nullopt))
            events::showCursor(*display);
    }
};

/// The drag's answer, written by the body before it signals.
struct ResultBox {
    std::atomic<bool> value{false};
};

/// A Command press posted and not yet let go of: where, on which tap and display.
struct HeldPress {
    Tap tap = Tap::hid;
    Point at;
    std::uint32_t display = 0;
};

/// Where a held press is written down while it is held.
constexpr const char* kHeldPressKey = "TovelinHeldCommandDragPress";

/// The event body still posting, if any. A body whose post stalled past the watchdog goes on
/// posting after its caller gave up; the next drag waits for it to end, so two Command-drags never
/// interleave in the event stream.
class PostingBodies {
  public:
    /// Waits (at most the watchdog's time) for the last body to end; false when it does not.
    bool waitForPrevious() {
        std::shared_ptr<platform::Semaphore> previous;
        {
            std::lock_guard guard(lock_);
            previous = last_;
        }
        if (!previous)
            return true;
        if (!previous->wait(platform::seconds(AccessibilityMenuBarDragService::kWatchdogSeconds)))
            return false;
        previous->signal();  // it stays ended for every later waiter
        return true;
    }
    /// The semaphore the new body signals once, when it has posted its last event; `pointer` is
    /// where it puts the pointer back.
    std::shared_ptr<platform::Semaphore> begin(Point pointer) {
        auto ended = std::make_shared<platform::Semaphore>(0);
        std::lock_guard guard(lock_);
        last_ = ended;
        restoring_ = pointer;
        return ended;
    }
    void end(const std::shared_ptr<platform::Semaphore>& ended) {
        {
            std::lock_guard guard(lock_);
            if (last_ == ended)
                restoring_.reset();
        }
        ended->signal();
    }
    /// Where a body still posting will put the pointer back: the pointer stands where that
    /// body's events took it, not where the person left it.
    std::optional<Point> pointerToRestore() {
        std::lock_guard guard(lock_);
        return restoring_;
    }
    /// The press a body holds down, from its mouse-down until someone lets go of it. It is
    /// written down too: a kill -9 ends the process with nothing run, and the next start lets go.
    void pressed(Tap tap, Point at, std::uint32_t display) {
        std::lock_guard guard(lock_);
        held_ = HeldPress{tap, at, display};
        (void)platform::UserDefaults::standard().set(
            kHeldPressKey, platform::PropertyList(platform::PropertyList::Dictionary{
                               {"tap", platform::PropertyList(std::string(
                                           AccessibilityMenuBarDragService::tapName(tap)))},
                               {"x", platform::PropertyList(at.x)},
                               {"y", platform::PropertyList(at.y)}}));
    }
    /// Takes the held press: its mouse-up is posted, or about to be.
    std::optional<HeldPress> takeHeld() {
        std::lock_guard guard(lock_);
        if (held_)
            (void)platform::UserDefaults::standard().removeObject(kHeldPressKey);
        return std::exchange(held_, std::nullopt);
    }
    /// A press an earlier run of the program wrote down and never let go of (it was killed with
    /// the button down); taken, so it is let go of once.
    static std::optional<HeldPress> takeHeldByAnEarlierRun() {
        auto defaults = platform::UserDefaults::standard();
        std::optional<platform::PropertyList> record = defaults.object(kHeldPressKey);
        if (!record)
            return std::nullopt;
        (void)defaults.removeObject(kHeldPressKey);
        const platform::PropertyList* tap = record->find("tap");
        const platform::PropertyList* x = record->find("x");
        const platform::PropertyList* y = record->find("y");
        if (!x || !y || !x->numberValue() || !y->numberValue())
            return std::nullopt;
        HeldPress held;
        held.tap = tap && tap->asString() == std::optional<std::string>("session") ? Tap::session
                                                                                   : Tap::hid;
        held.at = Point{*x->numberValue(), *y->numberValue()};
        return held;
    }

  private:
    std::mutex lock_;
    std::shared_ptr<platform::Semaphore> last_;
    std::optional<HeldPress> held_;
    std::optional<Point> restoring_;
};

/// Process-wide, as the event stream is.
std::shared_ptr<PostingBodies> postingBodies() {
    return platform::Registry::instance<PostingBodies>(
        [] { return std::make_shared<PostingBodies>(); });
}

std::optional<events::Event> mouseEvent(events::EventType type, Point at, bool command) {
    auto event = events::createMouseEvent(std::nullopt, type, at, events::MouseButton::left);
    if (event && command)
        event->flags = events::flag::command;
    return event;
}

/// Puts the pointer back where it was before the drag, when that point is still on a screen.
void restorePointer(Tap tap, const std::vector<Rect>& areas, Point pointer) {
    if (!onSomeArea(areas, pointer)) {
        kAccessibilityMenuBarDragServiceLog.error(
            "Skipping cursor restore because the original pointer position is no longer on any "
            "current screen");
        return;
    }
    if (auto moved = mouseEvent(events::EventType::mouseMoved, pointer, false))
        events::post(tap, *moved);
}

/// The events of one Command-drag, on the drag queue. Signals exactly once; shows the cursor
/// again whenever it hid it.
void postDragEvents(Tap tap, Point from, Point to, Point pointer,
                    std::shared_ptr<platform::Semaphore> done, std::shared_ptr<ResultBox> result,
                    std::shared_ptr<DragTimeoutState> timeout,
                    std::weak_ptr<AccessibilityService> service,
                    const std::function<bool(double)>& standsAt) {
    const std::string_view tapText = AccessibilityMenuBarDragService::tapName(tap);
    if (timeout->isSet()) {
        done->signal();
        return;
    }
    ScreenSnapshot screens = ScreenSnapshot::current();
    if (screens.screens.empty()) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 performCmdDrag(%{public}s): no screens available — aborting", tapText);
        done->signal();
        return;
    }
    std::vector<Rect> areas = eventScreenAreas(screens);
    if (!onSomeArea(areas, from)) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 performCmdDrag(%{public}s): from point (%f, %f) is off-screen — aborting", tapText,
            from.x, from.y);
        done->signal();
        return;
    }
    if (!onSomeArea(areas, to)) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 performCmdDrag(%{public}s): target point (%f, %f) is off-screen — aborting", tapText,
            to.x, to.y);
        done->signal();
        return;
    }
    // The watchdog put the pointer back when it fired; a post of this body that was held up
    // past it lands afterwards and moves the pointer again, so a body that ends late after
    // posting puts it back once more.
    auto putPointerBack = [&] {
        restorePointer(tap, eventScreenAreas(ScreenSnapshot::current()), pointer);
    };
    if (auto moved = mouseEvent(events::EventType::mouseMoved, from, false)) {
        events::post(tap, *moved);
        platform::blockingSleep(platform::seconds(kAfterMove));
    }
    if (timeout->isSet()) {
        putPointerBack();
        done->signal();
        return;
    }
    // A Command mouse-down takes whatever item stands under the pointer at that instant: when a
    // neighbour left the bar since the frame was read, the icons shifted and the press would
    // carry another icon off into the drop's section.
    if (standsAt && !standsAt(0)) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 performCmdDrag(%{public}s): the item meant no longer stands at the drag's start "
            "(%f, %f) — not pressing",
            tapText, from.x, from.y);
        putPointerBack();
        done->signal();
        return;
    }
    if (timeout->isSet()) {
        putPointerBack();
        done->signal();
        return;
    }
    const std::uint32_t display = events::mainDisplayID();
    auto finish = [&] {
        done->signal();
        timeout->showCursor();
    };
    std::shared_ptr<PostingBodies> bodies = postingBodies();
    // After the watchdog fired between the press and the last step: let go where it started.
    auto letGo = [&](const events::Event& up) {
        (void)bodies->takeHeld();
        events::post(tap, up);
    };
    auto releaseAtStart = [&] {
        if (auto up = mouseEvent(events::EventType::leftMouseUp, from, false))
            letGo(*up);
        putPointerBack();
        finish();
    };
    if (!timeout->hideCursor(display)) {
        putPointerBack();
        done->signal();
        return;
    }
    auto down = mouseEvent(events::EventType::leftMouseDown, from, true);
    if (!down) {
        kAccessibilityMenuBarDragServiceLog.error("Failed to create mouse down event");
        finish();
        return;
    }
    bodies->pressed(tap, from, display);
    events::post(tap, *down);
    pressesPostedSoFar.fetch_add(1);
    platform::blockingSleep(platform::seconds(kAfterDown));
    if (timeout->isSet()) {
        releaseAtStart();
        return;
    }
    const int steps = AccessibilityMenuBarDragService::dragStepCount(from, to);
    // The press lands when the menu bar takes it, a moment after the check above: an icon that
    // came back to the bar in between (its application showed it again) shifted the icons, and
    // the press lifted the one now under the pointer. The icon held follows the pointer; the one
    // meant not following it after the first points of the way, the press is let go where it
    // began, and what it lifted drops back in its slot.
    bool heldChecked = !standsAt;
    for (int k = 1; k <= steps; ++k) {
        if (timeout->isSet()) {
            releaseAtStart();
            return;
        }
        const double t = static_cast<double>(k) / steps;
        Point at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        if (auto dragged = mouseEvent(events::EventType::leftMouseDragged, at, true)) {
            events::post(tap, *dragged);
            platform::blockingSleep(platform::seconds(kPerStep));
        }
        if (!heldChecked && std::abs(at.x - from.x) >= kHeldCheckDistance) {
            heldChecked = true;
            if (!standsAt(at.x - from.x)) {
                kAccessibilityMenuBarDragServiceLog.error(
                    "🔧 performCmdDrag(%{public}s): the press lifted another item than the one "
                    "meant — letting go where it began",
                    tapText);
                releaseAtStart();
                return;
            }
        }
    }
    const bool late = timeout->isSet();
    auto up = mouseEvent(events::EventType::leftMouseUp, to, !late);
    if (late) {
        if (up)
            letGo(*up);
        putPointerBack();
        finish();
        return;
    }
    if (!up) {
        kAccessibilityMenuBarDragServiceLog.error("Failed to create mouse up event");
        finish();
        return;
    }
    letGo(*up);
    platform::blockingSleep(platform::seconds(kAfterUp));
    if (timeout->isSet()) {
        putPointerBack();
        finish();
        return;
    }
    restorePointer(tap, eventScreenAreas(ScreenSnapshot::current()), pointer);
    result->value = true;
    if (platform::MainLoop* loop = platform::MainLoop::current()) {
        loop->post([service] {
            if (auto live = service.lock())
                live->invalidateMenuBarItemPositionCache();
        });
    }
    finish();
}

void runDragBody(Tap tap, Point from, Point to, Point pointer,
                 std::shared_ptr<platform::Semaphore> done, std::shared_ptr<ResultBox> result,
                 std::shared_ptr<DragTimeoutState> timeout,
                 std::weak_ptr<AccessibilityService> service,
                 std::shared_ptr<platform::Semaphore> ended, std::function<bool(double)> standsAt) {
    postDragEvents(tap, from, to, pointer, std::move(done), std::move(result), std::move(timeout),
                   std::move(service), standsAt);
    postingBodies()->end(ended);
}

std::string nilOr(const std::optional<std::string>& text) {
    return text ? *text : std::string("nil");
}

}  // namespace

std::string_view AccessibilityMenuBarDragService::tapName(Tap tap) {
    return tap == Tap::session ? "session" : "hid";
}

int AccessibilityMenuBarDragService::dragStepCount(Point from, Point to) {
    const double distance = std::hypot(to.x - from.x, to.y - from.y);
    const int steps = static_cast<int>(std::ceil(std::max(distance, 0.0) / 22));
    return std::min(std::max(steps, 10), 14);
}

Point AccessibilityMenuBarDragService::currentPointerEventLocation() {
    // A drag whose post stalled past its watchdog still moves the pointer; a drag that read the
    // pointer then would put it back there, away from where the person left it.
    if (std::optional<Point> restoring = postingBodies()->pointerToRestore())
        return *restoring;
    const Point appKit = platform::appkit::Event::mouseLocation();
    ScreenSnapshot screens = ScreenSnapshot::current();
    const double top =
        screens.screens.empty() && !screens.mainScreenFrame ? 1080 : screens.primaryMaxY();
    return platform::toEventPoint(appKit, top);
}

bool AccessibilityMenuBarDragService::performCmdDrag(Tap tap, Point from, Point to,
                                                     Point pointerPosition,
                                                     std::function<bool(double)> standsAt) {
    std::shared_ptr<PostingBodies> bodies = postingBodies();
    if (!bodies->waitForPrevious()) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 performCmdDrag(%{public}s): an earlier drag is still posting its events — "
            "not starting another",
            tapName(tap));
        return false;
    }
    auto done = std::make_shared<platform::Semaphore>(0);
    auto result = std::make_shared<ResultBox>();
    auto timeout = std::make_shared<DragTimeoutState>();
    auto ended = bodies->begin(pointerPosition);
    std::weak_ptr<AccessibilityService> service = accessibilityService.weak_from_this();
    platform::globalQueue().async([tap, from, to, pointerPosition, done, result, timeout, service,
                                   ended, standsAt = std::move(standsAt)] {
        runDragBody(tap, from, to, pointerPosition, done, result, timeout, service, ended,
                    standsAt);
    });
    if (done->wait(platform::seconds(kWatchdogSeconds)))
        return result->value;
    timeout->set();
    kAccessibilityMenuBarDragServiceLog.error(
        "🔧 performCmdDrag(%{public}s): semaphore timed out — forcing mouseUp to prevent "
        "stuck cursor",
        tapName(tap));
    if (auto up = mouseEvent(platform::events::EventType::leftMouseUp, to, false)) {
        (void)bodies->takeHeld();
        platform::events::post(tap, *up);
    }
    restorePointer(tap, eventScreenAreas(ScreenSnapshot::current()), pointerPosition);
    // An icon the drag had picked up slides back to its slot: whoever reads the bar next must see
    // it where it comes to rest, not on its way back (a drag from there would take nothing).
    platform::blockingSleep(platform::seconds(kAfterUp));
    return false;
}

void AccessibilityMenuBarDragService::letGoOfHeldPress() {
    // The process's end stops the drag's thread wherever it is, and nothing would let go of a
    // press it holds: the button would stay down and the icon follow the pointer, in sight,
    // until a person clicks. Let go where the drag began, so the icon drops back in its slot.
    std::optional<HeldPress> held = postingBodies()->takeHeld();
    if (!held)
        return;
    kAccessibilityMenuBarDragServiceLog.info(
        "🔧 Letting go of a Command-drag's press at the program's end");
    if (auto up = mouseEvent(platform::events::EventType::leftMouseUp, held->at, false))
        platform::events::post(held->tap, *up);
    platform::events::showCursor(held->display);
}

void AccessibilityMenuBarDragService::letGoOfPressLeftByAnEarlierRun() {
    // A kill -9 during a drag leaves its press held: the lifted icon hangs at the pointer, in
    // sight whatever its section, until a person clicks. Let go where the press began, without
    // Command, so the icon drops back in its slot.
    std::optional<HeldPress> held = PostingBodies::takeHeldByAnEarlierRun();
    if (!held)
        return;
    kAccessibilityMenuBarDragServiceLog.info(
        "🔧 Letting go of a Command-drag's press an earlier run of the program left held");
    if (auto up = mouseEvent(platform::events::EventType::leftMouseUp, held->at, false))
        platform::events::post(held->tap, *up);
}

platform::Task<bool> AccessibilityMenuBarDragService::moveInBackground(IconMove move) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    return platform::background([service, move] {
        AccessibilityMenuBarDragService dragService(*service);
        return dragService.moveMenuBarIcon(move);
    });
}

std::uint64_t AccessibilityMenuBarDragService::pressesPosted() {
    return pressesPostedSoFar.load();
}

bool AccessibilityMenuBarDragService::moveMenuBarIcon(const IconMove& m) {
    if (!m.takesBack && !accessibilityService.automaticMoveGate.allowsAutomaticMove(
                            m.physicalMoveOrigin, platform::wallNow())) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 Automatic move blocked by consent gate (origin=systemWakeRecovery)");
        return false;
    }
    const Lane lane = m.targetLane.value_or(m.toHidden ? Lane::hidden : Lane::visible);
    const ScreenSnapshot screens = ScreenSnapshot::current();
    std::optional<double> preferred = m.preferredCenterX;
    if (preferred &&
        !AccessibilityMenuExtraService::onScreenPreferredCenterX(
            preferred, screens.frames(), AccessibilityMenuExtraService::kScreenMargin)) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 Dropping off-screen preferredCenterX before drag lookup: %{public}f", *preferred);
        preferred.reset();
    }
    kAccessibilityMenuBarDragServiceLog.debug(
        "🔧 moveMenuBarIcon: bundleID=%{private}s, menuExtraId=%{private}s, "
        "statusItemIndex=%{public}ld, toHidden=%{bool,public}d, targetLane=%{public}s, "
        "separatorX=%{public}f, visibleBoundaryX=%{public}f, tap=%{public}s",
        m.bundleID, nilOr(m.menuExtraId), orMinusOne(m.statusItemIndex), m.toHidden,
        moveTargetLaneName(lane), m.separatorX, orMinusOne(m.visibleBoundaryX), tapName(m.tap));
    if (!platform::ax::isProcessTrusted()) {
        kAccessibilityMenuBarDragServiceLog.error("🔧 Accessibility permission not granted");
        return false;
    }

    auto readFrame = [&] {
        return accessibilityService.getMenuBarIconFrame(m.bundleID, m.menuExtraId,
                                                        m.statusItemIndex, preferred);
    };
    auto notFound = [&] {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 Could not find on-screen icon frame for %{private}s (menuExtraId: "
            "%{private}s)",
            m.bundleID, nilOr(m.menuExtraId));
        return false;
    };
    std::optional<Rect> before;
    for (int attempt = 1; attempt <= kOnScreenAttempts; ++attempt) {
        std::optional<Rect> frame = readFrame();
        if (!frame)
            return notFound();
        if (AccessibilityInteractionPolicy::isPointOnScreen(
                frame->center(), ScreenSnapshot::current(), m.screenFrame)) {
            if (attempt >= 2)
                kAccessibilityMenuBarDragServiceLog.debug(
                    "🔧 Icon moved on-screen after %ldms polling (x=%{public}f)",
                    static_cast<long>(attempt * 100), frame->origin.x);
            before = frame;
            break;
        }
        kAccessibilityMenuBarDragServiceLog.debug(
            "🔧 Icon still off-screen (x=%{public}f), polling attempt %ld...", frame->origin.x,
            static_cast<long>(attempt));
        platform::blockingSleep(platform::seconds(kOnScreenPause));
    }
    if (!before)
        return notFound();

    Point source = before->center();
    if (!m.toHidden && (lane == Lane::visible || lane == Lane::visibleFromAlwaysHidden)) {
        auto safe = AccessibilityInteractionPolicy::notchSafeDragSource(m.screenFrame,
                                                                        screens.screens, *before);
        if (!safe) {
            AccessibilityMenuBarMoveFailureStore::shared()->record(
                fmt::format("notch-unsafe drag source beforeMidX={:.2f}", before->midX()));
            kAccessibilityMenuBarDragServiceLog.error(
                "🔧 Refusing visible move from notch-unsafe drag origin: "
                "beforeMidX=%{public}f",
                before->midX());
            return false;
        }
        if (std::abs(safe->x - before->midX()) > 0.5)
            kAccessibilityMenuBarDragServiceLog.info(
                "🔧 Adjusted visible drag source to notch-safe point: beforeMidX=%{public}f, "
                "dragX=%{public}f",
                before->midX(), safe->x);
        source = *safe;
    }
    kAccessibilityMenuBarDragServiceLog.debug(
        "🔧 Icon frame BEFORE: x=%{public}f, y=%{public}f, w=%{public}f, h=%{public}f",
        before->origin.x, before->origin.y, before->width(), before->height());
    double targetX = m.dropX ? *m.dropX
                             : AccessibilityInteractionPolicy::dropTargetX(
                                   lane, m.visibleBoundaryX, before->width(), m.separatorX);
    kAccessibilityMenuBarDragServiceLog.debug("🔧 Target X: %{public}f", targetX);
    // A drop under the camera housing would rest right of it, outside a lane left of the
    // separators: the icon would land in another section and the move could not be undone.
    const std::optional<double> clearX = AccessibilityInteractionPolicy::housingClearDropX(
        lane, m.visibleBoundaryX, before->width(), m.separatorX, targetX, m.screenFrame,
        screens.screens);
    if (!clearX) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 Refusing move whose drop point lies under the camera housing with no room in "
            "the lane beside it: targetX=%{public}f",
            targetX);
        return false;
    }
    if (*clearX != targetX) {
        kAccessibilityMenuBarDragServiceLog.info(
            "🔧 Moved drop point clear of the camera housing: targetX=%{public}f, "
            "dropX=%{public}f",
            targetX, *clearX);
        targetX = *clearX;
    }

    const Point from = AccessibilityInteractionPolicy::eventPoint(m.screenFrame, source, screens);
    const Point to = AccessibilityInteractionPolicy::eventPoint(m.screenFrame,
                                                                {targetX, before->midY()}, screens);
    if (std::abs(from.y - source.y) > 2 || std::abs(to.y - before->midY()) > 2)
        kAccessibilityMenuBarDragServiceLog.debug(
            "🔧 Normalized drag Y from raw (%{public}f->%{public}f, %{public}f->%{public}f)",
            source.y, from.y, before->midY(), to.y);
    kAccessibilityMenuBarDragServiceLog.debug(
        "🔧 CGEvent drag from (%{public}f, %{public}f) to (%{public}f, %{public}f)", from.x, from.y,
        to.x, to.y);
    // The frame is read again on the drag queue right before the press; an icon that shifted off
    // the press point since (a neighbour left or joined the bar) is not pressed, so no other icon
    // is carried.
    // Read once more after the first points of the way, it follows the pointer when it is the
    // icon the press lifted. A service nobody shares cannot be reached from the drag queue
    // safely: it keeps the old unchecked press.
    std::function<bool(double)> standsAt;
    if (std::weak_ptr<AccessibilityService> weak = accessibilityService.weak_from_this();
        !weak.expired()) {
        standsAt = [weak, bundleID = m.bundleID, menuExtraId = m.menuExtraId,
                    statusItemIndex = m.statusItemIndex, preferred, pressX = source.x,
                    expected = *before](double dx) mutable {
            std::shared_ptr<AccessibilityService> live = weak.lock();
            if (!live)
                return false;
            const std::optional<double> near =
                preferred ? std::optional<double>(*preferred + dx) : std::nullopt;
            std::optional<Rect> now =
                live->getMenuBarIconFrame(bundleID, menuExtraId, statusItemIndex, near);
            if (!now || std::abs(now->width() - expected.width()) >= 1)
                return false;
            if (dx != 0)
                return std::abs(now->origin.x - (expected.origin.x + dx)) < 1;
            // The press lifts what stands under the pointer: the icon meant, while it still holds
            // the press point, though the bar slid it a few points since it was read (our
            // separator taking its length back). Held, it then keeps the place it had at the
            // press.
            if (now->minX() + 1 > pressX || pressX > now->maxX() - 1)
                return false;
            expected = *now;
            return true;
        };
    }
    if (!performCmdDrag(m.tap, from, to, m.pointerPosition, std::move(standsAt))) {
        kAccessibilityMenuBarDragServiceLog.error("🔧 Cmd+drag failed: could not post events");
        return false;
    }
    if (!m.takesBack)
        accessibilityService.automaticMoveGate.recordAutomaticMove(m.physicalMoveOrigin,
                                                                   platform::wallNow());

    std::optional<Rect> previous;
    std::optional<Rect> after;
    for (int attempt = 1; attempt <= kSettleAttempts; ++attempt) {
        platform::blockingSleep(platform::seconds(kSettlePause));
        std::optional<Rect> frame = readFrame();
        if (frame && previous && frame->origin.x == previous->origin.x) {
            kAccessibilityMenuBarDragServiceLog.debug(
                "🔧 AX position stabilized after %ldms",
                static_cast<long>(attempt * kSettlePause * 1000 + 0.5));
            after = frame;
            break;
        }
        if (attempt == kSettleAttempts) {
            after = frame;
            break;
        }
        previous = frame;
    }
    if (!after) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 Icon position AFTER: unable to re-locate icon");
        return false;
    }
    kAccessibilityMenuBarDragServiceLog.debug(
        "🔧 Icon frame AFTER: x=%{public}f, y=%{public}f, w=%{public}f, h=%{public}f",
        after->origin.x, after->origin.y, after->width(), after->height());
    return verify({lane, m.toHidden, m.separatorX, m.visibleBoundaryX, targetX, *before, *after,
                   m.preferredCenterX, m.statusItemIndex});
}

bool AccessibilityMenuBarDragService::verify(const Verification& v) {
    const double s = v.separatorX;
    const std::optional<double>& B = v.boundaryX;
    const bool boundaryUsable = B && std::isfinite(*B) && std::isfinite(s) && *B < s;
    const double beforeMid = v.before.midX();
    const double afterMid = v.after.midX();
    const double delta = afterMid - beforeMid;
    auto inLane = [&](const Rect& frame) {
        return AccessibilityInteractionPolicy::isFrameInLane(v.lane, B, frame, s, kLaneMarginCap);
    };
    auto failure = [&] {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 Move verification failed: expected toHidden=%{bool,public}d, "
            "targetLane=%{public}s, separatorX=%{public}f, visibleBoundaryX=%{public}f, "
            "targetX=%{public}f, beforeX=%{public}f, beforeMidX=%{public}f, afterX=%{public}f, "
            "afterMidX=%{public}f, deltaMidX=%{public}f, preferredCenterX=%{public}f, "
            "statusItemIndex=%{public}ld",
            v.toHidden, moveTargetLaneName(v.lane), s, orMinusOne(B), v.targetX, v.before.origin.x,
            beforeMid, v.after.origin.x, afterMid, delta, orMinusOne(v.preferredCenterX),
            orMinusOne(v.statusItemIndex));
        return false;
    };

    if (!inLane(v.before)) {
        const char* mismatch = nullptr;
        switch (v.lane) {
            case Lane::visible:
            case Lane::visibleFromAlwaysHidden:
                if (delta < -2)
                    mismatch =
                        "🔧 Move direction mismatch: expected rightward visible move, "
                        "deltaX=%{public}f";
                break;
            case Lane::alwaysHidden:
                if (delta > 2)
                    mismatch =
                        "🔧 Move direction mismatch: expected leftward hidden move, "
                        "deltaX=%{public}f";
                break;
            case Lane::hidden:
            case Lane::hiddenFromAlwaysHidden: {
                bool wrong = false;
                if (boundaryUsable)
                    wrong = (beforeMid < *B && delta < -2) || (beforeMid > s && delta > 2);
                else
                    wrong = v.lane == Lane::hiddenFromAlwaysHidden || delta > 2;
                if (wrong)
                    mismatch =
                        v.lane == Lane::hidden && v.toHidden
                            ? "🔧 Move direction mismatch: expected leftward hidden move, "
                              "deltaX=%{public}f"
                            : "🔧 Move direction mismatch: expected rightward hidden-lane move, "
                              "deltaX=%{public}f";
                break;
            }
        }
        if (mismatch) {
            kAccessibilityMenuBarDragServiceLog.error(mismatch, delta);
            return failure();
        }
    }
    if (v.lane == Lane::hiddenFromAlwaysHidden && boundaryUsable && beforeMid < *B &&
        afterMid > beforeMid + 2 && afterMid < *B && afterMid < s - 2) {
        kAccessibilityMenuBarDragServiceLog.error(
            "🔧 AH-to-Hidden verification pending refreshed boundary retry: expected "
            "toHidden=%{bool,public}d, separatorX=%{public}f, visibleBoundaryX=%{public}f, "
            "targetX=%{public}f, beforeX=%{public}f, beforeMidX=%{public}f, afterX=%{public}f, "
            "afterMidX=%{public}f, deltaMidX=%{public}f, preferredCenterX=%{public}f, "
            "statusItemIndex=%{public}ld",
            v.toHidden, s, orMinusOne(B), v.targetX, v.before.origin.x, beforeMid, v.after.origin.x,
            afterMid, delta, orMinusOne(v.preferredCenterX), orMinusOne(v.statusItemIndex));
        return false;
    }
    if (inLane(v.after))
        return true;
    return failure();
}

}  // namespace tovelin
