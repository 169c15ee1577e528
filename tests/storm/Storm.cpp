#include "storm/Storm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/TovelinAppDelegate.h"
#include "app/TovelinControlService.h"
#include "automation/TovelinScriptCommand.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/PowerWorld.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "support/Person.h"
#include "support/TestDesktop.h"
#include "support/TovelinProcess.h"
#include "triggers/ScheduleTriggerService.h"

namespace tovelin::storm {

using platform::Point;
using platform::Rect;
using platform::desktop::Desktop;
using platform::desktop::Scenario;
using test::MenuBarTruth;
using test::Section;

// ---- The rig ------------------------------------------------------------------------------------

namespace {

/// How long the bar must have been quiet before the slower invariants are judged: a display
/// change's validation (2 s) and what it may mend must have run.
constexpr double kQuiet = 8;
/// The display the storm plugs in and out.
constexpr std::uint32_t kExternal = 7;

std::size_t pick(double argument, std::size_t count) {
    if (count == 0)
        return 0;
    return std::min(count - 1, static_cast<std::size_t>(argument * static_cast<double>(count)));
}

double between(double argument, double low, double high) {
    return low + argument * (high - low);
}

/// The desktop `setDesktop` chose, while it is set.
std::optional<std::string>& chosenDesktop() {
    static std::optional<std::string> chosen;
    return chosen;
}

/// The desktop an afternoon starts on: the notched laptop, or, as `setDesktop` (else
/// STORM_DESKTOP) names it, the same icons on a flat screen ("flat"), on a larger notched laptop
/// ("wide"), or on the laptop with an external display above it already plugged in, its menu bar
/// carrying the icons ("external").
Scenario stormDesktop() {
    Scenario s = Scenario::defaultDesktop();
    const std::string which = chosenDesktop()                ? *chosenDesktop()
                              : std::getenv("STORM_DESKTOP") ? std::getenv("STORM_DESKTOP")
                                                             : "";
    auto& laptop = s.screens.front();
    if (which == "flat") {
        laptop.cameraHousing.reset();
    } else if (which == "wide") {
        laptop.frame = Rect{0, 0, 1728, 1117};
        laptop.cameraHousing = std::pair{770.0, 188.0};
    } else if (which == "external") {
        platform::desktop::ScreenSpec external;
        external.displayID = kExternal;
        external.backingScale = 1;
        external.name = "External";
        external.frame = Rect{-204, 982, 1920, 1080};
        s.screens.push_back(external);
        s.menuBarScreen = kExternal;
        s.mainScreen = kExternal;
    } else if (!which.empty()) {
        throw std::invalid_argument("STORM_DESKTOP is flat, wide or external, not " + which);
    }
    return s;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

/// What a log entry says of a camera-housing repair: that one began, that it moved the separator
/// right of the housing, or that it gave up (and put back what its tries had hidden).
enum class HousingRepair { none, began, moved, gaveUp };
HousingRepair housingRepairIn(const platform::LogEntry& entry) {
    if (entry.category != "MenuBarStatusItemRecoveryWorkflow")
        return HousingRepair::none;
    if (entry.composedMessage.starts_with("The camera housing covers status items"))
        return HousingRepair::began;
    if (entry.composedMessage.starts_with("Moved the separator right of the camera"))
        return HousingRepair::moved;
    if (entry.composedMessage.starts_with("Could not clear the camera housing"))
        return HousingRepair::gaveUp;
    return HousingRepair::none;
}

}  // namespace

class Rig {
  public:
    Rig()
        : desktop(stormDesktop()),
          logs(std::make_shared<platform::LogStore>()),
          previousLogs(platform::LogStore::install(logs)),
          program(desktop),
          input(platform::desktop::InputWorld::of(desktop.desktopPointer())) {
        logs->setEchoesToStandardError(std::getenv("STORM_ECHO_LOGS") != nullptr);
        TovelinSettings settings;
        settings.hasCompletedOnboarding = true;
        settings.hasCompletedHealthWizard = true;
        (void)PersistenceService::shared()->saveSettings(settings);
        // An arrangement from an earlier day: some icons visible, others hidden.
        StatusBarController::setPreferredPosition(180, StatusBarController::mainAutosaveName());
        StatusBarController::setPreferredPosition(400,
                                                  StatusBarController::separatorAutosaveName());
        lastDisturbance = now();
        // The program raises showAll shields of its own too (a hide-all-other enforcement after a
        // settings change or a wake, a pin's move): the Always Hidden zone may show inside one.
        auto& center = platform::NotificationCenter::defaultCenter();
        observers.push_back(
            center.addObserver(HidingService::hiddenSectionShowAllNotification, nullptr,
                               platform::NotificationQueue::posting,
                               [this](const platform::Notification&) { showAllSince = now(); }));
        for (const char* ended : {HidingService::hiddenSectionRestoredFromShowAllNotification,
                                  HidingService::hiddenSectionHiddenNotification,
                                  HidingService::hiddenSectionShownNotification})
            observers.push_back(center.addObserver(
                ended, nullptr, platform::NotificationQueue::posting,
                [this](const platform::Notification&) { showAllSince.reset(); }));
    }
    ~Rig() {
        observers.clear();
        program.kill();
        platform::FileSystem::current()->clearFaults();
        platform::LogStore::install(previousLogs);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    double now() {
        return std::chrono::duration<double>(desktop.loop().now().time_since_epoch()).count();
    }
    Desktop& world() { return desktop.desktop(); }
    /// The bar as it stands; within one sample read once, however many checks ask for it.
    MenuBarTruth truth() {
        if (sampledTruth)
            return *sampledTruth;
        MenuBarTruth t = test::readMenuBar(world());
        if (sampling)
            sampledTruth = t;
        return t;
    }
    bool sampling = false;
    std::optional<MenuBarTruth> sampledTruth;
    std::shared_ptr<MenuBarManager> manager() { return program.managerPointer(); }
    /// The stored pins of the running program (none without it).
    std::optional<std::vector<std::string>> pins() {
        auto m = manager();
        if (!m)
            return std::nullopt;
        return m->settings.peek().alwaysHiddenPinnedItemIds;
    }
    /// A request of the person changed the pins: what a relaunch or a wake must hold from now on.
    void pinsChanged() {
        if (pinsToHold)
            pinsToHold = pins();
    }
    bool running() {
        auto m = manager();
        return m && m->separatorItem();
    }

    /// Lets `seconds` pass in 50 ms slices, sampling the invariants after each.
    void advance(double seconds) { advanceWatching(seconds, {}); }
    /// The same, with `watch` called before every step the loop serves and once after each slice:
    /// what a step changes and another undoes within one slice is seen. The steps are served as
    /// `advance` serves them.
    void advanceWatching(double seconds, const std::function<void()>& watch) {
        double left = seconds;
        while (left > 1e-9) {
            const double slice = std::min(0.05, left);
            if (watch) {
                desktop.runUntil(
                    [&] {
                        watch();
                        return false;
                    },
                    slice);
                // What is due at the slice's end is served with the slice, as `runFor` does.
                desktop.runFor(0);
                watch();
            } else {
                desktop.runFor(slice);
            }
            left -= slice;
            sample();
        }
    }
    /// The bar was disturbed: the slower invariants wait until it has been quiet again.
    void disturbed() {
        lastDisturbance = now();
        quietChecked = false;
    }
    /// The person's arrangement is now what the bar shows.
    void arrangementIsNow() {
        personArrangedThisStep = true;
        expected = truth().sections();
        arrangementKnown = !expected.empty();
    }
    /// The same, save for the icons that changed section during this step: the person's drag
    /// carried none of them, and a move of the program's own under way is judged as one.
    void arrangementIsNowSaveWhatMovedThisStep() {
        const auto before = expected;
        const bool known = arrangementKnown;
        arrangementIsNow();
        if (!known)
            return;
        for (auto& [icon, section] : expected) {
            auto atStart = sectionsAtStepStart.find(icon);
            auto wasExpected = before.find(icon);
            if (atStart != sectionsAtStepStart.end() && atStart->second != section &&
                wasExpected != before.end())
                section = wasExpected->second;
        }
    }
    /// The same for one icon the person moved.
    void arrangementIsNowFor(const std::string& name) {
        if (!arrangementKnown) {
            arrangementIsNow();
            return;
        }
        personArrangedThisStep = true;
        const auto now = truth().sections();
        if (auto it = now.find(name); it != now.end())
            expected[name] = it->second;
    }
    void fail(const std::string& invariant, const std::string& what) {
        if (!failedThisStep.insert(invariant).second)
            return;
        ++figures.failures;
        failures.push_back({figures.steps, invariant, what});
    }
    /// None of our items is still sliding to its slot on the desktop.
    bool ownItemsSettled() {
        MenuBarTruth t = truth();
        for (const auto* item : {&t.main, &t.separator, &t.alwaysHidden})
            if (*item && (*item)->settling)
                return false;
        return true;
    }
    void beginStep() {
        ++figures.steps;
        failedThisStep.clear();
        sectionsAtStepStart = truth().sections();
        expectedAtStepStart = expected;
        movesAskedAtStepStart = figures.movesAsked;
        personArrangedThisStep = false;
        liftLingeringFaults(false);
    }
    /// Counts replacements of our items while the program runs the same process.
    void trackRecreations() {
        MenuBarTruth t = truth();
        const void* process = manager().get();
        std::optional<platform::desktop::ItemId> separator =
            t.separator ? std::optional(t.separator->id) : std::nullopt;
        if (process && process == lastProcess && separator && lastSeparator &&
            *separator != *lastSeparator)
            ++figures.recreations;
        lastProcess = process;
        lastSeparator = separator;
    }
    void sample();
    /// The program ended: once what it posted was read, a Command press it still held is no drag
    /// in flight any more — an ended process posts no mouse-up, and the window server starts
    /// afresh at the next press.
    void programGone() {
        sample();
        commandPressesHeld = 0;
    }
    /// The program was started: its start-up judges the bar, and a screen of another width than
    /// the one the program last settled on is a width that really changed.
    void launched();
    /// The log entries appended since the log held `mark` entries (those the store still keeps).
    std::vector<platform::LogEntry> logsSince(std::uint64_t mark) const {
        return logs->latest(static_cast<std::size_t>(
            std::min<std::uint64_t>(logs->appendedCount() - mark, logs->capacity())));
    }
    /// Whether the program moved the separator right of the camera housing since the last look
    /// (read from the log entries appended since; the store keeps only the latest ones). A repair
    /// that said it began and was cut short (a kill, a quit) before it said how it ended counts
    /// too: its tries hide only what the housing covered. One that gave up put everything back.
    bool housingRepairedSinceLastLook() {
        const std::vector<platform::LogEntry> fresh = logsSince(logsSeen);
        logsSeen = logs->appendedCount();
        bool open = false, cutShort = false;
        for (const auto& entry : fresh) {
            switch (housingRepairIn(entry)) {
                case HousingRepair::moved:
                    return true;
                case HousingRepair::began:
                    cutShort = cutShort || open;
                    open = true;
                    break;
                case HousingRepair::gaveUp:
                    open = false;
                    break;
                case HousingRepair::none:
                    break;
            }
        }
        return cutShort || open;
    }
    /// Whether a camera-housing repair this launch began is still on its way: one that began in
    /// an earlier step can end in a later one, and a reading between sees its tries.
    bool housingRepairUnderWay() const {
        bool open = false;
        for (const auto& entry : logsSince(launchLogMark))
            if (const HousingRepair said = housingRepairIn(entry); said != HousingRepair::none)
                open = said == HousingRepair::began;
        return open;
    }

    test::TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    test::TovelinProcess program;
    std::shared_ptr<platform::desktop::InputWorld> input;

    std::map<std::string, Section> expected;
    bool arrangementKnown = false;
    /// Icons a flap brought back to the bar in another section than the arrangement had them in
    /// (flapIcon), with that section, until the bar is next judged: a move under way that takes
    /// one back there restores what the person arranged.
    std::map<std::string, Section> cameBackFrom;
    /// Each icon's section when the step began, the moves asked before it and whether the
    /// person's own drag made a new arrangement since: a hidden icon is judged by them.
    std::map<std::string, Section> sectionsAtStepStart;
    /// The person's arrangement when the step began: a quiet look within the step may already
    /// have taken a move of the rule's under way for where it puts the icon.
    std::map<std::string, Section> expectedAtStepStart;
    long movesAskedAtStepStart = 0;
    bool personArrangedThisStep = false;
    double lastDisturbance = 0;
    bool quietChecked = false;
    /// A relaunch, a display change or a recovery happened since the last quiet check: the bar
    /// must then show nothing that should be in sight under the camera housing. A person's drop
    /// or a launched icon after it may crowd the bar again (nobody mends that unasked).
    bool housingCheckDue = false;
    /// The width of the status items' screen when the bar was last judged quiet.
    std::optional<double> settledWidth;
    /// The program started on a screen whose width changed by more than a tenth since it last
    /// settled (a display went or came before it judged the new one): the log's length then,
    /// until the arrangement after that start is taken.
    std::optional<std::uint64_t> launchedOnAChangedWidth;
    /// When the program was last seen replaying its visibility intent (after a wake or a display
    /// change: the hide-all-other rule's moves, attempt after attempt).
    double replaySeenAt = -1e9;
    /// The log's length when the program last started.
    std::uint64_t launchLogMark = 0;
    /// Whether a start on a changed width rearranged the bar by its stored positions: its
    /// validation reset positions the new width cannot hold, or restored those it kept for that
    /// width, and the arrangement is what it makes of them. A start that kept a pair fitting the
    /// new width (or that several screens keep) leaves every icon in its section.
    bool widthChangeRearranged() const {
        if (!launchedOnAChangedWidth)
            return false;
        if (logs->appendedCount() - *launchedOnAChangedWidth > logs->capacity())
            return true;  // what the start said is no longer kept: it may have
        for (const auto& entry : logsSince(*launchedOnAChangedWidth))
            if (entry.composedMessage.starts_with(
                    "Display validation: restored backup positions for width") ||
                (entry.composedMessage.starts_with("Display validation: screen width changed") &&
                 entry.composedMessage.ends_with("resetting")))
                return true;
        return false;
    }
    std::uint64_t logsSeen = 0;
    Figures figures;
    std::vector<Failure> failures;
    std::set<std::string> failedThisStep;
    const void* lastProcess = nullptr;
    std::optional<platform::desktop::ItemId> lastSeparator;
    /// The pins before the last relaunch or wake, judged once the bar is quiet again.
    std::optional<std::vector<std::string>> pinsToHold;
    /// Where each icon stood when its application quit and took it off the bar: a pin is judged
    /// by where its icon stands, or, while it is gone, where it last stood.
    std::map<std::string, Section> sectionsWhenGone;
    /// Whether the hide-all-other allow-list named each icon on the bar (by name) when the rule
    /// was switched on, and the list itself (for icons that came to the bar since).
    std::map<std::string, bool> allowListed;
    std::set<std::string> allowList;
    /// The rule was switched off while its enforcement was under way: what that enforcement did
    /// (the move it had begun, its put-back of the hidden state, the pins its move settled) is
    /// still the rule's doing until the bar is next judged quiet.
    bool allowListEnding = false;
    /// A request that may raise a showAll shield (a move, switching hide-all-other on) is served.
    bool shieldMayBeUp = false;
    /// A request the storm made is still served (a move, a repair): the bar is not quiet until it
    /// has ended and the storm has taken what it reported (a moved icon's new section).
    bool requestUnderWay = false;
    /// When the program last raised a showAll shield, while it is up (none once it was taken
    /// down by a restore, a hide or a show, or the program ended).
    std::optional<double> showAllSince;
    std::vector<platform::ObserverToken> observers;
    /// The Command presses read from the desktop's posted events and not yet let go.
    int commandPressesHeld = 0;
    /// A browse session the person opened runs (until its end has hidden the icons again): an
    /// allowed sight of hidden and always-hidden icons.
    bool browsing = false;
    /// Applications the storm quit, to launch again.
    std::vector<std::string> quitApplications;
    int launchedApplications = 0;

    // ---- Injected faults of the move engine, and what the move invariants keep ------------
    /// Set by a fault operation: arms its fault on the icon a move is about to move, right before
    /// the move is asked; answers whether it armed one.
    std::function<bool(const test::IconTruth&)> armFault;
    /// The fault operation found nothing to inflict its fault on (the move went on without).
    bool faultNotInjected = false;
    /// A post was made to stall this long: the drag's events may go on after its move ended.
    double stallSeconds = 0;
    /// The drops made when a drop was made to land one slot off: only the next one does.
    std::optional<std::size_t> slotOffsetFromDrop;
    /// Lifts the faults that end with an event, on every sample.
    void watchFaults() {
        if (slotOffsetFromDrop && input->dropCount() > *slotOffsetFromDrop) {
            world().setDropSlotOffset(0);
            slotOffsetFromDrop.reset();
        }
    }
    /// Faults that last a few steps (an owner that hangs, one that ignores clicks): lifted when
    /// the step count reaches `untilStep`, or at the storm's end.
    struct LingeringFault {
        long untilStep = 0;
        std::function<void()> lift;
    };
    std::vector<LingeringFault> lingering;
    /// Owners that stopped answering, until when (storm time) their icons are not judged: the
    /// program cannot tell where such an icon stands, nor drag it by a proven identity, until
    /// its owner answers again; once it does, an icon a failed move left elsewhere goes back.
    std::map<platform::desktop::Pid, double> unanswered;
    /// The same for every icon while the Accessibility permission is taken away, and as long
    /// after it is given back.
    double nobodyAnswersUntil = 0;
    static constexpr double kAnsweredAgainGrace = 20;
    bool ownerUnanswered(const std::string& iconName) {
        if (now() < nobodyAnswersUntil)
            return true;
        if (unanswered.empty())
            return false;
        for (const auto& icon : truth().icons) {
            if (icon.name != iconName)
                continue;
            auto info = world().statusItem(icon.id);
            auto until = info ? unanswered.find(info->owner) : unanswered.end();
            return until != unanswered.end() && now() < until->second;
        }
        return false;
    }
    void liftLingeringFaults(bool all) {
        auto it = lingering.begin();
        while (it != lingering.end()) {
            if (all || it->untilStep <= figures.steps) {
                it->lift();
                it = lingering.erase(it);
            } else {
                ++it;
            }
        }
    }
    /// The cursor's hide balance already reported (a wrong one is reported once).
    long long cursorBalance = 0;
    /// When a synthesized post was last read: a drag may still be under way shortly after.
    double lastSynthesizedPostAt = 0;
    /// The settings file as it stood when a save was made to fail: until the file changes (the
    /// next good save), it may hold less than what the program holds.
    std::optional<std::string> settingsFileAtFailedSave;
    /// What must hold once a move the storm asked for has ended: the cursor shown again, the
    /// pointer back where the person left it (when that point is still on a screen).
    void moveEnded(const std::string& what, std::optional<Point> pointerBefore);
    /// Where the person left the pointer, when no drag of the program's own holds it.
    std::optional<Point> personsPointer();
    /// The program quits at the storm's end: nothing of it may be left running.
    void programEnds();
};

void Rig::sample() {
    // Nothing runs between the checks of one sample, so they judge one reading of the bar.
    sampling = true;
    sampledTruth.reset();
    struct EndSample {
        Rig& rig;
        ~EndSample() {
            rig.sampling = false;
            rig.sampledTruth.reset();
        }
    } endSample{*this};
    watchFaults();
    trackRecreations();
    // Nobody looks at a sleeping Mac, and the program defers its checks to the wake: the bar is
    // judged once it has been quiet while awake.
    if (world().isAsleep())
        lastDisturbance = now();
    for (const Invariant& invariant : invariants())
        if (invariant.when == When::everySample)
            if (auto violation = invariant.check(*this))
                fail(invariant.name, *violation);
    // Our items' health is read off their windows: one still sliding to its slot (a length the
    // program changed a moment ago, a move of its own under way) is judged once it got there.
    // A move of the program's own (the hide-all-other replay) may take its icon through another
    // section on its road past the camera housing: the bar is judged once it has ended.
    auto m = manager();
    const bool programMoves = m && m->moveTaskCoordinator().areMovesUnderWay();
    if (m && m->visibilityIntentReplayTask.valid() && !m->visibilityIntentReplayTask.isDone())
        replaySeenAt = now();
    if (!quietChecked && !requestUnderWay && !programMoves && now() - lastDisturbance >= kQuiet &&
        running() && ownItemsSettled()) {
        quietChecked = true;
        for (const Invariant& invariant : invariants())
            if (invariant.when == When::whenQuiet)
                if (auto violation = invariant.check(*this))
                    fail(invariant.name, *violation);
        if (std::exchange(allowListEnding, false)) {
            allowListed.clear();
            allowList.clear();
        }
        if (auto screen = truth().screen)
            settledWidth = screen->width();
    }
}

void Rig::launched() {
    disturbed();
    showAllSince.reset();
    housingCheckDue = true;
    launchLogMark = logs->appendedCount();
    auto screen = truth().screen;
    if (screen && settledWidth && std::abs(screen->width() - *settledWidth) > 0.1 * *settledWidth)
        launchedOnAChangedWidth = logs->appendedCount();
}

// ---- Operations -------------------------------------------------------------------------------

namespace {

/// The bar is watched while a request the program serves runs: for at least `seconds`, and on
/// until the request has ended (at most a minute; a request that never ends is a failure).
void serve(Rig& rig, const char* what, const std::shared_ptr<bool>& done, double seconds) {
    const bool underWay = std::exchange(rig.requestUnderWay, true);
    rig.advance(seconds);
    for (double waited = 0; !*done && waited < 60; waited += 0.5)
        rig.advance(0.5);
    rig.requestUnderWay = underWay;
    if (!*done)
        rig.fail("a request ends", fmt::format("{} still runs after a minute", what));
}

/// The health repair a person starts (Arrange Now, the repair link, the wizard).
platform::Async<void> repairHealth(std::weak_ptr<MenuBarManager> weak,
                                   std::shared_ptr<bool> finished) {
    if (auto owner = weak.lock()) {
        auto snapshot = co_await owner->profileWorkflow().performHealthRepair("storm");
        (void)snapshot;
    }
    *finished = true;
}

std::string clickMain(Rig& rig, const std::vector<double>&) {
    if (!rig.running())
        return "";
    MenuBarTruth t = rig.truth();
    if (!t.main || !t.main->onScreen)
        return "";
    test::person::click(t.main->frame.center());
    rig.advance(0.6);
    return "a click on the main icon";
}

std::string showOrHide(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    const bool show = a[0] < 0.5;
    if (show)
        m->visibilityWorkflow().showHiddenItems();
    else
        m->visibilityWorkflow().hideHiddenItems();
    rig.advance(0.5);
    return show ? "show (automation)" : "hide (automation)";
}

/// A person Command-drags an icon across the separator: a visible one into the Hidden section
/// or a hidden one into the Visible section, each dropped next to the separator.
std::string dragIconAcross(Rig& rig, const std::vector<double>& a) {
    if (!rig.running() || rig.manager()->hidingService->state.get() != HidingState::expanded)
        return "";
    MenuBarTruth t = rig.truth();
    if (!t.separator || !t.separator->onScreen)
        return "";
    const Section from = a[0] < 0.5 ? Section::visible : Section::hidden;
    std::vector<const test::IconTruth*> candidates;
    for (const auto& icon : t.icons)
        if (icon.section == from && icon.onScreen && !icon.settling)
            candidates.push_back(&icon);
    if (candidates.empty())
        return "";
    const test::IconTruth& icon = *candidates[pick(a[1], candidates.size())];
    const Rect separator = t.separator->frame;
    const Point to = from == Section::visible ? Point{separator.minX() - 3, separator.midY()}
                                              : Point{separator.maxX() + 3, separator.midY()};
    const std::string name = icon.name;
    rig.disturbed();
    rig.housingCheckDue = false;
    rig.personArrangedThisStep = true;  // what the drag carries is the person's doing
    test::person::commandDrag(icon.frame.center(), to);
    rig.advance(1.2);
    // The drag carries the icon it picked up and no other across our separators: whatever else
    // changed section meanwhile was a move of the program's own under way, judged as one.
    rig.arrangementIsNowFor(name);
    rig.pinsChanged();
    return fmt::format("a person drags {} from {} across the separator", name,
                       test::sectionName(from));
}

/// A person Command-drags the separator itself some icons left or right.
std::string dragSeparator(Rig& rig, const std::vector<double>& a) {
    if (!rig.running() || rig.manager()->hidingService->state.get() != HidingState::expanded)
        return "";
    MenuBarTruth t = rig.truth();
    if (!t.separator || !t.separator->onScreen || !t.main)
        return "";
    const double offset = between(a[0], -160, 120);
    double x = std::min(t.separator->frame.midX() + offset, t.main->frame.minX() - 10);
    // The person moves the boundary between Visible and Hidden. While the Always Hidden zone is
    // in sight (inside a showAll) the drop still stays right of the always-hidden separator:
    // beyond it our separator would stand left of the always-hidden one and be pushed off the
    // screen once that one hides its zone again, a broken order the program repairs by resetting
    // its stored positions, not an arrangement it keeps.
    const bool alwaysHiddenInSight =
        std::any_of(t.icons.begin(), t.icons.end(), [](const test::IconTruth& icon) {
            return icon.section == Section::alwaysHidden && icon.onScreen;
        });
    if (alwaysHiddenInSight && t.alwaysHidden &&
        t.alwaysHidden->frame.maxX() < t.separator->frame.minX())
        x = std::max(x, t.alwaysHidden->frame.maxX() + 2);
    const Point to{x, t.separator->frame.midY()};
    rig.disturbed();
    rig.housingCheckDue = false;
    rig.personArrangedThisStep = true;  // what the drag carries is the person's doing
    test::person::commandDrag(t.separator->frame.center(), to);
    rig.advance(1.2);
    rig.arrangementIsNow();
    rig.pinsChanged();
    return fmt::format("a person drags the separator by {:.0f} points",
                       to.x - t.separator->frame.midX());
}

/// A person Command-drags our main icon to another place in the Visible section: next to one of
/// the Visible icons, left or right of where it stands.
std::string dragMainIcon(Rig& rig, const std::vector<double>& a) {
    if (!rig.running() || rig.manager()->hidingService->state.get() != HidingState::expanded)
        return "";
    MenuBarTruth t = rig.truth();
    if (!t.main || !t.main->onScreen || !t.separator)
        return "";
    std::vector<const test::IconTruth*> candidates;
    for (const auto& icon : t.icons)
        if (icon.section == Section::visible && icon.onScreen && !icon.settling &&
            !icon.underHousing)
            candidates.push_back(&icon);
    if (candidates.empty())
        return "";
    const test::IconTruth& icon = *candidates[pick(a[0], candidates.size())];
    const bool leftOfIt = a[1] < 0.5;
    const Point to{leftOfIt ? icon.frame.minX() - 2 : icon.frame.maxX() + 2, t.main->frame.midY()};
    rig.disturbed();
    rig.housingCheckDue = false;
    rig.personArrangedThisStep = true;  // what the drag carries is the person's doing
    test::person::commandDrag(t.main->frame.center(), to);
    rig.advance(1.2);
    // Our main icon moves within Visible: its drag carries no icon across our separators.
    rig.arrangementIsNowSaveWhatMovedThisStep();
    rig.pinsChanged();
    return fmt::format("a person drags the main icon {} of {}", leftOfIt ? "left" : "right",
                       icon.name);
}

std::string relaunch(Rig& rig, const std::vector<double>& a) {
    const bool kill = a[0] < 0.5;
    rig.disturbed();
    if (auto pins = rig.pins())
        rig.pinsToHold = pins;
    if (rig.program.isRunning()) {
        if (kill)
            rig.program.kill();
        else
            rig.program.quit();
        rig.programGone();
        if (!rig.program.isGone())
            rig.fail("an ended process leaves nothing behind", "the manager is still alive");
        rig.advance(between(a[1], 0.2, 3));
    }
    rig.program.launch();
    rig.launched();
    rig.advance(0.5);
    return kill ? "kill -9, then a start" : "quit, then a launch";
}

/// The whole Mac starts again, as each start of the real program starts its desktop: the program
/// quits with it, the applications the machine opens at login come back with their icons where
/// their owners stored them (those the person launched by hand do not), the displays attached are
/// still there, and the program starts.
std::string restartTheMac(Rig& rig, const std::vector<double>& a) {
    rig.disturbed();
    if (auto pins = rig.pins())
        rig.pinsToHold = pins;
    std::set<std::string> iconsBefore;
    for (const auto& icon : rig.truth().icons)
        iconsBefore.insert(icon.name);
    if (rig.program.isRunning()) {
        rig.program.quit();
        rig.programGone();
    }
    // Whatever held the old desktop lets go of it first.
    rig.liftLingeringFaults(true);
    rig.armFault = nullptr;
    rig.slotOffsetFromDrop.reset();
    rig.stallSeconds = 0;
    rig.input.reset();
    // The displays stay plugged in and arranged as the person left them: a restart changes none.
    platform::desktop::Scenario machine = rig.desktop.scenario();
    machine.screens.clear();
    for (const auto& screen : rig.world().screens())
        machine.screens.push_back(screen.spec);
    rig.desktop.restart(std::move(machine));
    rig.input = platform::desktop::InputWorld::of(rig.desktop.desktopPointer());
    rig.quitApplications.clear();
    rig.advance(between(a[0], 0.5, 3));
    rig.program.launch();
    rig.launched();
    rig.housingCheckDue = true;
    rig.advance(0.5);
    // An application that had quit comes back with the machine, its icons where their own stored
    // positions put them among the others, which the person may have rearranged since: as at any
    // launch, that is the application's business, and from then on they stay.
    MenuBarTruth t = rig.truth();
    const auto sections = t.sections();
    std::string elsewhere;
    for (const auto& icon : t.icons) {
        if (iconsBefore.contains(icon.name))
            continue;
        auto landed = sections.find(icon.name);
        if (landed == sections.end()) {
            rig.expected.erase(icon.name);
            continue;
        }
        auto was = rig.expected.find(icon.name);
        if (was != rig.expected.end() && was->second != landed->second)
            elsewhere +=
                fmt::format(" [{} comes back in {}]", icon.name, test::sectionName(landed->second));
        rig.expected[icon.name] = landed->second;
    }
    return "the Mac restarts" + elsewhere;
}

/// The system holds our main icon off the menu bar for a while (as it does when the bar is too
/// full for it), the person switching Spaces meanwhile or not, then lets it back. The bar is
/// disturbed all along: our items are judged once the icon is back.
std::string holdTheMainIconOffTheBar(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    MenuBarTruth t = rig.truth();
    if (!t.main || !t.main->inMenuBar)
        return "";
    const auto item = t.main->id;
    const double seconds = between(a[0], 2, 60);
    const bool switchSpaces = a[1] < 0.5;
    rig.world().setSuppressed(item, true);
    for (double held = 0; held < seconds; held += 1) {
        rig.disturbed();
        rig.advance(std::min(1.0, seconds - held));
        if (switchSpaces && held < 3 && held + 1 >= 3)
            rig.world().switchSpace();
    }
    rig.world().setSuppressed(item, false);
    rig.disturbed();
    // A Space switch has our items validated, the housing with them.
    rig.housingCheckDue = switchSpaces;
    rig.advance(0.5);
    return fmt::format("the system holds the main icon off the bar for {:.0f} s{}", seconds,
                       switchSpaces ? ", a Space switch meanwhile" : "");
}

/// A second launch while Tovelin runs: the launch yields to the running instance after its grace
/// period and writes nothing meanwhile. (One process holds one program here, so the running
/// instance is a stand-in while the launch tries its luck; the program comes back afterwards.)
std::string duplicateLaunch(Rig& rig, const std::vector<double>&) {
    rig.disturbed();
    if (rig.program.isRunning()) {
        rig.program.kill();
        rig.programGone();
    }
    platform::desktop::ApplicationSpec running;
    running.id = "tovelin-running";
    running.bundleIdentifier = "com.tovelin.app";
    running.name = "Tovelin";
    running.bundlePath = "/Applications/Tovelin.app";
    const auto standIn = rig.world().launch(running);
    auto defaults = platform::UserDefaults::standard();
    const auto before = defaults.dictionaryRepresentation();
    const std::string settingsPath = PersistenceService::shared()->settingsFilePath();
    const auto settingsBefore = platform::FileSystem::current()->readFile(settingsPath);
    rig.program.launch();
    rig.advance(2.5);
    if (rig.program.isRunning())
        rig.fail("a launch that yields writes nothing", "the launch did not yield");
    if (defaults.dictionaryRepresentation() != before)
        rig.fail("a launch that yields writes nothing", "the preferences changed");
    if (platform::FileSystem::current()->readFile(settingsPath) != settingsBefore)
        rig.fail("a launch that yields writes nothing", "the settings file changed");
    rig.world().quit(standIn);
    rig.program.launch();
    rig.launched();
    rig.advance(0.5);
    return "a duplicate launch yields to a running instance";
}

std::string sleepAndWake(Rig& rig, const std::vector<double>& a) {
    rig.disturbed();
    if (auto pins = rig.pins())
        rig.pinsToHold = pins;
    rig.world().sleep();
    rig.advance(between(a[0], 1, 30));
    rig.world().wake();
    rig.disturbed();
    rig.advance(0.5);
    return "sleep and wake";
}

std::string attachDisplay(Rig& rig, const std::vector<double>& a) {
    if (rig.world().screenWithDisplay(kExternal))
        return "";
    const double widths[] = {1920, 2560, 3008};
    const double width = widths[pick(a[0], 3)];
    platform::desktop::ScreenSpec s;
    s.displayID = kExternal;
    s.backingScale = 1;
    s.name = "External";
    // Beside the screens there are, as a person arranges a display: displays never overlap.
    double left = 0, right = 0;
    for (const auto& screen : rig.world().screens()) {
        left = std::min(left, screen.frame.minX());
        right = std::max(right, screen.frame.maxX());
    }
    s.frame = a[1] < 0.5 ? Rect{right, 0, width, width * 9 / 16}
                         : Rect{left - width, 0, width, width * 9 / 16};
    rig.disturbed();
    rig.housingCheckDue = true;
    rig.world().addScreen(s);
    rig.advance(0.5);
    return fmt::format("a {:.0f}-point display attached on the {}", width,
                       a[1] < 0.5 ? "right" : "left");
}

std::string detachDisplay(Rig& rig, const std::vector<double>&) {
    rig.disturbed();
    if (!rig.world().removeScreen(kExternal))
        return "";
    rig.housingCheckDue = true;
    rig.advance(0.5);
    return "the external display detached";
}

std::string swapPrimary(Rig& rig, const std::vector<double>&) {
    auto screens = rig.world().screens();
    if (screens.size() < 2)
        return "";
    std::vector<platform::desktop::ScreenSpec> specs;
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        specs.push_back(it->spec);
    rig.disturbed();
    rig.housingCheckDue = true;
    rig.world().arrangeScreens(specs);
    rig.advance(0.5);
    return "the other display made primary";
}

std::string activateApplication(Rig& rig, const std::vector<double>& a) {
    auto apps = rig.world().runningApplications();
    std::vector<platform::desktop::Pid> candidates;
    for (const auto& p : apps)
        if (!p.isSelf && p.bundleIdentifier && p.bundleIdentifier->starts_with("com.example."))
            candidates.push_back(p.pid);
    if (candidates.empty())
        return "";
    auto pid = candidates[pick(a[0], candidates.size())];
    rig.disturbed();
    rig.world().activate(pid);
    rig.advance(0.3);
    return fmt::format("application {} activated", pid);
}

/// Whether the icon `name` (the desktop's) is one of `bundle`'s: com.example.storm20's own, not
/// com.example.storm203's.
bool ownedBy(const std::string& name, const std::string& bundle) {
    return name.starts_with(bundle) && (name.size() == bundle.size() ||
                                        name[bundle.size()] == '.' || name[bundle.size()] == '|');
}

/// Where a launched application's icons land is its own application's business (the positions it
/// stored when it last ran): they leave the person's arrangement as they launch, so that a quiet
/// look before the step ends takes them where they land, and from then on they stay.
void launching(Rig& rig, const std::string& bundle) {
    std::erase_if(rig.expected, [&](const auto& entry) { return ownedBy(entry.first, bundle); });
}
void landed(Rig& rig, const std::string& bundle) {
    for (const auto& [icon, section] : rig.truth().sections())
        if (!rig.expected.contains(icon) || ownedBy(icon, bundle))
            rig.expected[icon] = section;
}

std::string launchApplication(Rig& rig, const std::vector<double>& a) {
    platform::desktop::ApplicationSpec app;
    std::string bundle;
    if (!rig.quitApplications.empty() && a[0] < 0.6) {
        bundle = rig.quitApplications.back();
        rig.quitApplications.pop_back();
    } else {
        bundle = fmt::format("com.example.storm{}", rig.launchedApplications++);
    }
    app.id = bundle;
    app.bundleIdentifier = bundle;
    app.name = bundle.substr(bundle.rfind('.') + 1);
    platform::desktop::StatusItemSpec icon;
    icon.identifier = bundle + ".icon";
    icon.title = *app.name;
    icon.width = between(a[1], 20, 44);
    // The icon pushes those left of it towards the camera housing: the program judges the housing
    // again once the bar has settled.
    rig.disturbed();
    rig.housingCheckDue = true;
    launching(rig, bundle);
    rig.world().launch(app, {icon});
    rig.advance(0.6);
    landed(rig, bundle);
    return "application " + bundle + " launched";
}

std::string quitApplication(Rig& rig, const std::vector<double>& a) {
    std::vector<platform::desktop::ProcessInfo> candidates;
    for (const auto& p : rig.world().runningApplications())
        if (!p.isSelf && p.bundleIdentifier && p.bundleIdentifier->starts_with("com.example."))
            candidates.push_back(p);
    if (candidates.empty())
        return "";
    const auto& chosen = candidates[pick(a[0], candidates.size())];
    if (chosen.bundleIdentifier->starts_with("com.example.storm"))
        rig.quitApplications.push_back(*chosen.bundleIdentifier);
    rig.disturbed();
    const auto before = rig.truth().sections();
    rig.world().quit(chosen.pid);
    rig.advance(0.3);
    const auto after = rig.truth().sections();
    for (const auto& [icon, section] : before)
        if (!after.contains(icon))
            rig.sectionsWhenGone[icon] = section;
    return "application " + *chosen.bundleIdentifier + " quit";
}

std::string switchSpace(Rig& rig, const std::vector<double>&) {
    rig.disturbed();
    rig.world().switchSpace();
    rig.advance(0.3);
    return "a Space switch";
}

std::string healthRepair(Rig& rig, const std::vector<double>&) {
    if (!rig.running())
        return "";
    rig.disturbed();
    rig.housingCheckDue = true;
    auto done = std::make_shared<bool>(false);
    platform::spawn(repairHealth, std::weak_ptr<MenuBarManager>(rig.manager()), done);
    serve(rig, "a health repair", done, 3);
    return "a health repair";
}

std::string profileSaveAndApply(Rig& rig, const std::vector<double>&) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    MenuBarProfileWorkflow& profiles = m->profileWorkflow();
    const std::string profile = fmt::format("Storm {}", rig.figures.steps);
    if (!profiles.saveCurrentAsProfile(profile))
        return "";
    rig.disturbed();
    for (const auto& saved : profiles.listProfiles())
        if (saved.name == profile)
            profiles.applyProfile(saved, false, true, "settings");
    rig.advance(1);
    return "a profile saved and applied at once";
}

std::string changeSettings(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    std::string what;
    if (a[0] < 0.4) {
        m->settings.modify([](TovelinSettings& s) { s.autoRehide = !s.autoRehide; });
        what = m->settings.peek().autoRehide ? "auto-rehide on" : "auto-rehide off";
    } else if (a[0] < 0.8) {
        const double delay = between(a[1], 0.5, 8);
        m->settings.modify([delay](TovelinSettings& s) { s.rehideDelay = delay; });
        what = fmt::format("a rehide delay of {:.1f} s", delay);
    } else {
        // Spacers come and go next to our items and move them: like a person's drop, that may
        // crowd the housing again, and nobody mends it unasked.
        rig.disturbed();
        rig.housingCheckDue = false;
        m->settings.modify([](TovelinSettings& s) { s.spacerCount = (s.spacerCount + 1) % 3; });
        what = fmt::format("{} spacers", m->settings.peek().spacerCount);
    }
    rig.advance(0.5);
    return what;
}

std::string timePasses(Rig& rig, const std::vector<double>& a) {
    const double seconds = a[0] < 0.7 ? between(a[1], 0.05, 3) : between(a[1], 3, 20);
    rig.advance(seconds);
    return fmt::format("{:.2f} s pass", seconds);
}

// ---- Faults ------------------------------------------------------------------------------------

std::string accessibilityFault(Rig& rig, const std::vector<double>& a) {
    auto ax = platform::desktop::AccessibilityWorld::of(rig.desktop.desktopPointer());
    std::vector<platform::desktop::Pid> apps;
    for (const auto& p : rig.world().runningApplications())
        if (!p.isSelf && p.bundleIdentifier && p.bundleIdentifier->starts_with("com.example."))
            apps.push_back(p.pid);
    if (!ax || apps.empty())
        return "";
    auto pid = apps[pick(a[0], apps.size())];
    if (a[1] > 0.8) {
        // The person (or a management profile) takes the Accessibility permission away a while.
        ax->setTrusted(false);
        rig.nobodyAnswersUntil = std::numeric_limits<double>::infinity();
        rig.advance(between(a[2], 1, 8));
        ax->setTrusted(true);
        rig.nobodyAnswersUntil = rig.now() + Rig::kAnsweredAgainGrace;
        return "the Accessibility permission is revoked for a while";
    }
    const bool hangs = a[1] < 0.4;
    if (hangs)
        ax->setResponding(pid, false);
    else
        ax->setLatency(pid, platform::seconds(between(a[2], 0.1, 2)));
    rig.advance(between(a[2], 1, 8));
    ax->setResponding(pid, true);
    ax->setLatency(pid, platform::seconds(0));
    return fmt::format("application {} {} Accessibility for a while", pid,
                       hangs ? "stops answering" : "answers slowly to");
}

std::string flapIcon(Rig& rig, const std::vector<double>& a) {
    MenuBarTruth t = rig.truth();
    if (t.icons.empty())
        return "";
    const auto& icon = t.icons[pick(a[0], t.icons.size())];
    const int flips = 2 * (1 + static_cast<int>(pick(a[1], 3)));
    const platform::desktop::ItemId flapping = icon.id;
    const std::string name = icon.name;
    rig.world().flapVisibility(flapping, flips, platform::seconds(0.2));
    // Off the bar, the icon keeps its stored position, while a drop meanwhile (the person's, or
    // a move of the program's or of a rule's) gives every icon on the bar a new one, our
    // separator's too. Back on the bar, it stands where its own stored position puts it among
    // theirs, as an icon does at its application's launch, and that may be in another section
    // than it left: AppKit's placement, not a move of anyone's. From then on it stays. When no
    // stored position changed while it was away, it comes back to its slot, and it is judged by
    // the section it left.
    std::map<platform::desktop::ItemId, std::optional<double>> positionsLastLook,
        positionsAtLeaving;
    bool away = false;
    std::string cameBack;
    rig.advanceWatching(0.2 * flips + 0.3, [&] {
        std::map<platform::desktop::ItemId, std::optional<double>> positions;
        bool onTheBar = false;
        for (const auto& item : rig.world().statusItems()) {
            if (item.id == flapping)
                onTheBar = item.inMenuBar;
            else if (item.inMenuBar)
                positions[item.id] = item.sortKey;
        }
        if (!onTheBar) {
            if (!std::exchange(away, true))
                positionsAtLeaving = positionsLastLook;
            return;
        }
        if (std::exchange(away, false)) {
            const bool dropped = std::any_of(
                positionsAtLeaving.begin(), positionsAtLeaving.end(), [&](const auto& entry) {
                    auto now = positions.find(entry.first);
                    return now != positions.end() && now->second != entry.second;
                });
            const auto sections = rig.truth().sections();
            auto landed = sections.find(name);
            auto arranged = rig.expected.find(name);
            if (dropped && landed != sections.end() && arranged != rig.expected.end() &&
                arranged->second != landed->second) {
                rig.cameBackFrom.try_emplace(name, arranged->second);
                arranged->second = landed->second;
                cameBack =
                    fmt::format(" [{} comes back in {}]", name, test::sectionName(landed->second));
            }
        }
        positionsLastLook = std::move(positions);
    });
    return fmt::format("{} flaps {} times{}", name, flips, cameBack);
}

std::string failedSave(Rig& rig, const std::vector<double>& a) {
    const std::string folder = PersistenceService::shared()->appSupportDirectory();
    if (auto text = platform::FileSystem::current()->readFile(
            PersistenceService::shared()->settingsFilePath()))
        rig.settingsFileAtFailedSave = *text;
    platform::FileSystem::current()->injectFault(folder, platform::FileOperation::write, ENOSPC);
    if (rig.running()) {
        auto m = rig.manager();
        m->settings.modify([](TovelinSettings& s) { s.rehideDelay = s.rehideDelay + 0.5; });
    }
    rig.advance(between(a[0], 0.5, 3));
    platform::FileSystem::current()->clearFaults();
    return "a save fails (the disk is full)";
}

// ---- The move engine's requests ---------------------------------------------------------------

/// The icon as the program names it, from the desktop's own record of it: its owner's bundle and
/// its Accessibility identifier, or, for an application's icon without an identifier, its place
/// among the items its owner lists to Accessibility (those shown and answering, in the order they
/// were made). A scan misses an icon whose owner does not answer, which the program still knows
/// from its last look. A system icon without an identifier is named by its title, which the storm
/// does not follow: it has no such name here.
std::optional<RunningApp> namedAs(Rig& rig, const test::IconTruth& icon) {
    auto item = rig.world().statusItem(icon.id);
    auto owner = item ? rig.world().process(item->owner) : std::nullopt;
    if (!owner || !owner->bundleIdentifier)
        return std::nullopt;
    RunningApp app;
    app.bundleId = *owner->bundleIdentifier;
    if (icon.name.find('|') == std::string::npos) {
        app.menuExtraIdentifier = icon.name;
        return app;
    }
    if (app.bundleId.starts_with("com.apple."))
        return std::nullopt;
    std::vector<std::uint64_t> listed;
    for (const auto& other : rig.world().statusItems(item->owner))
        if (other.visible && other.accessible)
            listed.push_back(other.creationOrder);
    std::sort(listed.begin(), listed.end());
    auto place = std::find(listed.begin(), listed.end(), item->creationOrder);
    if (place == listed.end())
        return std::nullopt;
    app.statusItemIndex = place - listed.begin();
    return app;
}

/// Whether the rule's allow-list names the icon: as the icons on the bar were named when the rule
/// was switched on, or, for one that came to the bar since (its application launched again, or
/// came back with a restart of the Mac), by the desktop's own name of it.
bool isAllowListed(Rig& rig, const std::string& icon) {
    if (auto judged = rig.allowListed.find(icon); judged != rig.allowListed.end())
        return judged->second;
    for (const auto& truth : rig.truth().icons) {
        if (truth.name != icon)
            continue;
        auto app = namedAs(rig, truth);
        return app && MenuBarHideAllOtherWorkflow::isAllowListed(*app, rig.allowList);
    }
    return false;
}

/// With hide-all-other on, the replay after a wake or recovery may put an icon where the rule
/// wants it: an allow-listed one in Visible, any other out of it. That holds for the icon a person
/// just moved too: an allow-listed icon found outside Visible belongs back in it, so a move out
/// of Visible that landed is undone by a replay pending from a wake.
bool hideAllOtherPuts(Rig& rig, const std::string& icon, Section section) {
    auto m = rig.manager();
    if (!m || (!m->settings.peek().hideAllOtherMenuBarItems && !rig.allowListEnding))
        return false;
    return isAllowListed(rig, icon) == (section == Section::visible);
}

/// Whether the rule's replay took `icon` from `from` to `to`: it moves an icon only across
/// Visible's edge, an allow-listed one into Visible and any other out of it; a change between
/// Hidden and Always Hidden is never its own, but where its move of the icon from where the
/// person put it (as the step began, or now) ends in the section the rule moves icons to (Visible,
/// or Hidden: never Always Hidden), wherever a drag of that move cut short had let go of it on the
/// way (a display change, or an icon quitting beside it, ends a drag in Always Hidden, and the
/// move's retry takes the icon on into Hidden).
bool hideAllOtherMoved(Rig& rig, const std::string& icon, Section from, Section to) {
    const auto acrossVisiblesEdge = [&](Section was) {
        return (was == Section::visible) != (to == Section::visible);
    };
    const auto acrossFrom = [&](const std::map<std::string, Section>& arrangement) {
        const auto arranged = arrangement.find(icon);
        return arranged != arrangement.end() && acrossVisiblesEdge(arranged->second);
    };
    const bool fromArrangement = to != Section::alwaysHidden &&
                                 (acrossFrom(rig.expected) || acrossFrom(rig.expectedAtStepStart));
    return (acrossVisiblesEdge(from) || fromArrangement) && hideAllOtherPuts(rig, icon, to);
}

/// What a fresh scan names the icons (as the browse views see them before they ask for a move).
platform::Async<void> scanBar(std::shared_ptr<std::vector<MenuBarItemPosition>> positions,
                              std::shared_ptr<bool> finished) {
    auto service = AccessibilityService::shared();
    service->invalidateMenuBarItemCaches(std::nullopt);
    auto scanned = co_await service->listMenuBarItemsWithPositions();
    *positions = std::move(scanned);
    *finished = true;
}

std::vector<MenuBarItemPosition> scan(Rig& rig) {
    auto positions = std::make_shared<std::vector<MenuBarItemPosition>>();
    auto done = std::make_shared<bool>(false);
    platform::spawn(scanBar, positions, done);
    serve(rig, "a scan", done, 0.05);
    return *positions;
}

/// The scanned icon the desktop shows as `icon`: its identifier, else the one centred on it.
std::optional<RunningApp> scannedAs(const std::vector<MenuBarItemPosition>& positions,
                                    const test::IconTruth& icon) {
    // An icon with an identifier of its own is known by it alone; one without (named by its
    // owner and title) is the scanned icon of that owner centred on it: icons pushed off the
    // screen may stand on top of each other.
    const auto bar = icon.name.find('|');
    const std::string owner = bar == std::string::npos ? "" : icon.name.substr(0, bar);
    const MenuBarItemPosition* nearest = nullptr;
    double distance = 3;
    for (const auto& position : positions) {
        if (position.app.menuExtraIdentifier == icon.name)
            return position.app;
        if (owner.empty() || position.app.bundleId != owner)
            continue;
        const double d = std::abs(position.x + position.width / 2 - icon.frame.midX());
        if (d < distance) {
            distance = d;
            nearest = &position;
        }
    }
    if (!nearest)
        return std::nullopt;
    return nearest->app;
}

bool alwaysHiddenOn(Rig& rig) {
    return rig.manager()->settings.peek().alwaysHiddenSectionEnabled && rig.truth().alwaysHidden;
}

std::optional<MenuBarZoneMoveRequest> zoneMoveRequest(Section from, Section to) {
    using R = MenuBarZoneMoveRequest;
    if (from == Section::visible && to == Section::hidden)
        return R::visibleToHidden;
    if (from == Section::hidden && to == Section::visible)
        return R::hiddenToVisible;
    if (from == Section::visible && to == Section::alwaysHidden)
        return R::visibleToAlwaysHidden;
    if (from == Section::hidden && to == Section::alwaysHidden)
        return R::hiddenToAlwaysHidden;
    if (from == Section::alwaysHidden && to == Section::visible)
        return R::alwaysHiddenToVisible;
    if (from == Section::alwaysHidden && to == Section::hidden)
        return R::alwaysHiddenToHidden;
    return std::nullopt;
}

/// Where each icon stood the moment a move's task ended: before the program's own moves that waited
/// for it (the hide-all-other replay's) have dragged anything, as they only start then.
using SectionsAtEnd = std::shared_ptr<std::optional<std::map<std::string, Section>>>;

platform::Async<void> noteSectionsAtEnd(platform::Task<bool> task, Rig* rig, SectionsAtEnd atEnd) {
    bool outcome = co_await task;
    (void)outcome;
    *atEnd = rig->truth().sections();
}

platform::Async<void> zoneMove(std::weak_ptr<MenuBarManager> weak, Rig* rig, RunningApp app,
                               MenuBarZoneMoveRequest request,
                               std::shared_ptr<std::optional<bool>> moved, SectionsAtEnd atEnd,
                               std::shared_ptr<bool> finished) {
    if (auto owner = weak.lock()) {
        auto task = co_await owner->moveQueueWorkflow().enqueueZoneMove(
            app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
        if (task) {
            const bool outcome = co_await *task;
            *moved = outcome;
            *atEnd = rig->truth().sections();
        }
    }
    *finished = true;
}

/// Sections that changed between two readings, for icons in both, but those `excused` (the
/// hide-all-other replay putting an icon where its rule wants it, meanwhile).
std::vector<std::string> changedSections(
    const std::map<std::string, Section>& before, const std::map<std::string, Section>& after,
    const std::function<bool(const std::string&, Section, Section)>& excused = {}) {
    std::vector<std::string> changed;
    for (const auto& [icon, section] : after) {
        auto it = before.find(icon);
        if (it != before.end() && it->second != section &&
            !(excused && excused(icon, it->second, section)))
            changed.push_back(fmt::format("{} ({} → {})", icon, test::sectionName(it->second),
                                          test::sectionName(section)));
    }
    return changed;
}

/// Whether `icon` went back to the section the person's arrangement keeps it in: a take-back put
/// it there, not what the request did. The last start's, for a move a kill cut short (a request
/// asked while it runs waits for it: the engine refuses a second move), or the restore of a move
/// of the program's own that failed on its road through another section, read mid-way.
bool takenBackToItsArrangement(const Rig& rig, const std::string& icon, Section section) {
    auto arranged = rig.expected.find(icon);
    return arranged != rig.expected.end() && arranged->second == section;
}

/// Whether `icon`, back on the bar from a flap in another section than it left (its stored
/// position put it there among those a drop gave the bar meanwhile), went back to the section it
/// left: the move whose drop it was takes it back, as it takes back an icon its drags carried.
bool backFromAFlap(const Rig& rig, const std::string& icon, Section section) {
    auto back = rig.cameBackFrom.find(icon);
    return back != rig.cameBackFrom.end() && back->second == section;
}

/// Judges a zone move the person asked for (through the queue, or in the browse window `where`
/// names): a move reported successful puts the icon in the section asked (the person's new
/// arrangement); one reported failed, or none started, changes no section.
/// Whether a camera-housing repair began or ended since the log held `mark` entries, or is on its
/// way. It moves the separator right of the housing and hides the Visible icons the housing
/// covered, saying so: the housing forced that change, not a move (the sections' check takes its
/// arrangement). One that gave up put back what its tries had hidden, which a reading taken
/// during those tries sees as icons changing section.
bool housingRepairRanSince(const Rig& rig, std::uint64_t mark) {
    const auto entries = rig.logsSince(mark);
    return rig.housingRepairUnderWay() ||
           std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
               return housingRepairIn(entry) != HousingRepair::none;
           });
}

/// The program's own moves that follow a request at once, or ran instead of it (the
/// hide-all-other replay), take their icons through other sections on their road past the camera
/// housing: a request is judged once they have ended. Lets time pass in `step`s until none has
/// been under way for `quiet` seconds (at once, when none is and no quiet is asked), the program
/// is gone, or `limit` seconds have passed.
void programsMovesEnded(Rig& rig, double quiet = 0, double step = 0.5, double limit = 60) {
    double still = 0;
    for (double waited = 0; waited < limit; waited += step) {
        auto m = rig.manager();
        if (!m)
            return;
        still = m->moveTaskCoordinator().areMovesUnderWay() ? 0 : still + step;
        if (still > 0 && still >= quiet)
            return;
        rig.advance(step);
    }
}

/// Whether the script command asked since the log held `mark` entries has started its own move:
/// an engine move task begun after the command's request. The moves of the program's own it
/// waited for (a hide-all-other series) ran before it, and may have moved its icon.
bool scriptsMoveBegan(const Rig& rig, std::uint64_t mark) {
    bool asked = false;
    for (const auto& entry : rig.logsSince(mark)) {
        if (entry.category == "AppleScriptCommands" &&
            entry.composedMessage.starts_with("AppleScript move request"))
            asked = true;
        else if (asked && entry.category == "MenuBarMoveTaskCoordinator" &&
                 entry.composedMessage.ends_with(" task started"))
            return true;
    }
    return false;
}

/// Whether `icon` stood in the section of `before` the moment the move ended.
bool stoodStill(const std::optional<std::map<std::string, Section>>& atEnd,
                const std::map<std::string, Section>& before, const std::string& icon) {
    if (!atEnd)
        return false;
    auto was = before.find(icon);
    auto then = atEnd->find(icon);
    return was != before.end() && then != atEnd->end() && was->second == then->second;
}

/// `logMark` is the log's length when `before` was read; `atEnd`, when known, the sections the
/// moment the move's task ended, and `atStart` the moment it began (after the program's own moves
/// it waited for).
std::string judgeZoneMove(Rig& rig, const std::string& where, const test::IconTruth& icon,
                          Section from, Section to, const std::map<std::string, Section>& before,
                          std::optional<bool> moved, std::uint64_t logMark,
                          const std::optional<std::map<std::string, Section>>& atEnd = {},
                          const std::optional<std::map<std::string, Section>>& atStart = {}) {
    // A move that landed is the person's new arrangement at once (the bar's quiet checks take it
    // while the program's moves run); one that did not changes nothing to wait on.
    if (!moved || !*moved)
        programsMovesEnded(rig);
    auto after = rig.truth().sections();
    const std::string what =
        fmt::format("{}a move of {} from {} to {}: {}", where.empty() ? "" : where + ": ",
                    icon.name, test::sectionName(from), test::sectionName(to),
                    !moved   ? "not started"
                    : *moved ? "moved"
                             : "failed");
    if (moved && *moved) {
        // The answer speaks of the moment the move ended, when that is known: the rule's replay
        // may take the icon on at once, through the Hidden lane on its road past the camera
        // housing; where it ends is the rule's, once its moves have ended.
        auto sectionIn = [&](const std::map<std::string, Section>& sections) {
            auto it = sections.find(icon.name);
            return it == sections.end() ? std::nullopt : std::optional<Section>(it->second);
        };
        const bool shownAtEnd = atEnd && sectionIn(*atEnd) == to;
        if (shownAtEnd && sectionIn(after) != to) {
            // The bar's quiet checks judge the rule's moves while they run: against the person's
            // new arrangement, which the move made when it ended.
            rig.expected[icon.name] = to;
            programsMovesEnded(rig);
            after = rig.truth().sections();
        }
        const std::optional<Section> landed = sectionIn(after);
        // The rule's replay may take it back at once (see `hideAllOtherPuts`).
        const bool ruleTookItBack =
            landed && *landed != to && hideAllOtherMoved(rig, icon.name, to, *landed);
        if (!shownAtEnd && !ruleTookItBack && landed != to)
            rig.fail("a move reported successful puts the icon in the section asked",
                     fmt::format("{}, but the desktop shows it in {}", what,
                                 landed ? test::sectionName(*landed) : "no section"));
        else if (!ruleTookItBack)
            ++rig.figures.movesVerified;
        // The person's new arrangement: this icon where it was asked to go.
        rig.expected[icon.name] = ruleTookItBack ? *landed : to;
    } else if (auto changed = changedSections(
                   before, after,
                   [&](auto& name, Section from, Section section) {
                       // A move that never started (the engine
                       // refused it while the rule's own move ran)
                       // leaves its icon to the rule as well, and so
                       // does one that failed with its icon where it
                       // stood: the rule's replay moved it after, or
                       // before the move began.
                       return ((name != icon.name || !moved || stoodStill(atEnd, before, name) ||
                                (atStart && stoodStill(atEnd, *atStart, name))) &&
                               hideAllOtherMoved(rig, name, from, section)) ||
                              takenBackToItsArrangement(rig, name, section) ||
                              backFromAFlap(rig, name, section) || rig.ownerUnanswered(name);
                   });
               !changed.empty() && !housingRepairRanSince(rig, logMark)) {
        rig.fail("a move reported failed changes no section",
                 fmt::format("{}, but {}", what, joined(changed)));
    }
    rig.pinsChanged();
    return what;
}

/// What a zone move the storm asked answered: what it did, whether it started and moved, and the
/// reason a failed one gave (the failure store's, or the script's answer).
struct AskedMove {
    std::string what;
    /// The icon as the scan names it.
    std::string identity;
    std::optional<bool> moved;
    std::string reason;
};

/// The person asks for the zone move of `icon` from `from` to `to` (a browse view's "Move to
/// …"), through the move queue; judged as every move the person asks is judged.
AskedMove askQueueMove(Rig& rig, const test::IconTruth& icon, Section from, Section to) {
    auto app = scannedAs(scan(rig), icon);
    if (!app || !rig.running())
        return {};
    const auto before = rig.truth().sections();
    const std::uint64_t logMark = rig.logs->appendedCount();
    rig.disturbed();
    rig.housingCheckDue = false;
    ++rig.figures.movesAsked;
    if (rig.armFault)
        rig.armFault(icon);
    const auto pointerBefore = rig.personsPointer();
    auto moved = std::make_shared<std::optional<bool>>();
    auto done = std::make_shared<bool>(false);
    auto atEnd = std::make_shared<std::optional<std::map<std::string, Section>>>();
    platform::spawn(zoneMove, std::weak_ptr<MenuBarManager>(rig.manager()), &rig, *app,
                    *zoneMoveRequest(from, to), moved, atEnd, done);
    rig.shieldMayBeUp = true;
    serve(rig, "a zone move", done, 0.5);
    rig.shieldMayBeUp = false;
    // The pin the move settled is the person's at once (a failed move out of Always Hidden pins
    // its icon, which stayed there): the bar may be judged quiet while the drags are awaited.
    rig.pinsChanged();
    // The move's pin (into Always Hidden) or unpin is the person's at once (the judge takes it):
    // waiting out a stalled drag's end below samples the bar, and a quiet check then must already
    // know it.
    AskedMove asked{judgeZoneMove(rig, "", icon, from, to, before, *moved, logMark, *atEnd),
                    app->uniqueId(), *moved,
                    AccessibilityMenuBarMoveFailureStore::shared()
                        ->consumeFailureOf(app->uniqueId())
                        .value_or("")};
    rig.moveEnded(asked.what, pointerBefore);
    rig.pinsChanged();
    return asked;
}

/// The person asks for a zone move (a browse view's "Move to …"): an icon of one section to
/// another, through the move queue.
std::string moveThroughTheQueue(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    MenuBarTruth t = rig.truth();
    std::vector<Section> sections{Section::visible, Section::hidden};
    if (alwaysHiddenOn(rig))
        sections.push_back(Section::alwaysHidden);
    const Section from = sections[pick(a[0], sections.size())];
    std::vector<Section> targets;
    for (Section s : sections)
        if (s != from)
            targets.push_back(s);
    const Section to = targets[pick(a[1], targets.size())];
    std::vector<const test::IconTruth*> candidates;
    for (const auto& icon : t.icons)
        if (icon.section == from && !icon.settling)
            candidates.push_back(&icon);
    if (candidates.empty())
        return "";
    return askQueueMove(rig, *candidates[pick(a[2], candidates.size())], from, to).what;
}

/// The person reorders an icon next to another of the same section (a browse view's drop).
std::string reorder(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    MenuBarTruth t = rig.truth();
    std::vector<const test::IconTruth*> candidates;
    for (const auto& icon : t.icons)
        if (!icon.settling && !icon.underHousing)
            candidates.push_back(&icon);
    if (candidates.size() < 2)
        return "";
    const test::IconTruth source = *candidates[pick(a[0], candidates.size())];
    std::vector<const test::IconTruth*> neighbours;
    for (const auto* icon : candidates)
        if (icon->section == source.section && icon->name != source.name)
            neighbours.push_back(icon);
    if (neighbours.empty())
        return "";
    const test::IconTruth target = *neighbours[pick(a[1], neighbours.size())];
    const auto positions = scan(rig);
    auto sourceApp = scannedAs(positions, source);
    auto targetApp = scannedAs(positions, target);
    if (!sourceApp || !targetApp || !rig.running())
        return "";
    MenuBarIconReorderWorkflow::Request request;
    request.sourceBundleID = sourceApp->bundleId;
    request.sourceMenuExtraID = sourceApp->menuExtraIdentifier;
    request.sourceStatusItemIndex = sourceApp->statusItemIndex;
    request.targetBundleID = targetApp->bundleId;
    request.targetMenuExtraID = targetApp->menuExtraIdentifier;
    request.targetStatusItemIndex = targetApp->statusItemIndex;
    request.placeAfterTarget = a[2] < 0.5;
    const auto before = rig.truth().sections();
    rig.disturbed();
    rig.housingCheckDue = false;
    ++rig.figures.movesAsked;
    if (rig.armFault)
        rig.armFault(source);
    const auto pointerBefore = rig.personsPointer();
    const std::uint64_t logMark = rig.logs->appendedCount();
    auto m = rig.manager();
    const bool started = m->iconReorderWorkflow().reorderIcon(request);
    // The reorder's own task: the program's own moves may follow it at once (an enforcement).
    const platform::Task<bool> task = started ? m->activeMoveTask : platform::Task<bool>{};
    rig.advance(0.5);
    for (double waited = 0; started && !task.isDone() && waited < 60; waited += 0.5)
        rig.advance(0.5);
    if (started && !task.isDone())
        rig.fail("a request ends", "a reorder still runs after a minute");
    rig.advance(0.5);
    programsMovesEnded(rig);
    const std::string what =
        fmt::format("a reorder of {} {} {} in {}{}", source.name,
                    request.placeAfterTarget ? "right of" : "left of", target.name,
                    test::sectionName(source.section), started ? "" : ": not started");
    // A reorder stays within its section: no icon changes section (but where the hide-all-other
    // replay puts one meanwhile, as after a zone move, where a start's take-back returns one to
    // the person's arrangement, or where a camera-housing repair that began or gave up meanwhile
    // hid what the housing covered or put it back: the sections' check judges that one).
    if (auto changed = changedSections(before, rig.truth().sections(),
                                       [&](auto& name, Section from, Section section) {
                                           return hideAllOtherMoved(rig, name, from, section) ||
                                                  takenBackToItsArrangement(rig, name, section);
                                       });
        !changed.empty() && !housingRepairRanSince(rig, logMark))
        rig.fail("a reorder changes no section", fmt::format("{}, but {}", what, joined(changed)));
    else if (started)
        ++rig.figures.movesVerified;
    rig.moveEnded(what, pointerBefore);
    return what;
}

/// The Always Hidden section was switched on (by the person, or by the Icon Panel as it opens): its
/// new separator takes no icon along, on the notched laptop too. A camera-housing repair that ran
/// since the log held `logMark` entries (one that began in an earlier step and ended since too)
/// hid what the housing covered: the sections' check judges that one.
void alwaysHiddenSwitchedOn(Rig& rig, const std::map<std::string, Section>& before,
                            std::uint64_t logMark, const std::string& what) {
    rig.advance(2);
    if (auto changed = changedSections(before, rig.truth().sections(),
                                       [&](auto& name, Section from, Section section) {
                                           return hideAllOtherMoved(rig, name, from, section);
                                       });
        !changed.empty() && !housingRepairRanSince(rig, logMark))
        rig.fail("the Always Hidden section switched on takes no icon along",
                 fmt::format("{}, but {}", what, joined(changed)));
}

/// The person switches the Always Hidden section on or off. Switched on, its separator starts
/// where no icon changes section; switched off, its icons join Hidden: the person's new
/// arrangement.
std::string switchAlwaysHidden(Rig& rig, const std::vector<double>&) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    const bool on = !m->settings.peek().alwaysHiddenSectionEnabled;
    const std::string what = on ? "the Always Hidden section on" : "the Always Hidden section off";
    const auto before = rig.truth().sections();
    const std::uint64_t logMark = rig.logs->appendedCount();
    rig.disturbed();
    m->settings.modify([on](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = on; });
    if (on) {
        alwaysHiddenSwitchedOn(rig, before, logMark, what);
        return what;
    }
    rig.advance(2);
    for (const auto& [icon, section] : rig.truth().sections()) {
        auto it = rig.expected.find(icon);
        if (it != rig.expected.end() && it->second == Section::alwaysHidden &&
            section == Section::hidden)
            it->second = section;
    }
    return what;
}

/// The person pins an icon that stands in Always Hidden (as a script's pin command does: the
/// program pins nothing outside it — a move into the section or a drag there pins the icon), or
/// unpins a pinned one wherever it stands.
std::string pinOrUnpin(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    MenuBarTruth t = rig.truth();
    const auto positions = scan(rig);
    if (!rig.running())
        return "";
    auto m = rig.manager();
    const auto pins = m->settings.peek().alwaysHiddenPinnedItemIds;
    const auto isPinned = [&](const RunningApp& app) {
        return std::find(pins.begin(), pins.end(), app.uniqueId()) != pins.end();
    };
    std::vector<std::pair<test::IconTruth, RunningApp>> candidates;
    for (const auto& icon : t.icons)
        if (auto app = scannedAs(positions, icon))
            if (icon.section == Section::alwaysHidden || isPinned(*app))
                candidates.emplace_back(icon, *app);
    if (candidates.empty())
        return "";
    const auto& [icon, app] = candidates[pick(a[0], candidates.size())];
    const bool pinned = isPinned(app);
    if (pinned)
        m->alwaysHiddenPinWorkflow().unpin(app.bundleId, app.menuExtraIdentifier,
                                           app.statusItemIndex);
    else
        m->alwaysHiddenPinWorkflow().pin(app);
    // The pins are the person's at once: a quiet check may come while the bar is watched.
    rig.pinsChanged();
    rig.advance(0.5);
    rig.pinsChanged();
    return fmt::format("{} {}", pinned ? "unpin" : "pin", icon.name);
}

/// The person switches hide-all-other on (the Visible icons become its allow-list) or off.
std::string hideAllOther(Rig& rig, const std::vector<double>&) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    rig.disturbed();
    if (m->settings.peek().hideAllOtherMenuBarItems) {
        m->settings.modify([](TovelinSettings& s) { s.hideAllOtherMenuBarItems = false; });
        // Where the rule put an icon while it was on (its enforcement under way ends first: the
        // move it had begun and its put-back; it drags nothing more once off) is the arrangement
        // from now on.
        rig.allowListEnding = true;
        rig.advance(0.5);
        programsMovesEnded(rig);
        for (const auto& [icon, section] : rig.truth().sections()) {
            auto it = rig.expected.find(icon);
            if (it != rig.expected.end() && it->second != section &&
                isAllowListed(rig, icon) == (section == Section::visible))
                it->second = section;
        }
        return "hide-all-other off";
    }
    rig.allowListEnding = false;
    auto done = std::make_shared<bool>(false);
    m->hideAllOtherWorkflow().enableHideAllOther([done](bool) { *done = true; });
    rig.shieldMayBeUp = true;
    serve(rig, "switching hide-all-other on", done, 0.5);
    rig.shieldMayBeUp = false;
    if (!rig.running())
        return "hide-all-other on";
    const auto& ids = rig.manager()->settings.peek().hideAllOtherVisibleItemIds;
    const std::set<std::string> allowList(ids.begin(), ids.end());
    rig.allowList = allowList;
    rig.allowListed.clear();
    const auto positions = scan(rig);
    for (const auto& icon : rig.truth().icons) {
        auto app = scannedAs(positions, icon);
        if (!app)
            app = namedAs(rig, icon);
        rig.allowListed[icon.name] =
            app && MenuBarHideAllOtherWorkflow::isAllowListed(*app, allowList);
    }
    rig.disturbed();
    return fmt::format("hide-all-other on ({} allow-listed)", allowList.size());
}

