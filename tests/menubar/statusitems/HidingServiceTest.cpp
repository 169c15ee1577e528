// The hiding service on the desktop's status bar: lengths and looks of both
// separators per state, the four notifications, cache invalidation, the busy
// flags, and the auto-rehide with its generation stamp and fire-time guard.
#include "StatusItemsTestSupport.h"

#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/StatusBar.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Registry.h"

namespace tovelin {
namespace {

using namespace platform;
using appkit::StatusBar;
using appkit::StatusItem;
using Reason = AccessibilityService::CacheWarmupReason;

/// A status item that only has a length, recording every length it was given.
class LengthOnlyItem : public StatusItemProtocol {
  public:
    // Reports the last length set, or 0 before the first, so the recorder behaves like an item
    // while keeping the whole history for the tests.
    double length() const override { return lengths.empty() ? 0 : lengths.back(); }
    void setLength(double length) override { lengths.push_back(length); }
    std::vector<double> lengths;
};

// Runs a real service against two items of the simulated status bar and records what it announces:
// notification names, state publications and the reason of the last cache invalidation. The take
// functions empty their record, so each check sees only what happened since the one before.
class HidingServiceTest : public test::StatusItemsTest {
  protected:
    HidingServiceTest()
        : accessibility(std::make_shared<AccessibilityService>()),
          separator(StatusBar::system().statusItem(20)),
          alwaysHidden(StatusBar::system().statusItem(14)) {
        // The installed instance is the one whose invalidation reasons the tests read.
        Registry::install(accessibility);
        // While warm-ups are suppressed the reason of a request stays in the deferred field, where
        // takeInvalidation can pick it up; the destructor ends the suppression again.
        accessibility->beginCacheWarmupSuppression();
        for (const char* name : {HidingService::hiddenSectionShownNotification,
                                 HidingService::hiddenSectionHiddenNotification,
                                 HidingService::hiddenSectionShowAllNotification,
                                 HidingService::hiddenSectionRestoredFromShowAllNotification})
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, NotificationQueue::posting,
                [this](const Notification& n) { posted.push_back(n.name); }));
        stateSubscription = service->state.subscribe([this](const HidingState&) { ++published; });
    }
    ~HidingServiceTest() override { accessibility->endCacheWarmupSuppression(false); }

    /// Runs one of the service's operations as a task, to its end.
    template <class Operation>
    void run(Operation operation) {
        auto task = spawn([service = service, operation]() -> Async<void> {
            co_await (service.get()->*operation)();
        });
        // A failing ASSERT leaves this helper only, not the calling test, whose later checks would
        // then fail too.
        ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }));
    }
    void hide() { run(&HidingService::hide); }
    void show() { run(&HidingService::show); }

    /// The reason of the last cache invalidation, taken (none when there was
    /// none).
    std::optional<Reason> takeInvalidation() {
        return std::exchange(accessibility->deferredMenuBarCacheWarmupReason, std::nullopt);
    }
    std::vector<std::string> takePosted() { return std::exchange(posted, {}); }

    // The look of the always-hidden separator while the section is hidden, or after everything was
    // shown: a short, dimmed but enabled mark.
    void expectDotted(const StatusItem& item) {
        auto button = item.button();
        EXPECT_EQ(item.length(), 14);
        EXPECT_EQ(button->title(), "\u250A");
        EXPECT_EQ(button->font(), appkit::Font::monospacedSystemFont(13, SymbolWeight::light));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->alphaValue(), 0.5);
    }
    // The look in the normal expanded state. The length of 10000 pushes what stands left of the
    // separator off the screen, and since the item itself is then an empty stretch, it has neither
    // title nor image and is disabled.
    void expectBlank(const StatusItem& item) {
        auto button = item.button();
        EXPECT_EQ(item.length(), 10000);
        EXPECT_EQ(button->title(), "");
        EXPECT_FALSE(button->image());
        EXPECT_FALSE(button->isEnabled());
    }

    std::shared_ptr<AccessibilityService> accessibility;
    std::shared_ptr<HidingService> service = std::make_shared<HidingService>();
    std::shared_ptr<StatusItem> separator;
    std::shared_ptr<StatusItem> alwaysHidden;
    std::vector<ObserverToken> tokens;
    std::vector<std::string> posted;
    Subscription stateSubscription;
    // Counts publications, not changes: setting the same state again counts too, so tests compare
    // it with a value taken just before.
    int published = 0;
};

