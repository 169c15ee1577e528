// The input-events facade on the simulated desktop: creating and posting events, the pointer and
// the cursor, global monitors, clicks reaching status items, and the Command-drag recogniser with
// its faults.
#include <gtest/gtest.h>

#include <atomic>

#include "EventsTestSupport.h"
#include "platform/ax/Accessibility.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/events/Event.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/runtime/Runtime.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

using namespace platform;
using namespace platform::desktop;
using events::EventTapLocation;
using events::EventType;
using events::MouseButton;
namespace flag = events::flag;

// The notched laptop with its fixed system items and 24 icons of one application, "i0" right-most;
// the left-most ones stand left of the camera housing. "i0" keeps its position under an autosave
// name.
Scenario manyIcons() {
    // Icons are added in the order "i0" to "i23", and each later one stands further left, so an
    // icon's number is also its index in the right-to-left lists the tests compare.
    ScenarioBuilder b;
    b.laptop().app("com.example.many", "Many");
    for (int k = 0; k < 24; ++k)
        b.item("i" + std::to_string(k), 24);
    Scenario s = b.build();
    // The name set here decides the preference key a drop writes for "i0": it ends in "Many_i0",
    // while its neighbours fall back to keys such as "Item-1".
    for (auto& item : s.menuBar)
        if (item.identifier == "i0")
            item.autosaveName = "Many_i0";
    return s;
}

/// The application's icons right to left, as the settled menu bar shows them.
std::vector<std::string> iconOrder(TestDesktop& t) {
    // Sorting goes by targetFrame, the place an icon is heading for, not by the frame that still
    // slides after a drop. The order can therefore be checked straight after a drag, without
    // running the loop first.
    auto items = t.desktop().statusItems(t.pid("com.example.many"));
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.targetFrame.minX() > b.targetFrame.minX();
    });
    std::vector<std::string> ids;
    for (const auto& i : items)
        ids.push_back(*i.identifier);
    return ids;
}

// Fixture that owns one simulated desktop and the input side belonging to it. Preferences stay in
// memory, so the positions written by a drop in one test cannot reach another.
class InputTest : public ::testing::Test {
  protected:
    // The scenario is a parameter so that a derived fixture can bring its own desktop and keep the
    // helpers below.
    explicit InputTest(Scenario scenario = manyIcons())
        : d(std::move(scenario), {.inMemoryPreferences = true}),
          input(InputWorld::of(d.desktopPointer())) {}

    // Gives the current frame, which may be in mid-slide, converted to the coordinates that posted
    // events use. Let the desktop settle before aiming at an icon that has just moved.
    Rect frame(const std::string& identifier) {
        return d.desktop().toEventRect(d.info(d.item(identifier)).frame);
    }
    Point centre(const std::string& identifier) { return frame(identifier).center(); }
    std::vector<std::string> order() { return iconOrder(d); }
    // Builds the expected order after a move. The index `to` counts in the list once `id` has been
    // taken out: moving "i0" to 3 gives i1, i2, i3, i0, i4 and so on. `id` must be in the list,
    // because erasing at end() is undefined.
    std::vector<std::string> moved(std::vector<std::string> ids, const std::string& id,
                                   std::size_t to) {
        ids.erase(std::find(ids.begin(), ids.end(), id));
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(to), id);
        return ids;
    }

    // Must stay declared before `input`: members are initialised in declaration order, and `input`
    // is obtained from this desktop's pointer.
    TestDesktop d;
    std::shared_ptr<InputWorld> input;
};