// ---- The browse windows, hotkeys, gestures and triggers ---------------------------------------

/// The browse window on screen (the Icon Panel or the second menu bar), or none.
std::shared_ptr<platform::appkit::Window> browseWindow() {
    auto window = SearchWindowController::shared()->window;
    return window && window->isVisible() ? window : nullptr;
}

platform::Point nodeCentre(const platform::ui::NodeRef& node) {
    return {node.frame().midX(), node.frame().midY()};
}

/// A person's drag inside the browse window: pressed on one node, moved past the drag threshold
/// and across, let go on the other.
void dragInWindow(platform::appkit::Window& window, const platform::ui::NodeRef& from,
                  const platform::ui::NodeRef& to) {
    const platform::Point a = nodeCentre(from), b = nodeCentre(to);
    window.mouseDown(a);
    window.mouseDragged({a.x + 6, a.y + 6});
    window.mouseDragged({b.x - 3, b.y - 3});
    window.mouseDragged(b);
    window.mouseUp(b);
}

/// The person scrolls the browse window until the tile `id` names stands in sight, a swipe at a
/// time over the scroll view that holds it: the rows and the grid scroll, and a tile scrolled out
/// of sight, or past the window's edge, cannot be grabbed. False when no swipe brings it closer.
bool scrollIntoSight(Rig& rig, platform::appkit::Window& window, const std::string& id) {
    namespace ui = platform::ui;
    const Rect frame = window.frame();
    std::optional<platform::Point> before;
    for (int swipe = 0; swipe < 12; ++swipe) {
        const auto root = *ui::inspect(window);
        const auto tile = root.find(ui::by::explicitId(id));
        if (!tile.exists())
            return false;
        const platform::Point centre = nodeCentre(tile);
        if (before && before->x == centre.x && before->y == centre.y)
            return false;
        before = centre;
        Rect shown{0, 0, frame.width(), frame.height()};
        bool held = false;
        for (const auto& scroll : root.findAll(ui::by::kind(ui::NodeKind::scroll)))
            if (scroll.find(ui::by::explicitId(id)).exists()) {
                const Rect area = scroll.contentFrame();
                const double x0 = std::max(shown.minX(), area.minX());
                const double y0 = std::max(shown.minY(), area.minY());
                shown = {x0, y0, std::max(0.0, std::min(shown.maxX(), area.maxX()) - x0),
                         std::max(0.0, std::min(shown.maxY(), area.maxY()) - y0)};
                held = true;
            }
        const Rect grab = shown.insetBy(2, 2);
        const double dx = centre.x < grab.minX()   ? centre.x - grab.minX()
                          : centre.x > grab.maxX() ? centre.x - grab.maxX()
                                                   : 0;
        const double dy = centre.y < grab.minY()   ? centre.y - grab.minY()
                          : centre.y > grab.maxY() ? centre.y - grab.maxY()
                                                   : 0;
        if (dx == 0 && dy == 0)
            return true;
        if (!held || shown.isEmpty())
            return false;
        // Past the edge by `dx`: the content moves back by as much, and a little more, so that
        // the tile stands wholly inside.
        const double margin = tile.frame().width() / 2 + 4;
        if (dx != 0)
            (void)window.sendEvent(platform::appkit::Event::scroll(
                -(dx + (dx > 0 ? margin : -margin)), 0, shown.center()));
        if (dy != 0)
            (void)window.sendEvent(platform::appkit::Event::scroll(
                0, -(dy + (dy > 0 ? margin : -margin)), shown.center()));
        rig.advance(0.1);
    }
    return false;
}