// The two separators work in opposition. Expanded, the main one is 20 long and the always-hidden
// one 10000 and blank; hidden, the main one is 10000 and the other 14 and dotted. Only one of them
// does the pushing at a time.
TEST_F(HidingServiceTest, HideAndShowSetBothSeparators) {
    service->configure(separator);
    service->setAlwaysHiddenDelimiterItem(DelimiterItem(alwaysHidden));
    EXPECT_EQ(separator->length(), 20);
    expectBlank(*alwaysHidden);
    EXPECT_TRUE(takePosted().empty());

    hide();
    EXPECT_EQ(service->state.get(), HidingState::hidden);
    EXPECT_EQ(separator->length(), 10000);
    expectDotted(*alwaysHidden);
    EXPECT_EQ(takePosted(), std::vector<std::string>{"Tovelin.hiddenSectionHidden"});
    EXPECT_EQ(takeInvalidation(), Reason::conceal);
    EXPECT_TRUE(logged("HidingService", "Hiding items (length → 10000.000000)"));

    // Hiding again re-applies and publishes, but announces nothing.
    alwaysHidden->setLength(30);
    const int before = published;
    hide();
    // The length of 30 set from outside is back at 14, which shows that a repeated hide writes the
    // layout again instead of returning early.
    EXPECT_EQ(alwaysHidden->length(), 14);
    EXPECT_EQ(published, before + 1);
    EXPECT_TRUE(takePosted().empty());
    EXPECT_EQ(takeInvalidation(), Reason::conceal);
    EXPECT_TRUE(
        logged("HidingService", "Reapplying hidden menu bar layout (length → 10000.000000)"));

    show();
    EXPECT_EQ(service->state.get(), HidingState::expanded);
    EXPECT_EQ(separator->length(), 20);
    expectBlank(*alwaysHidden);
    EXPECT_EQ(takePosted(), std::vector<std::string>{"Tovelin.hiddenSectionShown"});
    EXPECT_EQ(takeInvalidation(), Reason::reveal);

    // Showing while shown changes nothing at all.
    const int shown = published;
    show();
    EXPECT_EQ(published, shown);
    EXPECT_TRUE(takePosted().empty());
    EXPECT_EQ(takeInvalidation(), std::nullopt);
}

TEST_F(HidingServiceTest, ShowAllThenRestoreEndsInTheNormalExpandedLayout) {
    // The recorder keeps intermediate lengths, which a real status item would overwrite; the order
    // of the two steps below could not be seen otherwise.
    auto recorder = std::make_shared<LengthOnlyItem>();
    service->configure(recorder);
    service->setAlwaysHiddenDelimiterItem(DelimiterItem(alwaysHidden));
    hide();
    takePosted();
    recorder->lengths.clear();

    run(&HidingService::showAll);
    EXPECT_EQ(service->state.get(), HidingState::expanded);
    // The separator already stood at 10000 after the hide and the record was cleared, so this
    // 10000 was written anew before the 20. The end state is expanded, but unlike after a plain
    // show the always-hidden separator is dotted and no longer pushes.
    EXPECT_EQ(recorder->lengths, (std::vector<double>{10000, 20}));
    expectDotted(*alwaysHidden);
    EXPECT_EQ(takePosted(), std::vector<std::string>{"Tovelin.hiddenSectionShowAll"});
    EXPECT_EQ(takeInvalidation(), Reason::reveal);

    recorder->lengths.clear();
    run(&HidingService::restoreFromShowAll);
    // Starting from 20, the separator goes to 10000 first and back to 20 at the end. Code that
    // watches its length must therefore expect a long value in passing although the state stays
    // expanded.
    EXPECT_EQ(recorder->lengths, (std::vector<double>{10000, 20}));
    expectBlank(*alwaysHidden);
    EXPECT_EQ(takePosted(), std::vector<std::string>{"Tovelin.hiddenSectionRestoredFromShowAll"});
    EXPECT_EQ(takeInvalidation(), Reason::structuralChange);
}