// Checks one pointer through both coordinate systems, then what the log records: each row's post
// and the scroll, but not the warp.
TEST_F(InputTest, MouseEventsMoveThePointerInEventCoordinates) {
    struct Row {
        const char* name;
        EventType type;
        Point at;
        bool moves;
    };
    const Row rows[] = {
        {"moved", EventType::mouseMoved, {100, 200}, true},
        {"left down", EventType::leftMouseDown, {300, 400}, true},
        {"dragged", EventType::leftMouseDragged, {310, 410}, true},
        {"left up", EventType::leftMouseUp, {320, 420}, true},
        {"right down", EventType::rightMouseDown, {50, 60}, true},
        {"right up", EventType::rightMouseUp, {55, 65}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        postMouse(EventTapLocation::session, row.type, row.at);
        EXPECT_EQ(events::pointerLocation(), row.at);
        // The desktop's y axis runs the opposite way to the events' axis, flipped about 982: an
        // event at y 200 leaves the desktop's pointer at y 782.
        EXPECT_EQ(d.desktop().pointerLocation(), (Point{row.at.x, 982 - row.at.y}));
    }
    auto scroll = events::createScrollWheelEvent(std::nullopt, 3);
    ASSERT_TRUE(scroll);
    events::post(EventTapLocation::hid, *scroll);
    EXPECT_EQ(events::pointerLocation(), (Point{55, 65}));  // scrolling does not move it
    events::warpMouseCursorPosition({700, 10});
    EXPECT_EQ(events::pointerLocation(), (Point{700, 10}));
    auto log = input->postedEvents();
    // Six rows plus one scroll make seven. The warp moved the pointer without adding an entry,
    // which is why the scroll is still the last one below.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log.back().event.type, EventType::scrollWheel);
    EXPECT_EQ(log.back().tap, EventTapLocation::hid);
    EXPECT_EQ(log.front().tap, EventTapLocation::session);
}

TEST_F(InputTest, CreationFailsOnDemand) {
    auto make = [](EventType t) {
        return events::createMouseEvent(std::nullopt, t, {1, 1}, MouseButton::left).has_value();
    };
    // The count belongs to this event type alone. The leftMouseUp created between the two failures
    // succeeds and uses up neither of them.
    input->failEventCreation(EventType::leftMouseDown, 2);
    EXPECT_FALSE(make(EventType::leftMouseDown));
    EXPECT_TRUE(make(EventType::leftMouseUp));
    EXPECT_FALSE(make(EventType::leftMouseDown));
    EXPECT_TRUE(make(EventType::leftMouseDown));  // two failures, then it works again
    // Without a count the fault does not wear off, as the three failures in a row show; it lasts
    // until the faults are cleared.
    input->failEventCreation(EventType::leftMouseUp);
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(make(EventType::leftMouseUp));
    input->clearCreationFaults();
    EXPECT_TRUE(make(EventType::leftMouseUp));
    // This switch covers more than the faults per type: event sources and keyboard events fail
    // along with mouse events.
    input->failAllEventCreation(true);
    EXPECT_FALSE(events::createEventSource(events::EventSourceState::combinedSessionState));
    EXPECT_FALSE(make(EventType::mouseMoved));
    EXPECT_FALSE(events::createKeyboardEvent(std::nullopt, 53, true));
    input->failAllEventCreation(false);
    auto source = events::createEventSource(events::EventSourceState::combinedSessionState);
    ASSERT_TRUE(source);
    auto e =
        events::createMouseEvent(source, EventType::rightMouseDown, {1, 1}, MouseButton::right);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->source, events::EventSourceState::combinedSessionState);
    // No fault is set any more at this point, so the refusal comes from the type itself.
    EXPECT_FALSE(make(EventType::keyDown));  // not a mouse type
}

TEST_F(InputTest, TheCursorHideCounterBalances) {
    std::uint32_t display = events::mainDisplayID();
    EXPECT_EQ(display, 1u);
    events::hideCursor(display);
    events::hideCursor(display);
    // Hides nest: two calls need two shows before the cursor is visible again.
    EXPECT_EQ(input->cursorHideCount(), 2);
    events::showCursor(display);
    events::showCursor(display);
    events::showCursor(display);  // never below zero
    EXPECT_EQ(input->cursorHideCount(), 0);
    // The call counters record calls, not their effect. The surplus third show is counted here
    // although it left the hide count at zero.
    EXPECT_EQ(input->cursorHideCalls(), 2u);
    EXPECT_EQ(input->cursorShowCalls(), 3u);
}

// ---- the Command-drag ----------------------------------------------------------------------