/// The person Option-clicks the main icon: the browse window opens, the Icon Panel or (with
/// `secondMenuBar`) the second menu bar, with the pointer over it. None when it did not open.
std::shared_ptr<platform::appkit::Window> openBrowseWindow(Rig& rig, bool secondMenuBar) {
    auto m = rig.manager();
    if (browseWindow())
        return nullptr;
    if (m->settings.peek().useSecondMenuBar != secondMenuBar)
        m->settings.modify([=](TovelinSettings& s) {
            s.useSecondMenuBar = secondMenuBar;
            s.secondMenuBarShowVisible = true;
            s.secondMenuBarShowAlwaysHidden = true;
        });
    MenuBarTruth t = rig.truth();
    if (!t.main || !t.main->onScreen)
        return nullptr;
    const bool sectionWasOn = m->settings.peek().alwaysHiddenSectionEnabled;
    const auto before = t.sections();
    const std::uint64_t logMark = rig.logs->appendedCount();
    // Opening the browse window switches the Always Hidden section on: the bar is judged once
    // the new section stands, not in the instant it appears.
    if (!sectionWasOn)
        rig.disturbed();
    rig.browsing = true;
    test::person::click(t.main->frame.center(), platform::events::flag::alternate);
    rig.advance(1);
    if (!rig.running())
        return nullptr;
    if (!sectionWasOn && m->settings.peek().alwaysHiddenSectionEnabled)
        alwaysHiddenSwitchedOn(rig, before, logMark, "the browse window's first open");
    auto window = browseWindow();
    if (window) {
        const Rect frame = window->frame();
        test::person::moveTo({frame.midX(), frame.midY()});
        rig.advance(0.5);
    }
    return browseWindow();
}