TEST_F(HidingServiceTest, RequestsFromInsideADeliveryFindTheServiceBusy) {
    service->configure(separator);
    // An observer that runs the loop inside the delivery (as a modal session
    // would) gets its request served while the change is still under way.
    const auto serveNow = [this](auto operation) {
        auto task = spawn([service = service, operation]() -> Async<void> {
            co_await (service.get()->*operation)();
        });
        EXPECT_TRUE(desktop.loop().runUntil([&] { return task.isDone(); }, seconds(1)));
    };
    std::vector<bool> busy;
    auto onHidden = NotificationCenter::defaultCenter().addObserver(
        HidingService::hiddenSectionHiddenNotification, nullptr, NotificationQueue::posting,
        [&](const Notification&) {
            busy.push_back(service->isAnimating.get());
            serveNow(&HidingService::toggle);
        });
    auto onState = service->state.subscribe([&](const HidingState&) {
        busy.push_back(service->isAnimating.get() || service->isTransitioning.get());
    });
    hide();
    // One entry comes from the notification and one from the state, both while the service was
    // busy. A toggle that got through would have published another state and made the list longer.
    EXPECT_EQ(busy, (std::vector<bool>{true, true}));
    EXPECT_EQ(service->state.get(),
              HidingState::hidden);  // the toggle was dropped
    // The busy check comes before the log line, so a dropped toggle leaves no trace; a skipped
    // restore, below, does log.
    EXPECT_FALSE(logged("HidingService", "toggle() called"));
    EXPECT_FALSE(service->isAnimating.get());

    auto onShowAll = NotificationCenter::defaultCenter().addObserver(
        HidingService::hiddenSectionShowAllNotification, nullptr, NotificationQueue::posting,
        [&](const Notification&) {
            EXPECT_TRUE(service->isTransitioning.get());
            serveNow(&HidingService::restoreFromShowAll);
        });
    run(&HidingService::showAll);
    EXPECT_TRUE(logged("HidingService", "restoreFromShowAll() skipped — already transitioning"));
    // The flag is cleared once the operation has ended, or every later request would be skipped.
    EXPECT_FALSE(service->isTransitioning.get());
}

TEST_F(HidingServiceTest, ToggleAndMissingSeparator) {
    // Without a separator each operation logs and ends normally; the state stays expanded, as the
    // "current state: expanded" line of the first real toggle shows.
    run(&HidingService::toggle);
    run(&HidingService::hide);
    run(&HidingService::showAll);
    EXPECT_TRUE(logged("HidingService",
                       "toggle() called but delimiterItem is nil - was configure() called?"));
    EXPECT_TRUE(logged("HidingService", "hide() called but delimiterItem is nil"));
    EXPECT_TRUE(logged("HidingService", "showAll() called but delimiterItem is nil"));
    service->applyStateToDelimiters();  // silently nothing

    service->configure(separator);
    run(&HidingService::toggle);
    EXPECT_EQ(service->state.get(), HidingState::hidden);
    EXPECT_TRUE(logged("HidingService", "toggle() called, current state: expanded"));
    run(&HidingService::toggle);
    EXPECT_EQ(service->state.get(), HidingState::expanded);
    EXPECT_EQ(separator->length(), 20);
}

TEST_F(HidingServiceTest, ConfigureAndReconfigure) {
    service->configure(separator);
    hide();
    takePosted();
    // configure resets to expanded without any notification.
    service->configure(separator);
    // The service was hidden before, so both the state and the length of 10000 had to be undone by
    // the second configure.
    EXPECT_EQ(service->state.get(), HidingState::expanded);
    EXPECT_EQ(separator->length(), 20);
    EXPECT_TRUE(takePosted().empty());

    auto replacement = StatusBar::system().statusItem(20);
    service->setAlwaysHiddenDelimiterItem(DelimiterItem(alwaysHidden));
    // With the last argument true the state becomes hidden at once while the separator stays at
    // 20: state and layout disagree on purpose until the layout is applied later.
    service->reconfigure(replacement, HidingState::hidden, true);
    EXPECT_EQ(replacement->length(), 20);
    EXPECT_EQ(service->state.get(), HidingState::hidden);
    EXPECT_TRUE(logged("HidingService",
                       "HidingService reconfigured with delimiter while "
                       "deferring hidden restore"));

    // With false the same call brings the layout into line with the state, including the look of
    // the always-hidden separator.
    service->reconfigure(replacement, HidingState::hidden, false);
    EXPECT_EQ(replacement->length(), 10000);
    expectDotted(*alwaysHidden);
    EXPECT_TRUE(logged("HidingService",
                       "HidingService reconfigured with delimiter while preserving hidden"));
    // The "applied current" message belongs to applyStateToDelimiters alone, so its absence here
    // makes the check after the next call meaningful.
    EXPECT_FALSE(logged("HidingService", "HidingService applied current"));
    service->applyStateToDelimiters();
    EXPECT_TRUE(
        logged("HidingService", "HidingService applied current hidden state to live delimiters"));
    EXPECT_TRUE(takePosted().empty());
}