TEST_F(InputTest, CommandDragMovesItemsAsTheWindowServerDoes) {
    // Taken from the fixture's desktop, while each row below drags on a desktop of its own. Both
    // come from manyIcons(), so this order is the starting point for every row.
    const std::vector<std::string> start = order();
    ASSERT_EQ(start.front(), "i0");
    auto housing = *d.desktop().statusItemScreen()->housing;
    // The slot nearest the housing that lies wholly right of it, where a drop under it lands.
    std::size_t firstRightOfHousing = 0;
    // The list runs right to left and each match overwrites the last, so the final match is the
    // one nearest the housing. If slots 0 to 12 lay right of it, the result would be 12.
    for (std::size_t k = 0; k < start.size(); ++k)
        if (d.info(d.item(start[k])).frame.minX() >= housing.maxX())
            firstRightOfHousing = k;
    // Keeps the housing row meaningful: "i23" starts at index 23, so a landing slot of 23 would
    // look the same as no move at all.
    ASSERT_LT(firstRightOfHousing, 23u);
    ASSERT_LT(frame("i23").maxX(), housing.minX());  // the left-most icon is left of the housing

    // Named places rather than points, because the coordinates depend on frames that are read from
    // each row's own desktop inside the loop.
    enum class Target { itemI3, housing, belowTheBar };
    // One drag and its outcome. `landsAt` and `drops` are separate because a drag may be
    // recognised and still move nothing: letting Command go before the up, or dropping off the
    // bar, counts one drop and leaves the order alone. A drag that was never recognised counts
    // none.
    struct Row {
        const char* name;
        const char* dragged;
        Target target;
        DragStyle style;
        std::function<void(TestDesktop&, InputWorld&)> fault;
        std::optional<std::size_t> landsAt;  // none: nothing moves
        std::size_t drops;                   // drops the recogniser saw
    };
    // For rows without a fault; the loop calls `fault` unconditionally, and calling an empty
    // std::function would throw.
    auto none = [](TestDesktop&, InputWorld&) {};
    const Row rows[] = {
        {"with Command", "i0", Target::itemI3, {}, none, 3, 1},
        {"without Command", "i0", Target::itemI3, {.command = false}, none, std::nullopt, 0},
        {"Command let go before the up",
         "i0",
         Target::itemI3,
         {.commandAtUp = false},
         none,
         std::nullopt,
         1},
        {"a Command-click", "i0", Target::itemI3, {.steps = 0}, none, std::nullopt, 0},
        {"a fixed item", "com.apple.menuextra.clock", Target::itemI3, {}, none, std::nullopt, 0},
        {"into the camera housing", "i23", Target::housing, {}, none, firstRightOfHousing, 1},
        {"off the bar", "i0", Target::belowTheBar, {}, none, std::nullopt, 1},
        {"ignored at the tap",
         "i0",
         Target::itemI3,
         {},
         [](TestDesktop&, InputWorld& in) { in.ignoreDragsAt(EventTapLocation::hid); },
         std::nullopt,
         0},
        {"honoured at the other tap",
         "i0",
         Target::itemI3,
         {.tap = EventTapLocation::session},
         [](TestDesktop&, InputWorld& in) { in.ignoreDragsAt(EventTapLocation::hid); },
         3,
         1},
        {"landing one slot off",
         "i0",
         Target::itemI3,
         {},
         [](TestDesktop& t, InputWorld&) { t.desktop().setDropSlotOffset(1); },
         4,
         1},
        {"this item ignored at this tap",
         "i0",
         Target::itemI3,
         {},
         [](TestDesktop& t, InputWorld& in) {
             // This fault is tied to an item as well as a tap, unlike ignoreDragsAt. The rows that
             // follow vary one of the two at a time to show that both must match.
             in.ignoreCommandDragsOf(t.item("i0"), {EventTapLocation::hid});
         },
         std::nullopt,
         0},
        {"this item honoured at the other tap",
         "i0",
         Target::itemI3,
         {.tap = EventTapLocation::session},
         [](TestDesktop& t, InputWorld& in) {
             in.ignoreCommandDragsOf(t.item("i0"), {EventTapLocation::hid});
         },
         3,
         1},
        {"this item ignored at both taps",
         "i0",
         Target::itemI3,
         {.tap = EventTapLocation::session},
         [](TestDesktop& t, InputWorld& in) {
             in.ignoreCommandDragsOf(t.item("i0"),
                                     {EventTapLocation::hid, EventTapLocation::session});
         },
         std::nullopt,
         0},
        {"another item's fault does not concern it",
         "i0",
         Target::itemI3,
         {},
         [](TestDesktop& t, InputWorld& in) {
             in.ignoreCommandDragsOf(t.item("i1"), {EventTapLocation::hid});
         },
         3,
         1},
        {"the fault lifted again",
         "i0",
         Target::itemI3,
         {},
         [](TestDesktop& t, InputWorld& in) {
             in.ignoreCommandDragsOf(t.item("i0"), {EventTapLocation::hid});
             // A second call for the same item replaces its list of taps instead of adding to it,
             // so an empty list lifts the fault.
             in.ignoreCommandDragsOf(t.item("i0"), {});
         },
         3,
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh desktop for each row keeps faults, moved icons and recorded drops from carrying
        // over into the next one.
        TestDesktop t(manyIcons(), {.inMemoryPreferences = true});
        auto in = InputWorld::of(t.desktopPointer());
        row.fault(t, *in);
        auto eventFrame = [&](const std::string& id) {
            return t.desktop().toEventRect(t.info(t.item(id)).frame);
        };
        // The default drop point is the centre of "i3". With "i0" taken out, the icons from "i1"
        // to "i3" each move up one place and "i0" lands at index 3.
        Point to = eventFrame("i3").center();
        if (row.target == Target::housing)
            to = {housing.midX(), 15};
        // Keeps the x of "i3" and changes the height alone, so that leaving the bar is the one
        // reason nothing moves.
        if (row.target == Target::belowTheBar)
            to = {to.x, 400};
        // The grab point is the dragged icon's own centre, so the press hits that icon whatever
        // its width.
        drag(eventFrame(row.dragged).center(), to, row.style);
        t.runFor(0.1);
        auto expected = row.landsAt ? moved(start, row.dragged, *row.landsAt) : start;
        EXPECT_EQ(iconOrder(t), expected);
        EXPECT_EQ(in->drops().size(), row.drops);
    }
}

TEST_F(InputTest, TheJournalKeepsTheLatestPostsAndDropsAndCountsEveryDrop) {
    // More drags than the journal keeps drops, of five events each: more posts than it keeps too.
    const std::size_t drags = InputWorld::kDropLimit + 3;
    // Even rounds drag from "i0" to "i3" and odd rounds go back the other way. The centres are
    // read anew each time, since every drop shifts the icons.
    for (std::size_t k = 0; k < drags; ++k) {
        drag(centre(k % 2 ? "i3" : "i0"), centre(k % 2 ? "i0" : "i3"), {.steps = 2});
        // Longer than the 40 ms an icon takes to settle, so the next round reads frames at rest
        // and its press hits the icon it aims at.
        d.runFor(0.1);
    }
    // The counter goes past the limit while the stored list stays at it; use dropCount() for a
    // total and drops() for recent detail.
    EXPECT_EQ(input->dropCount(), drags);
    EXPECT_EQ(input->drops().size(), InputWorld::kDropLimit);
    const auto log = input->postedEvents();
    ASSERT_EQ(log.size(), InputWorld::kPostedEventLimit);
    // The oldest went; the indices count on, so a reader sees how many did.
    EXPECT_EQ(log.back().index, drags * 5);
    // Indices start at 1 and both ends are included, hence the + 1. With 115 posts and room for
    // 100, for instance, the log would run from 16 to 115.
    EXPECT_EQ(log.front().index, drags * 5 - InputWorld::kPostedEventLimit + 1);
    EXPECT_EQ(log.back().event.type, EventType::leftMouseUp);
    input->clearPostedEvents();
    postMouse(EventTapLocation::session, EventType::mouseMoved, {10, 10});
    ASSERT_EQ(input->postedEvents().size(), 1u);
    // Clearing restarts the numbering as well as emptying the log, so an index means something
    // only since the last clear.
    EXPECT_EQ(input->postedEvents().front().index, 1u);
}

TEST_F(InputTest, ADropWritesPositionsAndTheFramesSettleWhileMainBlocks) {
    // Both this and `slot` have to be read before the drag, because afterwards "i0" stands
    // elsewhere and "i3" has moved one place to the right.
    Rect before = frame("i0");
    // Just left of "i3" (in the gap before "i4"): the icon lands left of "i3", in its old slot.
    Point target{frame("i3").minX() - 4, centre("i3").y};
    Rect slot = frame("i3");
    Instant dropped;
    drag(before.center(), target);
    dropped = now();
    auto drops = input->drops();
    ASSERT_EQ(drops.size(), 1u);
    ASSERT_TRUE(drops[0].outcome.moved);
    // AppKit writes the moved icon's position and those of its owner's icons whose slot changed:
    // "i1" to "i3", under their default names.
    std::vector<std::string> written;
    // Collects the keys alone; the one position whose value matters here is read back from the
    // preferences further down.
    for (const auto& [key, value] : drops[0].outcome.writtenPositions)
        written.push_back(key);
    const std::string prefix = kPreferredPositionPrefix;
    EXPECT_EQ(written, (std::vector<std::string>{prefix + "Item-1", prefix + "Item-2",
                                                 prefix + "Item-3", prefix + "Many_i0"}));
    auto stored = storedNumber(
        d.desktop().preferences()->applicationValue("com.example.many", prefix + "Many_i0"));
    ASSERT_TRUE(stored);
    Rect settled = d.desktop().toEventRect(d.info(d.item("i0")).targetFrame);
    EXPECT_EQ(settled, slot);
    // The stored number is a distance measured leftwards from x 1512 to the icon's right edge: a
    // right edge at 1400 would be stored as 112.
    EXPECT_EQ(*stored, 1512 - settled.maxX());

    // Read as a caller that blocks the main thread between reads: the Accessibility position
    // slides from where the icon was let go (it followed the pointer, grabbed at its centre) to
    // its slot over the settle time (40 ms), then holds.
    const double letGo = target.x - before.width() / 2;
    auto info = d.info(d.item("i0"));
    ax::Element element(ax::Element::Kind::statusItem, info.owner, info.id);
    std::vector<double> xs;
    // Reads fall at 0, 10, 20, 30, 40 and 50 ms after the drop. The sleep moves time on without
    // running the loop, so the slide has to follow from the clock and not from queued work.
    for (int k = 0; k < 6; ++k) {
        xs.push_back(element.copyAttributeValue("AXPosition")->asPoint()->x);
        blockingSleep(seconds(0.01));
    }
    EXPECT_EQ(xs[0], letGo);
    EXPECT_DOUBLE_EQ(xs[2], (letGo + settled.minX()) / 2);  // halfway at 20 ms
    EXPECT_EQ(xs[4], settled.minX());
    EXPECT_EQ(xs[5], settled.minX());
    // The icon was let go left of its slot, so it slides to the right and x may never step back.
    for (std::size_t k = 1; k < xs.size(); ++k)
        EXPECT_GE(xs[k], xs[k - 1]);
    // Six sleeps of 10 ms, the last one after the final read. The exact sum also shows that the
    // reads themselves take no simulated time.
    EXPECT_NEAR(elapsedSince(dropped), 0.06, 1e-9);
}

// The drag service's shape: the events go out on a background thread while main waits for them
// on a semaphore with a watchdog.
TEST_F(InputTest, ADragPostedFromABackgroundThreadWhileMainWaits) {
    Point from = centre("i0"), to = centre("i3");
    auto start = order();
    // Held by shared pointer and copied into the block, so the semaphore stays alive for as long
    // as either side uses it. The other locals are captured by reference and rely on main waiting.
    auto done = std::make_shared<Semaphore>(0);
    std::atomic<bool> finished{false};
    Instant begun = now();
    globalQueue().async([&, done] {
        postMouse(EventTapLocation::hid, EventType::mouseMoved, from);
        blockingSleep(seconds(0.06));
        events::hideCursor(events::mainDisplayID());
        postMouse(EventTapLocation::hid, EventType::leftMouseDown, from, flag::command);
        blockingSleep(seconds(0.08));
        // Ten even steps with y held at the starting height, so the pointer stays inside the bar
        // all the way.
        for (int k = 1; k <= 10; ++k) {
            postMouse(EventTapLocation::hid, EventType::leftMouseDragged,
                      {from.x + (to.x - from.x) * k / 10, from.y}, flag::command);
            blockingSleep(seconds(0.015));
        }
        postMouse(EventTapLocation::hid, EventType::leftMouseUp, to, flag::command);
        blockingSleep(seconds(0.14));
        // Set before the signal, so that main finds it true as soon as the wait returns.
        finished = true;
        done->signal();
        // Comes after the signal, so main may already be running again when the cursor is shown.
        // That is why the test runs the loop briefly before it checks the hide count.
        events::showCursor(events::mainDisplayID());
    });
    ASSERT_TRUE(done->wait(seconds(2.0)));
    EXPECT_TRUE(finished);
    // The sleeps add up to 0.06 + 0.08 + 10 × 0.015 + 0.14 = 0.43 s, well inside the two-second
    // watchdog.
    EXPECT_NEAR(elapsedSince(begun), 0.43, 1e-9);
    EXPECT_EQ(order(), moved(start, "i0", 3));
    d.runFor(0.01);
    EXPECT_EQ(input->cursorHideCount(), 0);
}

// A program's drag still under way when the program ends: its threads end with it, so the rest of
// its drag never reaches the window server, whatever its code would still have posted, and the
// cursor it hid shows again. A stalled post that the end overtakes goes too.
TEST_F(InputTest, AnEndedProcesssLateEventsNeverArrive) {
    Point from = centre("i0"), to = centre("i3");
    auto start = order();
    const Point pointerBefore = events::pointerLocation();
    auto done = std::make_shared<Semaphore>(0);
    const std::uint64_t process = d.loop().beginProcess();
    // Posts are counted from one: the move is first, the down second and the first drag third. The
    // cursor hide before them is not a post and does not count.
    input->stallPost(3, seconds(0.5));  // the first drag
    d.loop().post([&, done] {           // a move of the program's, started from its loop
        globalQueue().async([&, done] {
            events::hideCursor(events::mainDisplayID());
            postMouse(EventTapLocation::hid, EventType::mouseMoved, from);
            postMouse(EventTapLocation::hid, EventType::leftMouseDown, from, flag::command);
            for (int k = 1; k <= 10; ++k)
                postMouse(EventTapLocation::hid, EventType::leftMouseDragged,
                          {from.x + (to.x - from.x) * k / 10, from.y}, flag::command);
            postMouse(EventTapLocation::hid, EventType::leftMouseUp, to, flag::command);
            events::warpMouseCursorPosition(pointerBefore);
            events::showCursor(events::mainDisplayID());
            // A last unmatched hide. If calls made after the end still took effect, the counters
            // below would show two hides and one show.
            events::hideCursor(events::mainDisplayID());
            done->signal();
        });
    });
    // Stops 0.2 s into a stall of 0.5 s, so the process ends while its third post is still held
    // up.
    d.runFor(0.2);  // the drag's first drag stalls; the program quits meanwhile
    EXPECT_EQ(input->cursorHideCount(), 1);
    d.loop().endProcess(process);
    // The block still runs to its end, although its calls have no effect. Waiting for it also
    // keeps the locals it captured by reference alive until it has finished with them.
    ASSERT_TRUE(done->wait(seconds(2)));
    // Leaves time for a late event to turn up, so the checks below do not pass merely because they
    // came early.
    d.runFor(0.5);
    auto log = input->postedEvents();
    ASSERT_EQ(log.size(), 2u) << "only the move and the down went out before the end";
    EXPECT_EQ(log[1].event.type, EventType::leftMouseDown);
    EXPECT_TRUE(input->drops().empty());
    EXPECT_EQ(order(), start);
    // The move and the down were both posted at `from`, so the pointer rests there.
    EXPECT_EQ(events::pointerLocation(), from) << "the warp back never happened";
    // The window server let go of the hide the ended process left; its later calls never came.
    EXPECT_EQ(input->cursorHideCount(), 0);
    EXPECT_EQ(input->cursorHideBalance(), 0);
    EXPECT_EQ(input->cursorHideCalls(), 1u);
    EXPECT_EQ(input->cursorShowCalls(), 0u);
    // The loop's own input (a person's) still arrives.
    drag(centre("i0"), centre("i3"));
    EXPECT_EQ(order(), moved(start, "i0", 3));
}

TEST_F(InputTest, AStalledPostOutlastsTheWatchdog) {
    Point from = centre("i0"), to = centre("i3");
    auto start = order();
    input->stallPost(2, seconds(3));  // the mouse-down
    auto done = std::make_shared<Semaphore>(0);
    std::atomic<bool> timedOut{false};
    Instant begun = now();
    globalQueue().async([&, done] {
        postMouse(EventTapLocation::hid, EventType::mouseMoved, from);
        postMouse(EventTapLocation::hid, EventType::leftMouseDown, from, flag::command);
        // The stalled down returns after 3 s and main gives up after 2 s, so the flag is already
        // set when it is read here. The block then releases where it pressed, without Command,
        // instead of completing the move.
        if (timedOut) {
            postMouse(EventTapLocation::hid, EventType::leftMouseUp, from);
        } else {
            postMouse(EventTapLocation::hid, EventType::leftMouseUp, to, flag::command);
        }
        done->signal();
    });
    EXPECT_FALSE(done->wait(seconds(2.0)));
    EXPECT_NEAR(elapsedSince(begun), 2.0, 1e-9);
    timedOut = true;
    // Goes out from main while the other thread's down is still held up, so a stall delays its own
    // post and not those of other threads.
    postMouse(EventTapLocation::hid, EventType::leftMouseUp, to);  // the forced mouse-up
    ASSERT_TRUE(done->wait(seconds(5)));
    auto log = input->postedEvents();
    // The log follows arrival, not the order of the calls: the move, main's up at 2 s, the down at
    // 3 s, then the block's own up.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].event.type, EventType::leftMouseUp);  // main's, while the down was stalled
    EXPECT_NEAR((log[1].at - begun).count(), 2.0, 1e-9);
    EXPECT_EQ(log[2].event.type, EventType::leftMouseDown);
    EXPECT_NEAR((log[2].at - begun).count(), 3.0, 1e-9);
    EXPECT_EQ(order(), start);
    // The down was followed by an up at the same point with no drag between them, so nothing was
    // there to recognise as a drop.
    EXPECT_TRUE(input->drops().empty());
}

TEST_F(InputTest, LiftedStallsAreNeverWaitedOut) {
    input->stallPost(1, seconds(3));
    input->clearPostStalls();
    Instant begun = now();
    postMouse(EventTapLocation::hid, EventType::mouseMoved, centre("i0"));
    // The stall was set for the very next post, so any part of it left over would show up here as
    // three seconds.
    EXPECT_NEAR(elapsedSince(begun), 0, 1e-9);
    EXPECT_EQ(input->postCount(), 1u);
}

// ---- clicks and monitors -------------------------------------------------------------------

Scenario clickDesktop() {
    // Sync has two items so that a press and its release can fall on different ones. The editor is
    // in front, so keys go to another application until a test activates its own.
    return ScenarioBuilder()
        .laptop()
        .app("com.example.sync", "Sync")
        .item("com.example.sync.status", 26)
        .item("com.example.sync.other", 26)
        .app("com.example.editor", "Editor")
        .menus({"Editor"})
        .window(Rect{200, 200, 600, 400}, 0, "Doc")
        .front()
        .build();
}

// The same fixture and helpers on the smaller click desktop; the icon-order helpers refer to the
// other scenario's application and are of no use here.
class ClickTest : public InputTest {
  protected:
    ClickTest() : InputTest(clickDesktop()) {}
};

TEST_F(ClickTest, ClicksOnStatusItemsReachTheirOwners) {
    ItemId sync = d.item("com.example.sync.status");
    auto info = d.info(sync);
    ax::Element element(ax::Element::Kind::statusItem, info.owner, info.id);
    // The menu of another application's item opens within the post itself, so no loop run is
    // needed before the check. A second click on the same item closes it.
    click(centre("com.example.sync.status"));
    EXPECT_TRUE(d.info(sync).menuOpen);
    EXPECT_TRUE(element.copyAttributeValue("AXShownMenuUIElement"));  // the tree shows it
    click(centre("com.example.sync.status"));
    EXPECT_FALSE(d.info(sync).menuOpen);

    click(centre("com.example.sync.status"), /*right=*/true);
    EXPECT_TRUE(d.info(sync).menuOpen);
    click({400, 500});  // elsewhere: the menu closes
    EXPECT_FALSE(d.info(sync).menuOpen);

    // A press on one item and a release on another is no click.
    postMouse(EventTapLocation::session, EventType::leftMouseDown,
              centre("com.example.sync.status"));
    // The press and the release must hit the same item, so neither menu opens.
    postMouse(EventTapLocation::session, EventType::leftMouseUp, centre("com.example.sync.other"));
    EXPECT_FALSE(d.info(sync).menuOpen);
    EXPECT_FALSE(d.info(d.item("com.example.sync.other")).menuOpen);

    // Our own item's button gets the press and the release, on the loop.
    ItemId own = d.desktop().createStatusItem(d.desktop().selfPid(), 24);
    std::vector<bool> ups;
    auto reg =
        d.desktop().onClick(own, [&](const StatusItemClick& c) { ups.push_back(c.mouseUp); });
    click(d.desktop().toEventRect(d.info(own).frame).center());
    EXPECT_TRUE(ups.empty());
    d.runUntilIdle();
    // One entry for each half of the click: false for the press, then true for the release.
    EXPECT_EQ(ups, (std::vector<bool>{false, true}));
}

TEST(Clicks, AnItemUnderTheHousingGetsNoClick) {
    TestDesktop d(manyIcons(), {.inMemoryPreferences = true});
    std::optional<StatusItemInfo> hidden;
    // Any covered item will do, and the loop keeps the last one it meets. The assertion after it
    // guards the dereference should the scenario cover none.
    for (const auto& i : d.desktop().statusItems())
        if (i.occluded)
            hidden = i;
    ASSERT_TRUE(hidden);
    click(d.desktop().toEventRect(hidden->frame).center());
    EXPECT_FALSE(d.info(hidden->id).menuOpen);
}

TEST_F(ClickTest, GlobalMonitorsSeeOtherApplicationsInputOnTheLoop) {
    std::vector<appkit::Event> seen;
    std::vector<events::Event> ours;
    // Collects the events that go to the test's own application, so each event can be checked as
    // arriving on one side and not on the other.
    input->setApplicationEventSink([&](const DeliveredEvent& e) { ours.push_back(e.event); });
    // The first installation returns no token and the second succeeds. The install count of 1
    // below shows that failed attempts are not counted.
    input->failMonitorInstalls(1);
    auto mask = appkit::maskOf(appkit::EventType::leftMouseDown) |
                appkit::maskOf(appkit::EventType::leftMouseUp) |
                appkit::maskOf(appkit::EventType::mouseMoved) |
                appkit::maskOf(appkit::EventType::scrollWheel) |
                appkit::maskOf(appkit::EventType::keyDown);
    auto handler = [&](const appkit::Event& e) { seen.push_back(e); };
    EXPECT_FALSE(events::addGlobalMonitorForEvents(mask, handler));
    auto token = events::addGlobalMonitorForEvents(mask, handler);
    ASSERT_TRUE(token);
    EXPECT_EQ(input->monitorInstallCount(), 1u);

    postMouse(EventTapLocation::hid, EventType::mouseMoved, {300, 500});
    postMouse(EventTapLocation::hid, EventType::leftMouseDown, {300, 500}, flag::command);
    postMouse(EventTapLocation::hid, EventType::rightMouseDown, {300, 500});  // not in the mask
    auto scroll = events::createScrollWheelEvent(std::nullopt, -2);
    events::post(EventTapLocation::hid, *scroll);
    EXPECT_TRUE(seen.empty());  // never inside the post
    d.runUntilIdle();
    // Four events were posted and the right-button press is filtered out by the mask, which leaves
    // the move, the down and the scroll.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, appkit::EventType::mouseMoved);
    EXPECT_EQ(seen[1].type, appkit::EventType::leftMouseDown);
    EXPECT_TRUE(appkit::has(seen[1].modifierFlags, appkit::ModifierFlags::command));
    EXPECT_EQ(seen[2].scrollingDeltaY, -2);

    // Keys go to other applications' monitors only while trusted; ours go to our sink.
    auto key = events::createKeyboardEvent(std::nullopt, 53, true);
    events::post(EventTapLocation::hid, *key);
    AccessibilityWorld::of(d.desktopPointer())->setTrusted(false);
    events::post(EventTapLocation::hid, *key);
    d.runUntilIdle();
    // Two identical keys were posted and one was added to the three events before: the key sent
    // after trust was withdrawn never reached the monitor.
    EXPECT_EQ(seen.size(), 4u);
    // With the test's own application in front, the same key goes to the sink. Trust is still off,
    // so delivery to one's own application does not depend on it.
    d.desktop().activate(d.desktop().selfPid());
    events::post(EventTapLocation::hid, *key);
    d.runUntilIdle();
    EXPECT_EQ(seen.size(), 4u);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].keyCode, 53);

    // Events over our own status item are ours, not the monitors'.
    ItemId own = d.desktop().createStatusItem(d.desktop().selfPid(), 24);
    click(d.desktop().toEventRect(d.info(own).frame).center());
    d.runUntilIdle();
    EXPECT_EQ(seen.size(), 4u);
    // The earlier key plus the press and the release of this click make three, while the monitor's
    // count stays at four.
    EXPECT_EQ(ours.size(), 3u);

    // A removed monitor misses what was already on its way.
    postMouse(EventTapLocation::hid, EventType::mouseMoved, {310, 500});
    // The move is posted but not yet delivered, since the loop has not run. Removing the monitor
    // at this moment must also cancel what is pending for it.
    events::removeGlobalMonitor(*token);
    d.runUntilIdle();
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(input->monitorRemovalCount(), 1u);
    EXPECT_EQ(input->activeMonitorCount(), 0u);
}