/// The person presses Escape in the browse window (when it is still up) and looks away; the
/// session's end hides the icons again, and the browse session's sight of them ends there. The
/// window stays up through a move under way (Escape does nothing then): the person, seeing it
/// still there, presses Escape again once the move is over.
void closeBrowseWindow(Rig& rig) {
    auto pressEscape = [] {
        if (auto window = browseWindow())
            (void)window->keyDown(
                platform::appkit::Event::key(platform::appkit::EventType::keyDown, 53, "\x1b"));
    };
    pressEscape();
    test::person::moveTo({700, 400});
    rig.advance(0.5);
    for (double waited = 0; waited < 40 && rig.running(); waited += 0.5) {
        auto m = rig.manager();
        if (!m->moveTaskCoordinator().isMoveRunning())
            pressEscape();
        if (!browseWindow() && !SearchWindowController::shared()->isBrowseSessionActive &&
            m->hidingService->state.get() == HidingState::hidden &&
            !m->moveTaskCoordinator().isMoveRunning() && rig.truth().settled())
            break;
        rig.advance(0.5);
    }
    rig.browsing = false;
    if (rig.running() && rig.manager()->settings.peek().useSecondMenuBar)
        rig.manager()->settings.modify([](TovelinSettings& s) { s.useSecondMenuBar = false; });
}