TEST_F(HidingServiceTest, TheAlwaysHiddenSeparatorIsHeldWeakly) {
    service->configure(separator);
    service->setAlwaysHiddenDelimiterItem(DelimiterItem(alwaysHidden));
    ASSERT_TRUE(service->alwaysHiddenDelimiterItem());
    // The item is taken off the bar and the fixture's pointer is dropped as well; if either kept
    // it alive, the weak reference would not expire.
    StatusBar::system().removeStatusItem(alwaysHidden);
    alwaysHidden.reset();
    EXPECT_FALSE(service->alwaysHiddenDelimiterItem());
    hide();  // the separator alone
    EXPECT_EQ(separator->length(), 10000);

    service->setAlwaysHiddenDelimiterItem(std::nullopt);
    EXPECT_TRUE(logged("HidingService", "Always-hidden delimiter cleared"));

    // An always-hidden separator that is no platform item gets lengths but no
    // looks.
    auto plain = std::make_shared<LengthOnlyItem>();
    service->setAlwaysHiddenDelimiterItem(DelimiterItem(plain));
    // The service is hidden at this point, and setting the separator applies that state's length
    // right away, without another hide.
    EXPECT_EQ(plain->length(), 14);
    show();
    EXPECT_EQ(plain->length(), 10000);
}

// ---- auto-rehide
// ----------------------------------------------------------------------------

class RehideTest : public HidingServiceTest {
  protected:
    RehideTest() { service->configure(separator); }
    // Gives -1 when no hide was seen, which none of the expected times comes near, so a missing
    // hide fails the comparison instead of reading an empty optional.
    double hiddenAt() const { return hideTime.value_or(-1); }
    // Notes the time of the first hide only, in seconds since the start. A test that expects
    // another one has to reset both the noted time and the start.
    void watchHides() {
        hideWatch = service->state.subscribe([this](const HidingState& s) {
            if (s == HidingState::hidden && !hideTime)
                hideTime = (now() - start).count();
        });
    }

    // Taken from the simulated clock, which the desktop's runs move forward; this is why delays
    // can be checked to a millionth of a second and a whole day can pass within a test.
    Instant start = now();
    std::optional<double> hideTime;
    Subscription hideWatch;
};

TEST_F(RehideTest, ANewerRequestWins) {
    watchHides();
    service->scheduleRehide(5);
    desktop.runFor(1);
    service->scheduleRehide(5);
    desktop.runFor(10);
    // The first request was due at 5, the second, made at 1, is due at 6. When the first wakes,
    // its generation is no longer the current one, so it must not hide.
    EXPECT_NEAR(hiddenAt(), 6, 1e-6);
    EXPECT_EQ(count("HidingService", "Hiding items"), 1u);
    EXPECT_EQ(service->rehideGeneration, 2u);
}

TEST_F(RehideTest, CancelDuringTheSleepHidesNothing) {
    watchHides();
    service->scheduleRehide(2);
    desktop.runFor(1.5);
    service->cancelRehide();
    // A cancel also lets go of the task, so an empty task means that nothing is pending.
    EXPECT_FALSE(service->rehideTask());
    desktop.runFor(5);
    EXPECT_FALSE(hideTime);

    // A cancel that comes after the sleep ended, before the task acted, still
    // wins: the stamp is checked after the sleep.
    service->shouldRehide = [this] {
        // The guard is asked after the sleep, so this cancel lands as late as it can. It returns
        // true nevertheless: permission alone must not lead to a hide once the request was
        // withdrawn.
        service->cancelRehide();
        return true;
    };
    service->scheduleRehide(1);
    desktop.runFor(3);
    EXPECT_FALSE(hideTime);
}