TEST_F(ClickTest, OurOwnKeysReachTheLocalMonitors) {
    std::vector<int> keys;
    // The handler returns the event it was given, which passes it on; an empty result would
    // swallow it.
    auto token = appkit::Event::addLocalMonitorForEvents(
        appkit::maskOf(appkit::EventType::keyDown),
        [&](const appkit::Event& e) -> std::optional<appkit::Event> {
            keys.push_back(e.keyCode);
            return e;
        });
    ASSERT_TRUE(token);
    auto escape = events::createKeyboardEvent(std::nullopt, 53, true);
    events::post(EventTapLocation::hid, *escape);  // the editor is in front: not ours
    // Where a key goes depends on which application is in front when it is posted. The same event
    // is sent before and after this line, and the second one alone arrives.
    d.desktop().activate(d.desktop().selfPid());
    events::post(EventTapLocation::hid, *escape);
    events::Event typed;
    typed.type = EventType::keyDown;
    typed.keyCode = 36;
    // Input from a person enters by another call than post() but ends up in the same monitor.
    input->userInput(typed);
    EXPECT_TRUE(keys.empty());
    d.runUntilIdle();
    // Two entries and not three: the key posted while the editor was in front is missing, and the
    // other two keep the order they were sent in.
    EXPECT_EQ(keys, (std::vector<int>{53, 36}));
    appkit::Event::removeMonitor(*token);
}

TEST_F(InputTest, APersonsOwnDragIsNeverIgnored) {
    auto start = order();
    // The same fault stops a posted drag at this tap, as the Command-drag table shows, so a move
    // here proves that the person's input is exempt.
    input->ignoreDragsAt(EventTapLocation::hid);
    Point from = centre("i0"), to = centre("i3");
    // Fills in the event by hand and passes it to userInput, so neither the creation calls nor a
    // tap is involved.
    auto person = [&](EventType type, Point p, events::EventFlags f) {
        events::Event e;
        e.type = type;
        e.location = p;
        e.flags = f;
        input->userInput(e);
    };
    person(EventType::leftMouseDown, from, flag::command);
    // A single drag event straight to the target is enough for the recogniser; the intermediate
    // steps of the posted drags are not required.
    person(EventType::leftMouseDragged, to, flag::command);
    person(EventType::leftMouseUp, to, flag::command);
    EXPECT_EQ(order(), moved(start, "i0", 3));
    // A person's events are kept in the same log as posted ones, and this flag tells the two
    // apart.
    EXPECT_FALSE(input->postedEvents().back().synthesized);
}

}  // namespace
}  // namespace tovelin::test