std::vector<Section> sectionsOn(Rig& rig) {
    std::vector<Section> sections{Section::visible, Section::hidden};
    if (alwaysHiddenOn(rig))
        sections.push_back(Section::alwaysHidden);
    return sections;
}

/// An icon of `from` (none settling) chosen by `argument`, as the desktop shows it.
std::optional<test::IconTruth> iconOf(Rig& rig, Section from, double argument) {
    std::vector<test::IconTruth> candidates;
    for (const auto& icon : rig.truth().icons)
        if (icon.section == from && !icon.settling)
            candidates.push_back(icon);
    if (candidates.empty())
        return std::nullopt;
    return candidates[pick(argument, candidates.size())];
}

/// A script asks for the zone move of `icon` from `from` to `to` through the control socket's
/// door; judged as every move the person asks is judged.
AskedMove askScriptMove(Rig& rig, const test::IconTruth& icon, Section from, Section to) {
    auto app = scannedAs(scan(rig), icon);
    if (!app || !rig.running())
        return {};
    const char* command = to == Section::visible  ? "move icon to visible"
                          : to == Section::hidden ? "move icon to hidden"
                                                  : "move icon to always hidden";
    const auto before = rig.truth().sections();
    const std::uint64_t logMark = rig.logs->appendedCount();
    rig.disturbed();
    rig.housingCheckDue = false;
    ++rig.figures.movesAsked;
    const auto pointerBefore = rig.personsPointer();
    auto reply = std::make_shared<nlohmann::json>();
    auto done = std::make_shared<bool>(false);
    auto& loop = rig.desktop.loop();
    // The command's own waits nest the loop: samples are taken there, not twice at the top.
    const int depth = loop.runDepth() + 1;
    // Where each icon stood when the command's own move began: its first drag comes later than
    // the next sample (the move shows every section first).
    auto atStart = std::make_shared<std::optional<std::map<std::string, Section>>>();
    platform::Timer sampling =
        loop.scheduleRepeating(platform::seconds(0.05), [&rig, &loop, depth, atStart, logMark] {
            if (!*atStart && scriptsMoveBegan(rig, logMark))
                *atStart = rig.truth().sections();
            if (loop.runDepth() > depth)
                rig.sample();
        });
    // Where each icon stood when the command answered: its move had ended (or never began; one
    // that timed out runs on).
    auto atAnswer = std::make_shared<std::optional<std::map<std::string, Section>>>();
    loop.post([reply, done, atAnswer, &rig,
               operands = std::vector<std::string>{command, app->uniqueId()}] {
        *reply = TovelinControlService::runScriptCommand(operands);
        *atAnswer = rig.truth().sections();
        *done = true;
    });
    rig.shieldMayBeUp = true;
    serve(rig, "a script's zone move", done, 0.5);
    rig.shieldMayBeUp = false;
    sampling.cancel();
    std::optional<bool> moved;
    if (*done && reply->value("ok", false))
        moved = reply->value("output", "") == "true";
    else if (*done)
        moved = false;
    // A command that timed out answered while its move ran on (cancelled, it ends on its own and
    // settles its icon's pin then): the bar is not quiet, nor its pins the person's, before it has
    // ended.
    if (!moved || !*moved) {
        const bool underWay = std::exchange(rig.requestUnderWay, true);
        programsMovesEnded(rig);
        rig.requestUnderWay = underWay;
    }
    // An answer that it timed out says it does not know: the deadline's cancel stops the move's
    // drags, not its judgement of a drop already made (it looks for icons the drop carried along,
    // and would take the icon back for one), and that may outlast the answer. A move that ends in
    // the section asked was made.
    if (*done && reply->value("error", "") == ScriptCommandMessages::timedOut) {
        const auto now = rig.truth().sections();
        const auto stands = now.find(icon.name);
        if (stands != now.end() && stands->second == to)
            moved = true;
    }
    rig.pinsChanged();
    std::string what = judgeZoneMove(rig, fmt::format("\"{}\"", command), icon, from, to, before,
                                     moved, logMark, *atAnswer, *atStart);
    const std::string error = *done ? reply->value("error", "") : "no reply";
    if (!error.empty())
        what += fmt::format(" ({})", error);
    rig.moveEnded(what, pointerBefore);
    rig.pinsChanged();
    return {what, app->uniqueId(), moved, error};
}

/// A script asks for a zone move ("move icon to hidden" and its siblings, as `tovelinctl run`
/// sends it over the control socket): an icon of any section to any section, its own included
/// (which answers true and moves nothing), Always Hidden only while its section is on. The
/// command arrives as the socket delivers it, as work on the main loop, and spins the loop while
/// it waits; the bar is sampled meanwhile as the storm samples it between its steps.
std::string scriptZoneMove(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    const std::vector<Section> sections = sectionsOn(rig);
    const Section from = sections[pick(a[0], sections.size())];
    const Section to = sections[pick(a[1], sections.size())];
    auto icon = iconOf(rig, from, a[2]);
    if (!icon)
        return "";
    return askScriptMove(rig, *icon, from, to).what;
}

/// How many of the bar's left-most icons stand under or left of the camera housing once every
/// section shows, on the default notched laptop.
constexpr std::size_t kBesideTheHousing = 8;

/// A move of one of the icons that stand under or left of the camera housing once every section
/// shows, asked through the move queue or by a script, to another section (Always Hidden while its
/// section is on). A drag to Visible may not start there and nothing picks up an icon under the
/// housing: the move takes the road through the Hidden lane, or fails with a reason that names
/// the icon; either way what it answers is what the desktop shows.
std::string moveByTheHousing(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    const MenuBarTruth t = rig.truth();
    std::vector<test::IconTruth> leftMost;
    const std::size_t first =
        t.icons.size() > kBesideTheHousing ? t.icons.size() - kBesideTheHousing : 0;
    for (std::size_t k = first; k < t.icons.size(); ++k)
        if (!t.icons[k].settling)
            leftMost.push_back(t.icons[k]);
    if (leftMost.empty())
        return "";
    const test::IconTruth icon = leftMost[pick(a[0], leftMost.size())];
    std::vector<Section> targets;
    for (Section section : sectionsOn(rig))
        if (section != icon.section)
            targets.push_back(section);
    const Section to = targets[pick(a[1], targets.size())];
    const bool byScript = a[2] < 0.5;
    const AskedMove asked = byScript ? askScriptMove(rig, icon, icon.section, to)
                                     : askQueueMove(rig, icon, icon.section, to);
    if (asked.what.empty())
        return "";
    // A move that ran and failed says why, naming the icon.
    const std::size_t because = asked.reason.find(byScript ? "Reason: " : "");
    const bool ran = byScript ? asked.reason.find("failed to move to") != std::string::npos
                              : asked.moved.has_value();
    if (ran && asked.moved == false &&
        (because == std::string::npos ||
         asked.reason.find(asked.identity, because) == std::string::npos))
        rig.fail("a failed move says why, naming the icon",
                 fmt::format("{}: its reason was \"{}\"", asked.what, asked.reason));
    return "by the housing: " + asked.what;
}

/// The move the browse window asked the engine for, once it starts (within two seconds of the
/// drop), watched to its end; none when no move started. A move of the program's own that ran
/// when the person dropped (`earlier`, a hide-all-other enforcement) is not the drop's: the
/// engine refuses the drop's move while it runs. The drop's move is the first the engine starts
/// after the drop, seen at the step that starts it: one refused at once (an identity it cannot
/// prove) ends within the same 50 ms, and the rule's next move, which waited for it, starts in
/// the same slice. Nor is a move the program starts for another owner's icon than `bundle`'s
/// while the drop's request still waits its turn (for the always-hidden separator, after a
/// wake).
std::optional<bool> watchBrowseMove(Rig& rig, const platform::Task<bool>& earlier,
                                    std::uint64_t logsAtDrop, const SectionsAtEnd& atEnd,
                                    const std::string& bundle) {
    auto m = rig.manager();
    platform::Task<bool> task;
    std::vector<platform::Task<bool>> theProgramsOwn{earlier};
    // The move queue logs why it refused to start the drop's move (another move runs, our items
    // are not ready yet): then the next move of the program's own (a start's take-back of a move
    // a kill cut short) is not the drop's either. (Read as the entries come, step by step.)
    std::uint64_t logsRead = logsAtDrop;
    auto refused = [&] {
        if (rig.logs->appendedCount() == logsRead)
            return false;
        const auto fresh = rig.logsSince(logsRead);
        logsRead = rig.logs->appendedCount();
        static const char* const kRefusals[] = {
            "rejected: another move is in progress", " skipped — ",
            "always-hidden separator unavailable", "no screens available"};
        for (const auto& entry : fresh)
            if (entry.category == "MenuBarMoveQueueWorkflow" &&
                std::any_of(std::begin(kRefusals), std::end(kRefusals), [&](const char* refusal) {
                    return entry.composedMessage.find(refusal) != std::string::npos;
                }))
                return true;
        return false;
    };
    bool wasRefused = false;
    auto decide = [&] {
        // A move that ended within the slice that started it: where each icon stood then.
        if (task.valid() && task.isDone() && !*atEnd)
            *atEnd = rig.truth().sections();
        if (wasRefused || task.valid())
            return;
        if (refused()) {
            wasRefused = true;
            return;
        }
        const platform::Task<bool>& latest = m->activeMoveTask;
        if (!latest.valid() || std::any_of(theProgramsOwn.begin(), theProgramsOwn.end(),
                                           [&](const auto& own) { return own == latest; }))
            return;
        const std::string& owner = m->moveTaskCoordinator().latestMoveOwner();
        if (!owner.empty() && owner != bundle)
            theProgramsOwn.push_back(latest);
        else
            task = latest;
    };
    decide();
    for (double waited = 0; waited < 2 && rig.running() && !wasRefused && !task.valid();
         waited += 0.05)
        rig.advanceWatching(0.05, decide);
    if (!task.valid())
        return std::nullopt;
    if (!*atEnd)
        platform::spawn(noteSectionsAtEnd, task, &rig, atEnd);
    const bool underWay = std::exchange(rig.requestUnderWay, true);
    for (double waited = 0; !task.isDone() && waited < 60; waited += 0.5)
        rig.advance(0.5);
    if (!task.isDone()) {
        rig.requestUnderWay = underWay;
        rig.fail("a request ends", "a move from the browse window still runs after a minute");
        return std::nullopt;
    }
    rig.pinsChanged();
    // The bar is not quiet until the caller has taken the move's result: a move that ran longer
    // than the quiet time would otherwise be judged in the next half second against the
    // arrangement before it.
    rig.advance(0.5);
    rig.requestUnderWay = underWay;
    return task.result().value_or(false);
}

/// A reorder the person asked for in a browse window: no icon changes section.
std::string judgeReorder(Rig& rig, const std::string& where, const test::IconTruth& source,
                         const test::IconTruth& target,
                         const std::map<std::string, Section>& before, std::optional<bool> moved,
                         std::uint64_t logMark) {
    const std::string what =
        fmt::format("{}: a reorder of {} onto {} in {}: {}", where, source.name, target.name,
                    test::sectionName(source.section),
                    !moved   ? "not started"
                    : *moved ? "moved"
                             : "failed");
    // But where the hide-all-other replay puts an icon meanwhile, as after the queue's reorder,
    // judged as there once the program's own moves have ended: the replay's moves that follow the
    // reorder at once take their icons through the Hidden lane on their road past the camera
    // housing. And where a start's take-back returns an icon to the person's arrangement, or a
    // camera-housing repair began or gave up meanwhile (a display or Space event that landed
    // during the drag has its validation judge the housing), hiding what the housing covered or
    // putting it back: the sections' check judges that one.
    programsMovesEnded(rig);
    if (auto changed = changedSections(before, rig.truth().sections(),
                                       [&](auto& name, Section from, Section section) {
                                           return hideAllOtherMoved(rig, name, from, section) ||
                                                  takenBackToItsArrangement(rig, name, section);
                                       });
        !changed.empty() && !housingRepairRanSince(rig, logMark))
        rig.fail("a reorder changes no section", fmt::format("{}, but {}", what, joined(changed)));
    else if (moved && *moved)
        ++rig.figures.movesVerified;
    return what;
}

/// The browse window's tile of an icon: the scan's identity of it names the tile.
std::optional<std::string> tileIdentity(Rig& rig, const test::IconTruth& icon) {
    auto app = scannedAs(scan(rig), icon);
    if (!app || !rig.running())
        return std::nullopt;
    return app->uniqueId();
}

const char* panelTab(Section section) {
    switch (section) {
        case Section::visible:
            return "browse.mode.visible";
        case Section::hidden:
            return "browse.mode.hidden";
        case Section::alwaysHidden:
            return "browse.mode.alwaysHidden";
    }
    return "browse.mode.all";
}

const char* stripRow(Section section) {
    switch (section) {
        case Section::visible:
            return "secondMenuBar.row.Visible";
        case Section::hidden:
            return "secondMenuBar.row.Hidden";
        case Section::alwaysHidden:
            return "secondMenuBar.row.Always Hidden";
    }
    return "";
}

/// The person drags a tile in a browse window: in the Icon Panel from its section's tab onto
/// another section's tab, in the second menu bar from its row onto another row; or onto a
/// neighbour's tile of the same section (a reorder).
std::string dragInBrowseWindow(Rig& rig, const std::vector<double>& a, bool secondMenuBar) {
    if (!rig.running())
        return "";
    const char* where = secondMenuBar ? "the second menu bar" : "the Icon Panel";
    auto window = openBrowseWindow(rig, secondMenuBar);
    if (!window) {
        closeBrowseWindow(rig);
        return fmt::format("an Option-click on the main icon ({} did not open)", where);
    }
    namespace by = platform::ui::by;
    const auto sections = sectionsOn(rig);
    const Section from = sections[pick(a[0], sections.size())];
    std::vector<Section> targets;
    for (Section s : sections)
        if (s != from)
            targets.push_back(s);
    const bool reordering = a[1] >= 0.8;
    const Section to = targets[pick(a[1] / 0.8, targets.size())];
    auto icon = iconOf(rig, from, a[2]);
    std::optional<test::IconTruth> neighbour;
    if (icon && reordering)
        for (const auto& other : rig.truth().icons)
            if (other.section == from && other.name != icon->name && !other.settling &&
                (!neighbour || std::abs(other.frame.midX() - icon->frame.midX()) <
                                   std::abs(neighbour->frame.midX() - icon->frame.midX())))
                neighbour = other;
    const auto scanned = icon && rig.running() ? scannedAs(scan(rig), *icon) : std::nullopt;
    auto identity = scanned && rig.running() ? std::optional(scanned->uniqueId()) : std::nullopt;
    auto neighbourIdentity = neighbour ? tileIdentity(rig, *neighbour) : std::nullopt;
    window = browseWindow();
    if (!identity || (reordering && !neighbourIdentity) || !window) {
        closeBrowseWindow(rig);
        return fmt::format("{} opened and closed (nothing to drag)", where);
    }
    auto inspect = [&] { return *platform::ui::inspect(*window); };
    if (!secondMenuBar) {
        auto tab = inspect().find(by::id(panelTab(from)));
        if (tab.exists()) {
            const platform::Point p = nodeCentre(tab);
            window->mouseDown(p);
            window->mouseUp(p);
        }
        rig.advance(0.5);
    }
    const platform::ui::Query within =
        secondMenuBar ? by::id(stripRow(from)) : by::type("BrowseAppGridView");
    auto findTile = [&] { return inspect().find(by::explicitId(*identity).within(within)); };
    auto findDrop = [&] {
        return reordering      ? inspect().find(by::explicitId(*neighbourIdentity).within(within))
               : secondMenuBar ? inspect().find(by::id(stripRow(to)))
                               : inspect().find(by::id(panelTab(to)));
    };
    auto tile = findTile();
    auto drop = findDrop();
    if (!tile.exists() || !drop.exists()) {
        const bool elsewhere = inspect().find(by::explicitId(*identity)).exists();
        closeBrowseWindow(rig);
        return fmt::format("{}: no tile of {} to drag{}", where, icon->name,
                           elsewhere ? " (it lists it in another section)" : "");
    }
    if ((reordering && !scrollIntoSight(rig, *window, *neighbourIdentity)) ||
        !scrollIntoSight(rig, *window, *identity)) {
        closeBrowseWindow(rig);
        return fmt::format("{}: {}'s tile cannot be scrolled into sight", where, icon->name);
    }
    window = browseWindow();
    if (!window) {
        closeBrowseWindow(rig);
        return fmt::format("{} closed while the person scrolled", where);
    }
    tile = findTile();
    drop = findDrop();
    if (!tile.exists() || !drop.exists()) {
        closeBrowseWindow(rig);
        return fmt::format("{}: the tile of {} left while scrolling", where, icon->name);
    }
    const auto before = rig.truth().sections();
    const std::uint64_t logMark = rig.logs->appendedCount();
    rig.disturbed();
    rig.housingCheckDue = false;
    ++rig.figures.movesAsked;
    if (rig.armFault)
        rig.armFault(*icon);
    const auto pointerBefore = rig.personsPointer();
    rig.shieldMayBeUp = true;
    const platform::Task<bool> earlier = rig.manager()->activeMoveTask;
    const std::uint64_t logsAtDrop = rig.logs->appendedCount();
    dragInWindow(*window, tile, drop);
    auto atEnd = std::make_shared<std::optional<std::map<std::string, Section>>>();
    const auto moved = watchBrowseMove(rig, earlier, logsAtDrop, atEnd, scanned->bundleId);
    rig.shieldMayBeUp = false;
    const std::string what =
        reordering ? judgeReorder(rig, where, *icon, *neighbour, before, moved, logMark)
                   : judgeZoneMove(rig, where, *icon, from, to, before, moved, logMark, *atEnd);
    rig.moveEnded(what, pointerBefore);
    closeBrowseWindow(rig);
    rig.disturbed();
    return what;
}

std::string dragInIconPanel(Rig& rig, const std::vector<double>& a) {
    return dragInBrowseWindow(rig, a, false);
}

std::string dragInSecondMenuBar(Rig& rig, const std::vector<double>& a) {
    return dragInBrowseWindow(rig, a, true);
}