TEST_F(RehideTest, TheGuardHoldsTheHideInFifthsOfASecond) {
    watchHides();
    service->shouldRehide = [this] { return (now() - start).count() >= 1.45; };
    service->scheduleRehide(0.5);
    desktop.runFor(5);
    // The first attempt is at 0.5 and the retries follow every 0.2 seconds, so the first one at or
    // after 1.45 comes at about 1.5. The upper bound, 1.45 + 0.2, allows for one full interval.
    EXPECT_GE(hiddenAt(), 1.45);
    EXPECT_LE(hiddenAt(), 1.65);
    // Refused at 0.5, 0.7, 0.9, 1.1 and 1.3: one deferral, logged once, not at every retry.
    EXPECT_EQ(count("HidingService", "Rehide deferred — fire-time guard active"), 1u);

    // A new request that the guard holds back is a deferral of its own.
    show();
    // The start is not reset, so this request is made at 5 and first tried at 5.5. It is refused
    // until 6.3 and passes at about 6.5, inside the run that ends at 10.
    service->shouldRehide = [this] { return (now() - start).count() >= 6.45; };
    service->scheduleRehide(0.5);
    desktop.runFor(5);
    EXPECT_EQ(count("HidingService", "Rehide deferred — fire-time guard active"), 2u);
}

TEST_F(RehideTest, TheGuardDoesNotRetryOnceHidden) {
    hide();
    service->shouldRehide = [] { return false; };
    service->scheduleRehide(0.5);
    desktop.runFor(5);
    EXPECT_EQ(count("HidingService", "Rehide deferred"), 1u);
    // The guard never gives way here, so a task that went on retrying would not end; it stops
    // after one refusal because the section is hidden already.
    EXPECT_TRUE(service->rehideTask()->isDone());
}

TEST_F(RehideTest, AServiceWithoutAnOwnerArmsNothing) {
    // A service on the stack has no shared pointer through which a delayed task could tell whether
    // it still exists, so the request is dropped and the state stays expanded.
    HidingService unowned;
    unowned.configure(separator);
    unowned.scheduleRehide(0.1);
    desktop.runFor(1);
    EXPECT_EQ(unowned.state.get(), HidingState::expanded);
}

TEST_F(RehideTest, DelaysFromTheSettingsFileAreSanitized) {
    // Not a number, or infinite: refused, and the pending rehide stays as it was.
    service->scheduleRehide(3);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        service->scheduleRehide(bad);
    // A refused delay is turned away before the generation moves on. Had it been raised, the
    // pending rehide would have found itself outdated and the hide at 3 would be missing.
    EXPECT_EQ(service->rehideGeneration, 1u);
    EXPECT_EQ(count("HidingService", "Refusing auto-rehide"), 3u);
    watchHides();
    desktop.runFor(4);
    EXPECT_NEAR(hiddenAt(), 3, 1e-6);

    // Negative: at once.
    show();
    // The watcher keeps the first time it noted, so the old one has to go before the next hide can
    // be measured.
    hideTime.reset();
    start = now();
    service->scheduleRehide(-20);
    desktop.runFor(1);
    // The delay of -20 is treated as 0, so the hide still goes through the task but without a
    // wait.
    EXPECT_NEAR(hiddenAt(), 0, 1e-6);

    // Huge: held at a day.
    show();
    hideTime.reset();
    start = now();
    service->scheduleRehide(1e300);
    desktop.runFor(HidingService::kMaximumRehideDelay - 1);
    // One second before the limit nothing has happened; the two seconds that follow carry the
    // clock past it, which brackets the hide from both sides.
    EXPECT_FALSE(hideTime);
    desktop.runFor(2);
    EXPECT_NEAR(hiddenAt(), HidingService::kMaximumRehideDelay, 1e-3);
}

}  // namespace
}  // namespace tovelin