/// The person clicks a hidden or always-hidden icon's tile in the Icon Panel: the icon is shown
/// and clicked, and goes back to its section once the activation and the browse session end.
std::string activateFromThePanel(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    auto window = openBrowseWindow(rig, false);
    if (!window) {
        closeBrowseWindow(rig);
        return "an Option-click on the main icon (no Icon Panel opened)";
    }
    namespace by = platform::ui::by;
    const Section from =
        a[0] < 0.5 || !alwaysHiddenOn(rig) ? Section::hidden : Section::alwaysHidden;
    auto icon = iconOf(rig, from, a[1]);
    auto identity = icon ? tileIdentity(rig, *icon) : std::nullopt;
    window = browseWindow();
    if (!identity || !window) {
        closeBrowseWindow(rig);
        return "the Icon Panel opened and closed (nothing to click)";
    }
    auto inspect = [&] { return *platform::ui::inspect(*window); };
    if (auto tab = inspect().find(by::id(panelTab(from))); tab.exists()) {
        const platform::Point p = nodeCentre(tab);
        window->mouseDown(p);
        window->mouseUp(p);
    }
    rig.advance(0.5);
    auto tile = inspect()
                    .find(by::explicitId(*identity).within(by::type("BrowseAppGridView")))
                    .find(by::kind(platform::ui::NodeKind::button));
    if (!tile.exists()) {
        closeBrowseWindow(rig);
        return fmt::format("the Icon Panel: no tile of {} to click", icon->name);
    }
    const auto before = rig.truth().sections();
    rig.disturbed();
    rig.housingCheckDue = false;
    // The search service logs the end of every activation.
    const std::uint64_t logsBefore = rig.logs->appendedCount();
    auto finished = [&] {
        for (const auto& entry : rig.logsSince(logsBefore))
            if (entry.category == "SearchService" &&
                entry.composedMessage.starts_with("Activation finished"))
                return true;
        return false;
    };
    const platform::Point p = nodeCentre(tile);
    window->mouseDown(p);
    window->mouseUp(p);
    rig.advance(0.5);
    for (double waited = 0; rig.running() && !finished() && waited < 30; waited += 0.25)
        rig.advance(0.25);
    const std::string outcome =
        !rig.running() ? "the program ended"
        : !finished()  ? "no activation"
                       : SearchService::shared()->lastActivationDiagnostics.finalOutcome;
    // The person reads the menu or window the click opened, and closes it.
    rig.advance(between(a[2], 0.3, 3));
    rig.world().closeMenus();
    closeBrowseWindow(rig);
    rig.disturbed();
    const std::string what = fmt::format("the Icon Panel: a click on {} in {}: {}", icon->name,
                                         test::sectionName(from), outcome);
    // A camera-housing repair that ran meanwhile (an icon that arrived before the click crowded
    // Visible icons under the housing, and the repair waited for the moves under way) moved the
    // separator right of the housing, into Hidden with the icons it covered: the housing forced
    // that change, and the sections' check takes its arrangement. No repair shows a hidden icon.
    // One that was under way as the click began had the icons mid-try when they were read: an
    // icon it leaves where the person's arrangement has it is back where it belongs.
    const bool housingRepaired = housingRepairRanSince(rig, logsBefore);
    if (auto changed = changedSections(
            before, rig.truth().sections(),
            [&](auto& name, Section from, Section section) {
                auto arranged = rig.expected.find(name);
                return hideAllOtherMoved(rig, name, from, section) ||
                       (housingRepaired &&
                        ((from == Section::visible && section == Section::hidden) ||
                         (arranged != rig.expected.end() && arranged->second == section)));
            });
        !changed.empty())
        rig.fail("an activated icon goes back to its section",
                 fmt::format("{}, but {}", what, joined(changed)));
    return what;
}

/// The key combinations the storm gives per-icon hotkeys: Control-Option-Command and a digit or
/// a letter, Shift added once those run out.
constexpr std::uint16_t kHotkeyKeys[] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 0,  11,
                                         8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46, 45,
                                         31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
constexpr platform::events::EventFlags kHotkeyFlags = platform::events::flag::control |
                                                      platform::events::flag::alternate |
                                                      platform::events::flag::command;

/// A combination no other application's hotkey holds: the person records a fresh one, since the
/// system gives a combination to the first name registered with it and the other never fires.
KeyboardShortcutData freshHotkey(const std::map<std::string, KeyboardShortcutData>& hotkeys) {
    for (auto flags : {kHotkeyFlags, kHotkeyFlags | platform::events::flag::shift})
        for (auto key : kHotkeyKeys) {
            KeyboardShortcutData shortcut;
            shortcut.keyCode = key;
            shortcut.modifiers = flags;
            if (std::none_of(hotkeys.begin(), hotkeys.end(), [&](const auto& entry) {
                    return entry.second.keyCode == key && entry.second.modifiers == flags;
                }))
                return shortcut;
        }
    return {};
}

void pressKey(std::uint16_t keyCode, platform::events::EventFlags flags) {
    auto input = platform::desktop::InputWorld::current();
    for (auto type : {platform::events::EventType::keyDown, platform::events::EventType::keyUp}) {
        platform::events::Event e;
        e.type = type;
        e.keyCode = keyCode;
        e.flags = flags;
        input->userInput(e);
    }
}

/// How long the program's own moves may run on after a request that waits for them.
constexpr double kLongestSeries = 900;

/// Whether the hidden icons were shown at some moment while `seconds` passed (sampled as ever). A
/// reveal asked while the program's moves run comes once they have ended (each puts back what
/// its shield found): the seconds count from their end.
bool shownWithin(Rig& rig, double seconds) {
    bool shown = false;
    double sinceTheMoves = 0;
    for (double waited = 0; sinceTheMoves < seconds && waited < kLongestSeries && rig.running();
         waited += 0.05) {
        rig.advance(0.05);
        auto m = rig.manager();
        if (!m)
            break;
        shown = shown || m->hidingService->state.get() != HidingState::hidden;
        sinceTheMoves = m->moveTaskCoordinator().areMovesUnderWay() ? 0 : sinceTheMoves + 0.05;
    }
    return shown;
}

/// A reveal the person or a trigger asked for while the icons were hidden must show them.
void mustShow(Rig& rig, const std::string& invariant, bool wasHidden, bool shown,
              const std::string& what) {
    auto m = rig.manager();
    if (wasHidden && !shown && m && !m->settings.peek().requireAuthToShowHiddenIcons &&
        !m->isMenuOpen.get() && !rig.world().isAsleep())
        rig.fail(invariant, what + ", but the hidden icons stayed hidden");
}

/// The person gives an icon's application a hotkey (the hotkey sheet saves it in the settings)
/// and presses it: the hidden icons are shown and the application comes to the front.
std::string pressAnIconsHotkey(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    auto icon = iconOf(rig, a[0] < 0.7 ? Section::hidden : Section::visible, a[1]);
    if (!icon)
        return "";
    auto app = scannedAs(scan(rig), *icon);
    if (!app || !rig.running() || app->bundleId.empty())
        return "";
    auto m = rig.manager();
    auto hotkeys = m->settings.peek().iconHotkeys;
    KeyboardShortcutData shortcut;
    if (auto known = hotkeys.find(app->bundleId); known != hotkeys.end()) {
        shortcut = known->second;
    } else {
        shortcut = freshHotkey(hotkeys);
        if (shortcut.modifiers == 0)
            return "";
        m->settings.modify([&](TovelinSettings& s) { s.iconHotkeys[app->bundleId] = shortcut; });
        rig.advance(0.2);
    }
    const bool wasHidden = m->hidingService->state.get() == HidingState::hidden;
    // A press while the program's moves run is answered once they have ended, after the requests
    // asked before it that wait for them too: one of those may show the icons first, and a press
    // that finds them shown brings nothing to the front. What the press's reveal finds is then
    // not what the press found.
    const bool answeredAtOnce = !m->moveTaskCoordinator().areMovesUnderWay();
    rig.disturbed();
    pressKey(shortcut.keyCode, shortcut.modifiers);
    const auto owner = rig.desktop.info(icon->id).owner;
    const bool shown = shownWithin(rig, 1.5);
    const std::string what = fmt::format("{}'s hotkey pressed", app->bundleId);
    mustShow(rig, "a hotkey shows the hidden icons", wasHidden, shown, what);
    // Once its reveal showed the icons, the application comes to the front.
    if (wasHidden && answeredAtOnce && shown && rig.running() &&
        rig.world().frontmostPid() != owner)
        rig.fail("a hotkey brings its application to the front",
                 what + ", but another application is in front");
    return what;
}

/// The person scrolls or dwells at the top of the screen with that gesture switched on in the
/// settings, then moves the pointer away. (A click in the bar reveals nothing a person can switch
/// on: the settings file drops a stored "showOnClick".)
std::string gestureInTheBar(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    const int kind = static_cast<int>(pick(a[0], 2));
    const double delay = between(a[1], 0.3, 1.5);
    m->settings.modify([&](TovelinSettings& s) {
        s.hoverDelay = delay;
        if (kind == 0)
            s.showOnScroll = true;
        else
            s.showOnHover = true;
    });
    rig.advance(0.1);
    auto screen = rig.truth().screen;
    if (!screen)
        return "";
    // Left of the camera housing, in the application menus' part of the bar.
    const platform::Point top{screen->minX() + between(a[2], 250, 500), screen->maxY() - 6};
    const bool wasHidden = m->hidingService->state.get() == HidingState::hidden;
    const bool toggles = m->settings.peek().gestureToggles;
    rig.disturbed();
    // From the middle of the screen up: a pointer resting in the bar starts no dwell.
    test::person::moveTo({screen->midX(), screen->midY()});
    rig.advance(0.1);
    test::person::moveTo(top);
    std::string what;
    if (kind == 0) {
        rig.advance(0.1);
        platform::events::Event e;
        e.type = platform::events::EventType::scrollWheel;
        e.location = rig.world().toEventPoint(top);
        e.scrollDeltaY = a[1] < 0.5 ? 8 : -8;
        platform::desktop::InputWorld::current()->userInput(e);
        what = "a scroll at the top of the screen";
    } else {
        what = "the pointer dwells at the top of the screen";
    }
    // On a crowded bar one of our own items can stand there: what the pointer does over our own
    // window comes to us, not to the monitor of the other applications' events the gesture
    // listens on, so it shows nothing.
    auto under = rig.world().statusItemAt(rig.world().toEventPoint(top));
    auto item = under ? rig.world().statusItem(*under) : std::nullopt;
    const bool overOurOwn = item && item->owner == rig.world().selfPid();
    const bool shown = shownWithin(rig, delay + 1);
    if (!toggles && !overOurOwn && !m->settings.peek().useDirectionalScroll)
        mustShow(rig, "a gesture shows the hidden icons", wasHidden, shown, what);
    test::person::moveTo({screen->midX(), screen->midY()});
    rig.advance(0.5);
    return what;
}

/// A trigger set up in the settings fires: an application it lists launches, the battery runs
/// low, the clock enters its schedule's window, or its script answers. A show-icons trigger
/// that fires while the icons are hidden shows them.
std::string triggerFires(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    auto m = rig.manager();
    const int kind = static_cast<int>(pick(a[0], 4));
    const bool wasHidden = m->hidingService->state.get() == HidingState::hidden;
    std::string what;
    bool shown = false;
    rig.disturbed();
    if (kind == 0) {
        // A launch of an application the trigger lists (one of the storm's own, or a new one).
        std::string bundle;
        if (!rig.quitApplications.empty() && a[1] < 0.6) {
            bundle = rig.quitApplications.back();
            rig.quitApplications.pop_back();
        } else {
            bundle = fmt::format("com.example.storm{}", rig.launchedApplications++);
        }
        m->settings.modify([&](TovelinSettings& s) {
            s.showOnAppLaunch = true;
            if (std::find(s.triggerApps.begin(), s.triggerApps.end(), bundle) ==
                s.triggerApps.end())
                s.triggerApps.push_back(bundle);
        });
        rig.advance(0.2);
        platform::desktop::ApplicationSpec app;
        app.id = bundle;
        app.bundleIdentifier = bundle;
        app.name = bundle.substr(bundle.rfind('.') + 1);
        platform::desktop::StatusItemSpec item;
        item.identifier = bundle + ".icon";
        item.title = *app.name;
        item.width = between(a[2], 20, 44);
        rig.housingCheckDue = false;
        launching(rig, bundle);
        rig.world().launch(app, {item});
        shown = shownWithin(rig, 1);
        landed(rig, bundle);
        what = "application " + bundle + " launched (a launch trigger lists it)";
    } else if (kind == 1) {
        // The battery runs low: the next minute's check sees it at the threshold or below.
        auto power = platform::desktop::PowerWorld::current();
        power->setLevel(60);
        m->settings.modify([](TovelinSettings& s) {
            s.showOnLowBattery = true;
            s.batteryThreshold = 20;
        });
        rig.advance(61);  // a check above the threshold re-arms the edge
        power->setLevel(static_cast<int>(between(a[1], 5, 19)));
        shown = shownWithin(rig, 62);
        power->setLevel(90);
        what = "the battery runs low (a battery trigger is on)";
    } else if (kind == 2) {
        // The schedule's window opens a minute from now.
        auto now = ScheduleTriggerService::currentCalendar()(rig.desktop.loop().wallNow());
        if (!now)
            return "";
        const int start = (now->hour * 60 + now->minute + 1) % (24 * 60);
        const int end = (start + 3) % (24 * 60);
        const int weekday = now->weekday;
        // Switched off and on around the new window (a window that was open at the last check
        // would open no edge).
        m->settings.modify([](TovelinSettings& s) { s.showOnSchedule = false; });
        rig.advance(0.1);
        m->settings.modify([&](TovelinSettings& s) {
            s.showOnSchedule = true;
            s.scheduleWeekdays = {weekday, weekday % 7 + 1};
            s.scheduleStartHour = start / 60;
            s.scheduleStartMinute = start % 60;
            s.scheduleEndHour = end / 60;
            s.scheduleEndMinute = end % 60;
        });
        // Entering is judged from the first check inside the window.
        double waited = 0;
        for (; waited < 130 && rig.running(); waited += 0.5) {
            rig.advance(0.5);
            auto at = ScheduleTriggerService::currentCalendar()(rig.desktop.loop().wallNow());
            if (at && (at->hour * 60 + at->minute) % (24 * 60) == start)
                break;
        }
        const bool hiddenAtStart =
            rig.running() && rig.manager()->hidingService->state.get() == HidingState::hidden;
        shown = shownWithin(rig, 62);
        what = fmt::format("the schedule's window opens at {:02}:{:02}", start / 60, start % 60);
        mustShow(rig, "a trigger that fires shows the hidden icons", hiddenAtStart, shown, what);
        return what;
    } else {
        // A script that answers 0 (show) or 1 (hide), checked every second until it answered.
        const bool showIt = a[1] < 0.5;
        const std::string path =
            rig.desktop.context().tmp + (showIt ? "/storm-show.sh" : "/storm-hide.sh");
        auto files = platform::FileSystem::current();
        if (!files->writeFile(path, showIt ? "#!/bin/sh\nexit 0\n" : "#!/bin/sh\nexit 1\n") ||
            !files->setPermissions(path, 0755))
            return "";
        const std::size_t answersBefore = rig.logs->messages("ScriptTriggerService").size();
        m->settings.modify([&](TovelinSettings& s) {
            s.scriptTriggerEnabled = true;
            s.scriptTriggerPath = path;
            s.scriptTriggerInterval = 1;
        });
        const bool hiddenThen = m->hidingService->state.get() == HidingState::hidden;
        shown = shownWithin(rig, 3);
        if (rig.running())
            rig.manager()->settings.modify(
                [](TovelinSettings& s) { s.scriptTriggerEnabled = false; });
        rig.advance(0.5);
        what = fmt::format("a script answers {} ({} lines of its trigger)", showIt ? 0 : 1,
                           rig.logs->messages("ScriptTriggerService").size() - answersBefore);
        if (showIt)
            mustShow(rig, "a trigger that fires shows the hidden icons", hiddenThen, shown, what);
        return what;
    }
    mustShow(rig, "a trigger that fires shows the hidden icons", wasHidden, shown, what);
    return what;
}

/// Whether the icons are hidden at some moment while `seconds` pass (sampled as ever).
bool hiddenWithin(Rig& rig, double seconds) {
    for (double waited = 0; waited < seconds && rig.running(); waited += 0.1) {
        if (rig.manager()->hidingService->state.get() == HidingState::hidden)
            return true;
        rig.advance(0.1);
    }
    return rig.running() && rig.manager()->hidingService->state.get() == HidingState::hidden;
}

/// Whether the icons are hidden at some moment before `seconds` have passed since the last of the
/// program's moves (at most `limit`): a move under a reveal gives its auto-rehide the whole delay
/// again from the move's end, and the program's own moves (a replay after a start, an
/// enforcement) may begin after the reveal.
bool hiddenWithinOfTheLastMove(Rig& rig, double seconds, double limit = 180) {
    double sinceAMove = 0;
    for (double waited = 0; waited < limit && sinceAMove < seconds && rig.running();
         waited += 0.1) {
        auto m = rig.manager();
        if (m->hidingService->state.get() == HidingState::hidden)
            return true;
        sinceAMove = m->moveTaskCoordinator().areMovesUnderWay() ? 0 : sinceAMove + 0.1;
        rig.advance(0.1);
    }
    return rig.running() && rig.manager()->hidingService->state.get() == HidingState::hidden;
}

/// Something lands while a zone move through the queue runs (`a[4]` picks when, within a second
/// and a half of the ask): a hide from a script command, from the shortcut's, the URL's or the
/// menu's door, from a script trigger that answers 1 every second; a toggle (a click on the main
/// icon); or a script command that lists the zones. The move goes on as the queue's moves do (its
/// judge and the invariants see to it); a hide waits for it and hides once it has ended; a toggle
/// that revealed leaves the auto-rehide armed, which hides again after its delay; a script
/// command answers.
std::string landsDuringAMove(Rig& rig, const std::vector<double>& a) {
    if (!rig.running())
        return "";
    enum Landing { scriptHide, hide, triggerHide, toggle, listing, kinds };
    static constexpr const char* kLandings[] = {"a script's hide", "a hide",
                                                "a script trigger's hide", "a toggle",
                                                "a script's listing of the zones"};
    const auto kind = static_cast<Landing>(pick(a[3], kinds));
    const std::string script = rig.desktop.context().tmp + "/storm-hide.sh";
    if (kind == triggerHide) {
        auto files = platform::FileSystem::current();
        if (!files->writeFile(script, "#!/bin/sh\nexit 1\n") ||
            !files->setPermissions(script, 0755))
            return "";
    }
    auto& loop = rig.desktop.loop();
    // A script command's own waits nest the loop: samples are taken there, not twice at the top.
    const int depth = loop.runDepth() + 1;
    platform::Timer sampling =
        loop.scheduleRepeating(platform::seconds(0.05), [&rig, &loop, depth] {
            if (loop.runDepth() > depth)
                rig.sample();
        });
    std::optional<HidingState> stateAtLanding;
    auto reply = std::make_shared<std::optional<nlohmann::json>>();
    platform::Timer landing = loop.postAfter(
        platform::seconds(between(a[4], 0.1, 1.5)),
        [&rig, &loop, &stateAtLanding, kind, script, reply] {
            auto m = rig.manager();
            if (!m)
                return;
            stateAtLanding = m->hidingService->state.get();
            switch (kind) {
                case scriptHide:
                case listing:
                    loop.post([reply, command = kind == listing ? "list icon zones" : "hide"] {
                        *reply = TovelinControlService::runScriptCommand({command});
                    });
                    break;
                case hide:
                    m->visibilityWorkflow().hideHiddenItems();
                    break;
                case triggerHide:
                    m->settings.modify([&](TovelinSettings& s) {
                        s.scriptTriggerEnabled = true;
                        s.scriptTriggerPath = script;
                        s.scriptTriggerInterval = 1;
                    });
                    break;
                case toggle:
                    platform::spawn(
                        [](std::weak_ptr<MenuBarManager> weak) -> platform::Async<void> {
                            if (auto owner = weak.lock())
                                co_await owner->visibilityWorkflow().toggleHiddenItems(
                                    MenuBarRevealTrigger::click);
                        },
                        std::weak_ptr<MenuBarManager>(m));
                    break;
                case kinds:
                    break;
            }
        });
    const std::string moved = moveThroughTheQueue(rig, {a[0], a[1], a[2]});
    landing.cancel();
    // The script trigger is the person's for this landing alone: every other trigger's show
    // would be hidden again within a second while it answers 1.
    const auto triggerOff = [&] {
        if (kind == triggerHide && stateAtLanding && rig.running())
            rig.manager()->settings.modify(
                [](TovelinSettings& s) { s.scriptTriggerEnabled = false; });
    };
    if (moved.empty() || !stateAtLanding) {
        // The landing may have come while the queue looked for an icon to move and found none.
        triggerOff();
        sampling.cancel();
        return moved;
    }
    const std::string what = fmt::format("{} lands during {}", kLandings[kind], moved);
    rig.disturbed();
    bool ended = !(kind == scriptHide || kind == listing) || reply->has_value();
    for (double waited = 0; !ended && waited < 10 && rig.running(); waited += 0.1) {
        rig.advance(0.1);
        ended = reply->has_value();
    }
    // A hide (and a rehide) waits for the last move under way: the next one when it follows at
    // once, every move of a series the program makes on its own (a hide-all-other enforcement),
    // and the next series when one follows within a moment (a replay's next attempt). A wake's
    // enforcement whose owners hang runs for minutes: each of its moves waits out the owners'
    // time-outs, and once the wake's move budget has lapsed each refused move still shows every
    // section under its shield. The hide is judged once the series has ended, however long.
    programsMovesEnded(rig, 1.5, 0.1, kLongestSeries);
    sampling.cancel();
    if (rig.running() && rig.manager()->moveTaskCoordinator().areMovesUnderWay())
        rig.fail("a request ends",
                 fmt::format("{}: the program's moves still run {:.0f} s after it", what,
                             kLongestSeries));
    else if (!ended)
        rig.fail("a request ends", what + ": its script command still runs 10 s after the move");
    else if (reply->has_value() && !(**reply).value("ok", false))
        rig.fail("a script command that lands during a move answers",
                 fmt::format("{}: {}", what, (**reply).value("error", "no error text")));
    auto m = rig.manager();
    const bool looked = m && !rig.browsing && !rig.world().isAsleep();
    const bool hides = kind == scriptHide || kind == hide || kind == triggerHide ||
                       (kind == toggle && *stateAtLanding != HidingState::hidden);
    if (looked && hides && !hiddenWithin(rig, 3))
        rig.fail("a hide asked during a move hides once the move has ended",
                 what + ", but the icons are still shown 3 s after the move");
    // The toggle revealed: the auto-rehide is armed as after any click's reveal, and every move
    // of the program's own that follows holds it back and arms it again.
    const TovelinSettings* settings = m ? &m->settings.peek() : nullptr;
    if (looked && kind == toggle && !hides && settings->autoRehide &&
        !settings->requireAuthToShowHiddenIcons && !m->isRevealPinned.get() &&
        !m->shouldSkipHideForExternalMonitor() && !m->isMenuOpen.get() &&
        m->hidingService->state.get() != HidingState::hidden &&
        !hiddenWithinOfTheLastMove(rig, settings->rehideDelay + 2))
        rig.fail("a reveal made during a move hides again after the rehide delay",
                 fmt::format("{}, but the icons are still shown {:.1f} s after the last move", what,
                             settings->rehideDelay + 2));
    triggerOff();
    rig.advance(0.5);
    return what;
}

// ---- Injected faults of the move engine -------------------------------------------------------

/// Whether a point (AppKit coordinates) is on one of the screens, within 2 points.
bool onAScreen(Rig& rig, Point p) {
    for (const auto& screen : rig.world().screens())
        if (screen.spec.frame.insetBy(-2, -2).contains(p))
            return true;
    return false;
}

/// A move the person asks for (by `a[3]`: a zone move through the queue, a drop in the Icon
/// Panel or in the second menu bar, or a reorder) with a fault armed on the icon it moves right
/// before it is asked; `lift` undoes what ends with the move.
std::string faultedMove(Rig& rig, const std::vector<double>& a, const std::string& fault,
                        const std::function<bool(const test::IconTruth&)>& arm,
                        const std::function<void()>& lift) {
    bool armed = false;
    rig.armFault = [&](const test::IconTruth& icon) { return armed = arm(icon); };
    const std::string did = a[3] < 0.5    ? moveThroughTheQueue(rig, a)
                            : a[3] < 0.75 ? dragInBrowseWindow(rig, a, a[3] >= 0.625)
                                          : reorder(rig, a);
    rig.armFault = nullptr;
    if (lift)
        lift();
    if (did.empty())
        return "";
    if (!armed) {
        rig.faultNotInjected = true;
        return did;
    }
    return fault + ": " + did;
}

/// The desktop ignores the Command-drags of the moved icon at one tap (the HID tap or the session
/// tap): the retry at the other tap must do it.
std::string dragIgnoredAtOneTap(Rig& rig, const std::vector<double>& a) {
    using platform::events::EventTapLocation;
    const EventTapLocation tap = a[4] < 0.5 ? EventTapLocation::hid : EventTapLocation::session;
    platform::desktop::ItemId item = 0;
    return faultedMove(
        rig, a,
        fmt::format("drags ignored at the {} tap",
                    tap == EventTapLocation::hid ? "HID" : "session"),
        [&](const test::IconTruth& icon) {
            item = icon.id;
            rig.input->ignoreCommandDragsOf(item, {tap});
            return true;
        },
        [&] {
            if (item)
                rig.input->ignoreCommandDragsOf(item, {});
        });
}

/// The move's first drop lands one slot off (left or right of where it was aimed), as a drop
/// released a moment early or late does; the move's check and retries must see it and mend it.
std::string dropOneSlotOff(Rig& rig, const std::vector<double>& a) {
    const int slots = a[4] < 0.5 ? 1 : -1;
    return faultedMove(
        rig, a, fmt::format("its first drop lands one slot {}", slots > 0 ? "left" : "right"),
        [&](const test::IconTruth&) {
            rig.world().setDropSlotOffset(slots);
            rig.slotOffsetFromDrop = rig.input->dropCount();
            return true;
        },
        [&] {
            rig.world().setDropSlotOffset(0);
            rig.slotOffsetFromDrop.reset();
        });
}

/// One of the move's posts (the nth from its start) stalls past the drag's 2 s watchdog.
std::string dragStallsPastTheWatchdog(Rig& rig, const std::vector<double>& a) {
    const std::size_t nth = 1 + pick(a[4], 16);
    const double stall = between(std::fmod(a[4] * 16, 1.0), 2.2, 4);
    return faultedMove(
        rig, a, fmt::format("post {} of the move stalls {:.1f} s", nth, stall),
        [&](const test::IconTruth&) {
            rig.input->stallPost(nth, platform::seconds(stall));
            rig.stallSeconds = stall;
            return true;
        },
        [&] { rig.input->clearPostStalls(); });
}

/// The owner of the moved icon hangs (its Accessibility messages time out, its icon takes clicks
/// and does nothing) or only stops reacting to clicks on its icon, for this move and the next
/// few steps. System owners (Control Center and the like) are left alone.
std::string ownerStopsReacting(Rig& rig, const std::vector<double>& a) {
    const bool hangs = a[4] < 0.5;
    const long steps = static_cast<long>(pick(std::fmod(a[4] * 2, 1.0), 4));
    return faultedMove(
        rig, a,
        fmt::format("its owner {} for {} more steps", hangs ? "hangs" : "ignores clicks", steps),
        [&](const test::IconTruth& icon) {
            auto info = rig.world().statusItem(icon.id);
            if (!info)
                return false;
            const auto owner = rig.world().process(info->owner);
            if (!owner || !owner->bundleIdentifier ||
                owner->bundleIdentifier->starts_with("com.apple."))
                return false;
            Rig::LingeringFault lingering{rig.figures.steps + steps, {}};
            if (hangs) {
                auto ax = platform::desktop::AccessibilityWorld::of(rig.desktop.desktopPointer());
                ax->setResponding(info->owner, false);
                rig.unanswered[info->owner] = std::numeric_limits<double>::infinity();
                lingering.lift = [ax, pid = info->owner, &rig] {
                    ax->setResponding(pid, true);
                    rig.unanswered[pid] = rig.now() + Rig::kAnsweredAgainGrace;
                };
            } else {
                const std::string reaction =
                    info->accessibility->is_object() && info->accessibility->contains("reaction") &&
                            (*info->accessibility)["reaction"].is_string()
                        ? (*info->accessibility)["reaction"].get<std::string>()
                        : std::string("menu");
                rig.world().setReaction(icon.id, "nothing");
                lingering.lift = [&world = rig.world(), id = icon.id, reaction] {
                    (void)world.setReaction(id, reaction);
                };
            }
            rig.lingering.push_back(std::move(lingering));
            return true;
        },
        {});
}

}  // namespace

const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"click main icon", 10, 0, false, clickMain},
        {"show or hide", 4, 1, false, showOrHide},
        {"drag an icon across", 7, 2, false, dragIconAcross},
        {"drag the separator", 2, 1, false, dragSeparator},
        {"drag the main icon", 2, 2, false, dragMainIcon},
        {"relaunch", 4, 2, false, relaunch},
        {"duplicate launch", 1, 0, false, duplicateLaunch},
        {"restart the Mac", 1, 1, false, restartTheMac},
        {"the main icon held off the bar", 1, 2, true, holdTheMainIconOffTheBar},
        {"sleep and wake", 3, 1, false, sleepAndWake},
        {"attach a display", 2, 2, false, attachDisplay},
        {"detach the display", 2, 0, false, detachDisplay},
        {"swap the primary", 1, 0, false, swapPrimary},
        {"activate an application", 4, 1, false, activateApplication},
        {"launch an application", 2, 2, false, launchApplication},
        {"quit an application", 2, 1, false, quitApplication},
        {"switch Space", 3, 0, false, switchSpace},
        {"health repair", 2, 0, false, healthRepair},
        {"save and apply a profile", 1, 0, false, profileSaveAndApply},
        {"change a setting", 3, 2, false, changeSettings},
        {"time passes", 8, 2, false, timePasses},
        {"Accessibility fault", 2, 3, true, accessibilityFault},
        {"an icon flaps", 2, 2, true, flapIcon},
        {"a failed save", 1, 1, true, failedSave},
        {"move through the queue", 6, 3, false, moveThroughTheQueue},
        {"reorder", 2, 3, false, reorder},
        {"switch the Always Hidden section", 1, 0, false, switchAlwaysHidden},
        {"pin or unpin", 2, 1, false, pinOrUnpin},
        {"hide-all-other on or off", 1, 0, false, hideAllOther},
        {"drag a tile in the Icon Panel", 3, 3, false, dragInIconPanel},
        {"drag a tile in the second menu bar", 3, 3, false, dragInSecondMenuBar},
        {"click a tile in the Icon Panel", 3, 3, false, activateFromThePanel},
        {"press an icon's hotkey", 2, 2, false, pressAnIconsHotkey},
        {"a gesture in the menu bar", 2, 3, false, gestureInTheBar},
        {"a trigger fires", 2, 3, false, triggerFires},
        {"a drag ignored at one tap", 1, 5, true, dragIgnoredAtOneTap},
        {"a drop one slot off", 1, 5, true, dropOneSlotOff},
        {"a drag stalls past the watchdog", 1, 5, true, dragStallsPastTheWatchdog},
        {"an owner stops reacting", 1, 5, true, ownerStopsReacting},
        {"a script moves an icon", 3, 3, false, scriptZoneMove},
        {"something lands during a move", 2, 5, false, landsDuringAMove},
        {"move an icon by the housing", 2, 3, false, moveByTheHousing},
    };
    return table;
}

// ---- Invariants -------------------------------------------------------------------------------

namespace {

std::optional<std::string> hiddenStayOutOfSight(Rig& rig) {
    auto m = rig.manager();
    if (!m || !m->separatorItem() || m->hidingService->state.get() != HidingState::hidden ||
        rig.browsing)
        return std::nullopt;
    MenuBarTruth t = rig.truth();
    auto shown = t.inSightToStay(Section::hidden);
    // The separator standing somewhere else says nothing of what a person sees: an icon in sight
    // that stood in Hidden when the step began, that the person's arrangement keeps there and
    // that no request of the person's moved since is a hidden icon shown, wherever the program
    // put the boundary (a recovery that moved the separator over it).
    if (!rig.personArrangedThisStep && rig.figures.movesAsked == rig.movesAskedAtStepStart &&
        !rig.widthChangeRearranged())
        for (const auto& icon : t.icons) {
            if (icon.section != Section::visible || !icon.onScreen || icon.leaving)
                continue;
            auto before = rig.sectionsAtStepStart.find(icon.name);
            auto arranged = rig.expected.find(icon.name);
            if (before == rig.sectionsAtStepStart.end() || before->second == Section::visible ||
                arranged == rig.expected.end() || arranged->second == Section::visible ||
                hideAllOtherPuts(rig, icon.name, Section::visible))
                continue;
            shown.push_back(icon.name);
        }
    if (shown.empty())
        return std::nullopt;
    ++rig.figures.hiddenIconFlashes;
    return fmt::format("the program says hidden while {} in sight at t={:.2f}", joined(shown),
                       rig.now());
}

/// How long a showAll shield the program raised for itself, outside a move or a series of moves,
/// may stand before the Always Hidden zone in sight counts as a failure again.
constexpr double kShowAllLimit = 60;

std::optional<std::string> alwaysHiddenStaysOutOfSight(Rig& rig) {
    // A move's showAll shield shows the Always Hidden zone while the move runs, and a series of
    // moves (a hide-all-other enforcement, one icon after another) keeps its own shield up
    // between two of them, however slowly a hanging application lets it go on; so does any
    // showAll the program raised, until it takes it down.
    if (!rig.running() || rig.shieldMayBeUp || rig.browsing ||
        rig.manager()->moveTaskCoordinator().areMovesUnderWay())
        return std::nullopt;
    if (rig.showAllSince && rig.now() - *rig.showAllSince < kShowAllLimit)
        return std::nullopt;
    auto shown = rig.truth().inSightToStay(Section::alwaysHidden);
    if (shown.empty())
        return std::nullopt;
    return fmt::format("always-hidden icons in sight at t={:.2f}: {}", rig.now(), joined(shown));
}

std::optional<std::string> sectionsSurvive(Rig& rig) {
    MenuBarTruth t = rig.truth();
    auto now = t.sections();
    const bool repaired = rig.housingRepairedSinceLastLook();
    const bool widthChanged = rig.widthChangeRearranged();
    rig.launchedOnAChangedWidth.reset();
    if (!rig.arrangementKnown || repaired || widthChanged) {
        // The first arrangement seen, the one a housing repair made (it hides the icons the
        // housing covered: out of sight either way), or the one a start on a changed width
        // made of its stored positions when it reset them or restored those of that width.
        rig.expected = now;
        rig.arrangementKnown = !now.empty();
        rig.cameBackFrom.clear();
        return std::nullopt;
    }
    std::vector<std::string> moved;
    const std::map<std::string, Section> cameBackFrom = std::exchange(rig.cameBackFrom, {});
    for (const auto& [icon, section] : now) {
        auto it = rig.expected.find(icon);
        if (it == rig.expected.end()) {
            rig.expected[icon] = section;  // new since the arrangement: it stays where it landed
            continue;
        }
        // Back from a flap where its stored position put it, or back where the person had it:
        // the move whose drop gave the bar new positions meanwhile took it back, as it takes
        // back an icon its drags carried.
        if (auto back = cameBackFrom.find(icon);
            back != cameBackFrom.end() && it->second != section && back->second == section) {
            it->second = section;
            continue;
        }
        if (it->second != section && hideAllOtherMoved(rig, icon, it->second, section)) {
            it->second = section;  // where the allow-list puts it once a recovery ran
            continue;
        }
        if (it->second != section && rig.ownerUnanswered(icon))
            continue;  // judged once its owner has answered again for a while
        if (it->second != section) {
            moved.push_back(fmt::format("{} ({} → {})", icon, test::sectionName(it->second),
                                        test::sectionName(section)));
            it->second = section;
        }
    }
    if (moved.empty())
        return std::nullopt;
    rig.figures.iconsLost += static_cast<long>(moved.size());
    return "icons left their sections: " + joined(moved);
}

std::optional<std::string> nothingVisibleUnderTheHousing(Rig& rig) {
    MenuBarTruth t = rig.truth();
    if (!t.housing || !rig.housingCheckDue)
        return std::nullopt;
    // The program judges the housing at its next check of the bar once its visibility intent's
    // replay has ended (a check that finds one of its moves under way leaves the housing to the
    // next): between two of the replay's moves, or just after them, the housing stays due.
    if (rig.now() - rig.replaySeenAt < kQuiet)
        return std::nullopt;
    rig.housingCheckDue = false;
    // Icons launched right of our main icon can fill the bar so far that no room is left right
    // of the housing for the separator next to the main icon: then only moving those icons would
    // help, which nobody asked for.
    if (t.main && t.separator) {
        const double reach = t.separator->length > 1000 ? 14 : t.separator->frame.width();
        if (t.main->frame.minX() - 8 - reach < t.housing->maxX())
            return std::nullopt;
    }
    std::vector<std::string> covered;
    for (const auto& icon : t.icons)
        if (icon.section == Section::visible && icon.underHousing)
            covered.push_back(icon.name);
    if (t.main && t.main->underHousing)
        covered.push_back("our main icon");
    if (t.separator && t.separator->inMenuBar) {
        // Our separator may reach 8 pt into either edge of the housing: the margin the health
        // rules give our main icon at its right edge (its look stands centred in the item).
        const double right = t.separator->frame.maxX();
        const double left = t.separator->length > 1000 ? right - 14 : t.separator->frame.minX();
        if (right > t.housing->minX() + 8 && left < t.housing->maxX() - 8)
            covered.push_back("our separator");
    }
    // Only our separator, with an icon right next to the housing: clearing it would carry that
    // Visible icon into Hidden, which the person did not ask for.
    if (covered.size() == 1 && covered.front() == "our separator" && t.main) {
        const double reach = t.separator->length > 1000 ? 14 : t.separator->frame.width();
        for (const auto& icon : t.icons)
            if (icon.frame.minX() >= t.housing->maxX() &&
                icon.frame.maxX() < t.main->frame.minX() &&
                icon.frame.minX() - 8 - reach < t.housing->maxX())
                return std::nullopt;
    }
    if (covered.empty())
        return std::nullopt;
    std::string where =
        fmt::format(" (housing {:.0f}-{:.0f}", t.housing->minX(), t.housing->maxX());
    if (t.separator)
        where += fmt::format(", separator {:.0f}-{:.0f}", t.separator->frame.minX(),
                             t.separator->frame.maxX());
    if (t.main)
        where +=
            fmt::format(", main icon {:.0f}-{:.0f}", t.main->frame.minX(), t.main->frame.maxX());
    return "under the camera housing: " + joined(covered) + where + ")";
}

/// At most one Command-drag at any moment, read from what the desktop was posted: a Command press
/// while another is held is a second drag in flight.
std::optional<std::string> oneCommandDragAtATime(Rig& rig) {
    // The log is read and cleared in one go on the main thread (no drag thread posts between the
    // two: they run only while this one blocks), so every event read is new. Its indices count
    // from 1 again after each clearing.
    const auto posted = rig.input->postedEvents();
    if (posted.empty())
        return std::nullopt;
    rig.input->clearPostedEvents();
    std::optional<std::string> violation;
    for (const auto& p : posted) {
        if (p.synthesized)
            rig.lastSynthesizedPostAt = rig.now();
        using platform::events::EventType;
        // The program's own drags: a person's hand on the mouse meanwhile is not the program's.
        if (p.synthesized && p.event.type == EventType::leftMouseDown &&
            (p.event.flags & platform::events::flag::command)) {
            if (++rig.commandPressesHeld > 1 && !violation)
                violation = fmt::format(
                    "a second Command press at ({:.0f}, {:.0f}) while one is "
                    "held, t={:.2f}",
                    p.event.location.x, p.event.location.y, rig.now());
        } else if (p.synthesized && p.event.type == EventType::leftMouseUp &&
                   rig.commandPressesHeld > 0) {
            --rig.commandPressesHeld;
        }
    }
    return violation;
}

/// The icon (by the desktop's name) a pin names: a menu extra by its own identifier, an icon by
/// the Accessibility identifier after "::axid:", else the owner's one icon (`ownedBy`).
std::optional<std::string> pinnedIcon(const std::string& pin, const MenuBarTruth& t) {
    if (pin.starts_with("com.apple.menuextra."))
        return pin;
    if (auto axid = pin.find("::axid:"); axid != std::string::npos)
        return pin.substr(axid + 7);
    const std::string bundle = pin.substr(0, pin.find("::"));
    std::optional<std::string> found;
    for (const auto& icon : t.icons) {
        if (!ownedBy(icon.name, bundle))
            continue;
        if (found)
            return std::nullopt;
        found = icon.name;
    }
    return found;
}

/// The pins a relaunch or a wake found are the pins once the bar is quiet again — but for those the
/// hide-all-other repair dropped when it dragged their icons to the rule's side (an allow-listed
/// one back to Visible, any other out of it: a pinned icon outside Always Hidden is a stale pin),
/// and for those its failed drags added: a move out of Always Hidden that fails pins its icon,
/// pinned before or not, where it stayed. An icon whose application quit since is judged where it
/// stood when it left the bar: the repair may have dragged it (and settled its pin) before.
std::optional<std::string> pinsHeld(Rig& rig) {
    if (!rig.pinsToHold)
        return std::nullopt;
    // A move out of Always Hidden takes its icon's pin away while it drags and settles the pin at
    // its end: the pins are judged between the program's moves (a quiet bar may still see one,
    // of an enforcement that runs for long).
    if (rig.running() && rig.manager()->moveTaskCoordinator().isMoveRunning())
        return std::nullopt;
    auto expected = *std::exchange(rig.pinsToHold, std::nullopt);
    auto now = rig.pins();
    if (!now || *now == expected)
        return std::nullopt;
    const MenuBarTruth t = rig.truth();
    auto sections = t.sections();
    // Icons on the bar stand where the desktop shows them; the others where they last stood.
    sections.insert(rig.sectionsWhenGone.begin(), rig.sectionsWhenGone.end());
    const auto pinnedIconOf = [&](const std::string& pin) -> std::optional<std::string> {
        if (auto icon = pinnedIcon(pin, t))
            return icon;
        // None of the owner's icons on the bar: the one of them that left it.
        const std::string bundle = pin.substr(0, pin.find("::"));
        if (std::any_of(t.icons.begin(), t.icons.end(),
                        [&](const auto& on) { return ownedBy(on.name, bundle); }))
            return std::nullopt;
        std::optional<std::string> found;
        for (const auto& [icon, section] : rig.sectionsWhenGone) {
            if (!ownedBy(icon, bundle))
                continue;
            if (found)
                return std::nullopt;
            found = icon;
        }
        return found;
    };
    std::erase_if(expected, [&](const std::string& pin) {
        if (std::find(now->begin(), now->end(), pin) != now->end())
            return false;
        auto icon = pinnedIconOf(pin);
        auto section = icon ? sections.find(*icon) : sections.end();
        return section != sections.end() && section->second != Section::alwaysHidden &&
               hideAllOtherPuts(rig, *icon, section->second);
    });
    bool added = false;
    for (const std::string& pin : *now) {
        if (std::find(expected.begin(), expected.end(), pin) != expected.end())
            continue;
        auto icon = pinnedIconOf(pin);
        auto section = icon ? sections.find(*icon) : sections.end();
        if (section != sections.end() && section->second == Section::alwaysHidden &&
            hideAllOtherPuts(rig, *icon, Section::visible)) {
            expected.push_back(pin);
            added = true;
        }
    }
    // An added pin stores the list sorted.
    if (added)
        std::sort(expected.begin(), expected.end());
    if (*now == expected)
        return std::nullopt;
    return fmt::format("the pins were [{}] and are [{}]", joined(expected), joined(*now));
}

std::optional<std::string> ownItemsHealthy(Rig& rig) {
    auto m = rig.manager();
    MenuBarTruth t = rig.truth();
    if (!t.main || !t.separator || !t.main->inMenuBar || !t.separator->inMenuBar)
        return std::string("an own item is not in the menu bar");
    const bool hidden = m->hidingService->state.get() == HidingState::hidden;
    if (hidden != (t.separator->length > 1000))
        return fmt::format("the state says {} but the separator is {:.0f} points long",
                           hidden ? "hidden" : "shown", t.separator->length);
    // A bar crowded past its left end by the icons kept in Visible pushes our separator's right
    // end off its screen: the program cannot read it there and calls its items not ready until
    // the crowd thins, as it must (it keeps their layout meanwhile).
    const bool crowdedOff = t.screen && t.separator->frame.maxX() <= t.screen->minX() + 0.5;
    auto snapshot = m->statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    if (snapshot.structure != StatusItemStructure::ready && !crowdedOff)
        return fmt::format("the items are not ready ({}; the separator at x {:.0f} to {:.0f})",
                           rawValue(snapshot.structure), t.separator->frame.minX(),
                           t.separator->frame.maxX());
    return std::nullopt;
}

// ---- The move invariants: the cursor, the pointer, the settings file, what an end leaves -------

/// The cursor's hide balance is back at 0 once the moves have ended (no move task runs, no
/// synthesized post for a second). A wrong balance is reported once.
std::optional<std::string> cursorShownOnceMovesEnd(Rig& rig) {
    if (rig.running() && rig.manager()->moveTaskCoordinator().isMoveRunning())
        return std::nullopt;
    if (rig.now() - rig.lastSynthesizedPostAt < 1)
        return std::nullopt;
    const long long balance = rig.input->cursorHideBalance();
    if (balance == 0 || balance == rig.cursorBalance) {
        rig.cursorBalance = balance;
        return std::nullopt;
    }
    rig.cursorBalance = balance;
    return fmt::format("the cursor was hidden {} times more than it was shown, t={:.2f}", balance,
                       rig.now());
}

/// The settings file decodes and holds what the program holds (every change is saved as it is
/// made); after a save made to fail, only once the file was written again.
std::optional<std::string> settingsFileHoldsTheLastSave(Rig& rig) {
    auto m = rig.manager();
    if (!m || !rig.running())
        return std::nullopt;
    auto text =
        platform::FileSystem::current()->readFile(PersistenceService::shared()->settingsFilePath());
    if (rig.settingsFileAtFailedSave) {
        if (text && *text == *rig.settingsFileAtFailedSave)
            return std::nullopt;
        rig.settingsFileAtFailedSave.reset();
    }
    if (!text)
        return "the settings file cannot be read: " + text.error().message;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded())
        return std::string("the settings file is not JSON");
    auto decoded = TovelinSettings::fromJson(json, platform::DateStyle::secondsSinceReferenceDate);
    if (!decoded)
        return "the settings file does not decode: " + decoded.error().message;
    const TovelinSettings& held = m->settings.peek();
    if (*decoded == held)
        return std::nullopt;
    const auto onDisk = decoded->toJson(platform::DateStyle::secondsSinceReferenceDate);
    const auto inMemory = held.toJson(platform::DateStyle::secondsSinceReferenceDate);
    std::vector<std::string> keys;
    for (const auto& [key, value] : inMemory.items())
        if (!onDisk.contains(key) || onDisk[key] != value)
            keys.push_back(fmt::format("{} (file {}, program {})", key,
                                       onDisk.contains(key) ? onDisk[key].dump() : "none",
                                       value.dump()));
    return "the settings file differs from what the program holds: " + joined(keys);
}

}  // namespace

void Rig::moveEnded(const std::string& what, std::optional<Point> pointerBefore) {
    // A stalled post is waited out by the drag's own thread, which then still posts its end; and
    // a move of the program's own (an enforcement) may still be under way: the drags must be over.
    if (std::exchange(stallSeconds, 0) > 0)
        advance(4.5);
    auto underWay = [this] {
        auto m = manager();
        return now() - lastSynthesizedPostAt < 1 || (m && m->moveTaskCoordinator().isMoveRunning());
    };
    for (double waited = 0; underWay() && waited < 60; waited += 0.1)
        advance(0.1);
    const long long balance = input->cursorHideBalance();
    if (balance == 0) {
        cursorBalance = 0;
    } else if (balance != cursorBalance) {
        fail("the cursor is shown after every move",
             fmt::format("{}: the cursor was hidden {} times more than it was shown", what,
                         balance));
        cursorBalance = balance;
    }
    const Point at = world().pointerLocation();
    if (pointerBefore && onAScreen(*this, *pointerBefore) &&
        std::hypot(at.x - pointerBefore->x, at.y - pointerBefore->y) > 1)
        fail("the pointer is put back after a move",
             fmt::format("{}: the pointer was at ({:.0f}, {:.0f}) and is at ({:.0f}, {:.0f})", what,
                         pointerBefore->x, pointerBefore->y, at.x, at.y));
}

std::optional<Point> Rig::personsPointer() {
    // While a move of the program's own is under way the pointer is the drag's, not the person's;
    // and that move puts it back where it was when it began, whatever the person did meanwhile.
    auto m = manager();
    if (now() - lastSynthesizedPostAt < 1 || commandPressesHeld > 0 ||
        (m && m->moveTaskCoordinator().isMoveRunning()))
        return std::nullopt;
    return world().pointerLocation();
}

void Rig::programEnds() {
    program.quit();
    auto& loop = desktop.loop();
    for (double waited = 0; waited < 60 && (loop.liveTaskCount() > 0 || loop.liveWorkCount() > 0);
         waited += 0.5)
        desktop.runFor(0.5);
    if (!program.isGone())
        fail("an ended process leaves nothing behind", "the manager is still alive");
    if (loop.liveTaskCount() > 0 || loop.liveWorkCount() > 0)
        fail("no task or thread is left behind once the program has ended",
             fmt::format("a minute after the program quit, {} tasks and {} pieces of background "
                         "work still run",
                         loop.liveTaskCount(), loop.liveWorkCount()));
}

const std::vector<Invariant>& invariants() {
    static const std::vector<Invariant> table = {
        {"hidden icons stay out of sight while hidden", When::everySample, hiddenStayOutOfSight},
        {"the Always Hidden zone stays out of sight", When::everySample,
         alwaysHiddenStaysOutOfSight},
        {"every icon stays in its section", When::whenQuiet, sectionsSurvive},
        {"nothing visible under the camera housing", When::whenQuiet,
         nothingVisibleUnderTheHousing},
        {"our items are healthy", When::whenQuiet, ownItemsHealthy},
        {"one Command-drag at a time", When::everySample, oneCommandDragAtATime},
        {"pins hold across relaunches and wakes", When::whenQuiet, pinsHeld},
        {"the cursor is shown after every move", When::whenQuiet, cursorShownOnceMovesEnd},
        {"the settings file holds what was last saved", When::whenQuiet,
         settingsFileHoldsTheLastSave},
    };
    return table;
}

// ---- Generating, playing, shrinking -----------------------------------------------------------

std::string Step::describe() const {
    std::string out = operation;
    if (!arguments.empty()) {
        out += " (";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            out += fmt::format("{}{:.3f}", i ? ", " : "", arguments[i]);
        out += ")";
    }
    return out;
}

Figures& Figures::operator+=(const Figures& other) {
    steps += other.steps;
    faults += other.faults;
    failures += other.failures;
    iconsLost += other.iconsLost;
    hiddenIconFlashes += other.hiddenIconFlashes;
    recreations += other.recreations;
    movesAsked += other.movesAsked;
    movesVerified += other.movesVerified;
    return *this;
}

/// The faults injected into the move engine's requests: the move storm's alone.
bool isMoveFault(std::string_view name) {
    static const std::set<std::string_view> names = {
        "a drag ignored at one tap", "a drop one slot off", "a drag stalls past the watchdog",
        "an owner stops reacting"};
    return names.contains(name);
}

bool isMoveEngineOperation(std::string_view name) {
    static const std::set<std::string_view> names = {"move through the queue",
                                                     "reorder",
                                                     "switch the Always Hidden section",
                                                     "pin or unpin",
                                                     "hide-all-other on or off",
                                                     "drag a tile in the Icon Panel",
                                                     "drag a tile in the second menu bar",
                                                     "click a tile in the Icon Panel",
                                                     "press an icon's hotkey",
                                                     "a gesture in the menu bar",
                                                     "a trigger fires",
                                                     "a script moves an icon",
                                                     "something lands during a move",
                                                     "move an icon by the housing"};
    return names.contains(name);
}

bool isScriptOperation(std::string_view name) {
    return name == "a script moves an icon" || name == "something lands during a move";
}

bool isMachineOperation(std::string_view name) {
    return name == "restart the Mac" || name == "the main icon held off the bar";
}

namespace {
/// The operations only a storm of every operation draws (the other kinds keep the sequences their
/// seeds gave before these joined).
bool joinedEveryOperation(std::string_view name) {
    return isScriptOperation(name) || name == "move an icon by the housing";
}
}  // namespace

std::vector<Step> generate(std::uint64_t seed, int count, Storm storm, bool machineEvents) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Operation> table;
    for (const auto& operation : operations())
        if ((machineEvents || !isMachineOperation(operation.name)) &&
            (storm == Storm::scripts ||
             (storm == Storm::moves && !joinedEveryOperation(operation.name)) ||
             (!isMoveEngineOperation(operation.name) && !isMoveFault(operation.name))))
            table.push_back(operation);
    std::vector<double> weights;
    for (const auto& operation : table)
        weights.push_back(operation.weight);
    std::discrete_distribution<std::size_t> which(weights.begin(), weights.end());
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        const Operation& operation = table[which(random)];
        Step step{operation.name, {}};
        for (int k = 0; k < operation.arguments; ++k)
            step.arguments.push_back(unit(random));
        steps.push_back(std::move(step));
    }
    return steps;
}

namespace {
std::function<void()>& stepObserver() {
    static std::function<void()> observer;
    return observer;
}
}  // namespace

void setStepObserver(std::function<void()> observer) {
    stepObserver() = std::move(observer);
}

void setDesktop(std::optional<std::string> desktop) {
    chosenDesktop() = std::move(desktop);
}

Outcome play(const std::vector<Step>& steps) {
    Outcome outcome;
    Rig rig;
    rig.program.launch();
    rig.advance(3);
    for (const Step& step : steps) {
        rig.beginStep();
        auto found = std::find_if(operations().begin(), operations().end(),
                                  [&](const Operation& o) { return step.operation == o.name; });
        if (found == operations().end())
            continue;
        std::vector<double> arguments = step.arguments;
        arguments.resize(static_cast<std::size_t>(std::max(found->arguments, 3)), 0.5);
        const long recreationsBefore = rig.figures.recreations;
        const auto sectionsBefore = rig.truth().sections();
        std::string did = found->play(rig, arguments);
        if (found->fault && !did.empty() && !std::exchange(rig.faultNotInjected, false))
            ++rig.figures.faults;
        // What the step did to the bar, for the reader of a failure: recreations and the icons
        // that changed section.
        std::string effects;
        if (const long recreated = rig.figures.recreations - recreationsBefore)
            effects += fmt::format(" [{} recreations]", recreated);
        for (const auto& [icon, section] : rig.truth().sections()) {
            auto before = sectionsBefore.find(icon);
            if (before != sectionsBefore.end() && before->second != section)
                effects += fmt::format(" [{}: {} → {}]", icon, test::sectionName(before->second),
                                       test::sectionName(section));
        }
        outcome.transcript.push_back(fmt::format("{:>4} t={:8.2f} {}{}", rig.figures.steps,
                                                 rig.now(), did.empty() ? "(nothing to do)" : did,
                                                 effects));
        // With the logs echoed, the steps go with them (a crash leaves no report).
        if (std::getenv("STORM_ECHO_LOGS"))
            fmt::print(stderr, "storm step {}\n", outcome.transcript.back());

        if (stepObserver())
            stepObserver()();
    }
    // A quiet end: the slower invariants are judged once more.
    rig.liftLingeringFaults(true);
    if (!rig.program.isRunning())
        rig.program.launch();
    rig.disturbed();
    rig.advance(kQuiet + 1);
    rig.programEnds();
    outcome.figures = rig.figures;
    outcome.failures = rig.failures;
    return outcome;
}

std::vector<Step> shrink(const std::vector<Step>& steps) {
    return shrink(steps, std::getenv("STORM_SHRINK_FOR"));
}

std::vector<Step> shrink(const std::vector<Step>& steps, const char* invariant) {
    const auto failsAsWanted = [invariant](const Outcome& outcome) {
        return std::any_of(outcome.failures.begin(), outcome.failures.end(), [&](const Failure& f) {
            return !invariant || f.invariant == invariant;
        });
    };
    std::vector<Step> current = steps;
    std::size_t chunk = std::max<std::size_t>(1, current.size() / 2);
    while (chunk >= 1 && current.size() > 1) {
        bool removed = false;
        for (std::size_t start = 0; start < current.size();) {
            std::vector<Step> candidate;
            candidate.insert(candidate.end(), current.begin(),
                             current.begin() + static_cast<long>(start));
            const std::size_t end = std::min(current.size(), start + chunk);
            candidate.insert(candidate.end(), current.begin() + static_cast<long>(end),
                             current.end());
            if (!candidate.empty() && failsAsWanted(play(candidate))) {
                current = std::move(candidate);
                removed = true;
            } else {
                start += chunk;
            }
        }
        if (!removed) {
            if (chunk == 1)
                break;
            chunk /= 2;
        }
    }
    return current;
}

Report run(std::uint64_t seed, int count, bool shrinkFailures, Storm storm) {
    Report report;
    report.seed = seed;
    const auto steps = generate(seed, count, storm);
    report.outcome = play(steps);
    if (shrinkFailures && !report.outcome.failures.empty()) {
        report.shrunk = shrink(steps);
        report.shrunkOutcome = play(report.shrunk);
    }
    return report;
}

std::string Outcome::text() const {
    std::string out;
    for (const auto& line : transcript)
        out += line + "\n";
    for (const Failure& failure : failures)
        out += fmt::format("step {}: {}: {}\n", failure.step, failure.invariant, failure.what);
    return out;
}

std::string Report::text() const {
    std::ostringstream out;
    const Figures& f = outcome.figures;
    out << fmt::format(
        "storm seed {}: {} steps, {} faults, {} failures, {} icons lost, {} flashes of hidden "
        "icons, {} recreations, {} moves asked, {} verified\n",
        seed, f.steps, f.faults, f.failures, f.iconsLost, f.hiddenIconFlashes, f.recreations,
        f.movesAsked, f.movesVerified);
    for (const Failure& failure : outcome.failures)
        out << fmt::format("  step {}: {}: {}\n", failure.step, failure.invariant, failure.what);
    if (shrunkOutcome) {
        out << fmt::format("  shrunk to {} steps (replay with storm::play):\n", shrunk.size());
        for (std::size_t i = 0; i < shrunk.size(); ++i)
            out << fmt::format("    {}. {}\n", i + 1, shrunk[i].describe());
        out << "  which do:\n";
        for (const auto& line : shrunkOutcome->transcript)
            out << "    " << line << "\n";
        for (const Failure& failure : shrunkOutcome->failures)
            out << fmt::format("    step {}: {}: {}\n", failure.step, failure.invariant,
                               failure.what);
    }
    return out.str();
}

}  // namespace tovelin::storm
