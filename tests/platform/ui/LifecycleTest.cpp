// Identity, per-identity state, appear and disappear, on-change, view-bound tasks, observation and
// the coalesced render that never runs inside an action.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Task.h"

namespace tovelin::platform::ui::test {
namespace {

class LifecycleTest : public ViewTest {};

TEST_F(LifecycleTest, AppearsOnceAcrossRendersAndDisappearsWhenRemoved) {
    // The counters live in the test; the callbacks copy the pointers, so they stay usable when the
    // view struct is gone.
    struct Counter {
        int* appeared;
        int* disappeared;
        Node body(Scope& s) const {
            auto n = s.state("n", 0);
            auto shown = s.state("shown", true);
            int* a = appeared;
            int* d = disappeared;
            return VStack(
                Button("More", [n] { n.set(*n + 1); }),
                Button("Hide", [shown] { shown.set(false); }),
                when(*shown,
                     Text("count " + std::to_string(*n)).onAppear([a] { ++*a; }).onDisappear([d] {
                         ++*d;
                     })));
        }
    };
    int appeared = 0, disappeared = 0;
    show(view(Counter{&appeared, &disappeared}));
    // Running the loop after each press keeps the three changes from merging into one render,
    // which the exact count below depends on.
    for (int i = 0; i < 3; ++i) {
        EXPECT_OK(ui().find("More").press());
        loop->runUntilIdle();
    }
    EXPECT_TRUE(ui().find("count 3"));
    // The first render and one for each press. The text's content changed every time, yet it
    // appeared once: the view is the same one as long as it keeps its place in the tree.
    EXPECT_EQ(host->renderCount(), 4);
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(disappeared, 0);
    EXPECT_OK(ui().find("Hide").press());
    loop->runUntilIdle();
    EXPECT_EQ(disappeared, 1);
}

TEST_F(LifecycleTest, OnChangeSkipsTheFirstValueAndEqualValues) {
    struct Watcher {
        std::vector<std::string>* seen;
        Node body(Scope& s) const {
            auto text = s.state<std::string>("text", "a");
            auto* out = seen;
            // Same writes the value back unchanged, to show that setting a state is not in itself
            // a change.
            return VStack(TextField("Filter", text), Button("Same", [text] { text.set(*text); }))
                .onChange(*text, [out](const std::string& o, const std::string& n) {
                    out->push_back(o + "→" + n);
                });
        }
    };
    std::vector<std::string> seen;
    show(view(Watcher{&seen}));
    EXPECT_TRUE(seen.empty());
    EXPECT_OK(ui().find("Filter").type("bc"));
    EXPECT_OK(ui().find("Same").press());
    ui().flush();
    // Typing two characters after "a" reports two steps, so each character is seen as a change of
    // its own. The press of Same adds no third entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"a→ab", "ab→abc"}));
}

// The parameters are taken by value so that the coroutine owns them while it sleeps; the row that
// started it may be gone by then.
Async<void> watchRow(std::string name, std::shared_ptr<std::vector<std::string>> log) {
    // sleep answers false when the task is cancelled and still returns control here, which is how
    // the cancelled row gets to write its entry.
    bool slept = co_await sleep(seconds(60));
    log->push_back(name + (slept ? " finished" : " cancelled"));
}

TEST_F(LifecycleTest, ViewBoundTaskIsCancelledWhenItsRowDisappears) {
    auto log = std::make_shared<std::vector<std::string>>();
    struct List {
        std::shared_ptr<std::vector<std::string>> log;
        Node body(Scope& s) const {
            auto rows = s.state<std::vector<std::string>>("rows", {"a", "b", "c"});
            auto l = log;
            return VStack(ForEach(
                              *rows, [](const std::string& r) { return r; },
                              [l](const std::string& r) { return Text(r).task(watchRow, r, l); }),
                          Button("Drop b", [rows] {
                              rows.update([](auto& v) { std::erase(v, std::string("b")); });
                          }));
        }
    };
    show(view(List{log}));
    // The tasks need the loop to run before they start. One second is enough for that and far from
    // the 60 they sleep.
    loop->runFor(seconds(1));
    EXPECT_EQ(host->runningTaskCount(), 3u);
    EXPECT_OK(ui().find("Drop b").press());
    loop->runFor(seconds(1));
    // Two seconds in, the dropped row has been cancelled, and its neighbours' tasks were neither
    // cancelled nor started again by the render.
    EXPECT_EQ(*log, (std::vector<std::string>{"b cancelled"}));
    EXPECT_EQ(host->runningTaskCount(), 2u);
    loop->runFor(seconds(60));
    // "a" and "c" come due together and the order in which they finish is not part of this test,
    // so the log is sorted before comparing.
    std::sort(log->begin(), log->end());
    EXPECT_EQ(*log, (std::vector<std::string>{"a finished", "b cancelled", "c finished"}));
}

TEST_F(LifecycleTest, ButtonRemovingItsOwnRowKeepsTheOtherRowsState) {
    struct Row {
        std::string name;
        std::function<void()> remove;
        Node body(Scope& s) const {
            auto taps = s.state("taps", 0);
            return HStack(Text(name + " " + std::to_string(*taps)),
                          Button("Tap " + name, [taps] { taps.set(*taps + 1); }),
                          Button("Remove " + name, remove));
        }
    };
    struct List {
        Node body(Scope& s) const {
            auto rows = s.state<std::vector<std::string>>("rows", {"a", "b", "c"});
            return VStack(ForEach(
                *rows, [](const std::string& r) { return r; },
                [rows](const std::string& r) {
                    // The action captures r by value. A reference into the list could dangle or
                    // change during the erase, because the action alters the very vector that the
                    // row's name came from.
                    return view(
                        Row{r, [rows, r] { rows.update([&](auto& v) { std::erase(v, r); }); }});
                }));
        }
    };
    show(view(List{}));
    EXPECT_OK(ui().find("Tap c").press());
    EXPECT_OK(ui().find("Tap c").press());
    EXPECT_OK(ui().find("Remove b").press());  // the closure removes the row that holds it
    // "c" has moved from third place to second and still shows its two taps: state follows the key
    // given to ForEach and not the position.
    EXPECT_EQ(ui().texts(),
              (std::vector<std::string>{"a 0", "Tap a", "Remove a", "c 2", "Tap c", "Remove c"}));
    EXPECT_OK(ui().find("Remove a").press());
    EXPECT_EQ(ui().texts(), (std::vector<std::string>{"c 2", "Tap c", "Remove c"}));
}

TEST_F(LifecycleTest, RenderingIsCoalescedAndNeverRunsInsideAnAction) {
    int bodies = 0;
    // Starts as true, so finding false later proves both that the action ran and that the render
    // it asked for was refused.
    bool renderedInside = true;
    show(Component("Page", [&](Scope& s) {
        ++bodies;
        auto n = s.state("n", 0);
        return Button("Three", [&, n] {
            n.set(1);
            n.set(2);
            n.set(3);
            // Asks for a render in the middle of the action, with three changes waiting. The host
            // must decline and leave the work to the loop.
            renderedInside = host->renderIfNeeded();
        });
    }));
    EXPECT_EQ(bodies, 1);
    EXPECT_OK(ui().find("Three").press());
    EXPECT_FALSE(renderedInside);
    // The press alone leaves the host dirty. Running the loop then builds the body once for all
    // three writes, which brings the count to 2.
    EXPECT_TRUE(host->isDirty());
    loop->runUntilIdle();
    EXPECT_EQ(bodies, 2);
    EXPECT_FALSE(host->isDirty());
}

TEST_F(LifecycleTest, BindingToARecordFieldAssignsTheWholeRecordOncePerSet) {
    struct Settings {
        bool showVisible = false;
        bool showAlwaysHidden = true;
        int count = 0;
    };
    struct Manager : ObservableObject {
        Published<Settings> settings{this, Settings{}};
    };
    Manager manager;
    std::vector<Settings> published;
    // The subscription is held in a local for the whole test so that publications keep arriving.
    // It does not deliver the current value on subscribing: a single toggle leaves one entry.
    auto sub = manager.settings.subscribe([&](const Settings& s) { published.push_back(s); });
    int bodies = 0;
    show(Component("Section", [&](Scope& s) {
        ++bodies;
        // Without observing the manager, the body would have no reason to be built again when the
        // settings change, since no state of its own does.
        s.observe(manager);
        // A binding to one member: writing through it takes the whole record, changes that member
        // and assigns the record back, which is why subscribers receive a complete Settings.
        auto binding = bind(manager.settings).field(&Settings::showVisible);
        return Toggle("Show Visible row", binding);
    }));
    EXPECT_OK(ui().find("Show Visible row").toggle());
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].showVisible);
    EXPECT_TRUE(published[0].showAlwaysHidden);  // the rest of the record is written unchanged
    loop->runUntilIdle();
    EXPECT_EQ(bodies, 2);  // the observed change rendered once
    EXPECT_TRUE(ui().find("Show Visible row").isOn());

    // A write of an unchanged value still publishes once.
    bind(manager.settings).field(&Settings::count).set(0);
    EXPECT_EQ(published.size(), 2u);
}

TEST_F(LifecycleTest, NotificationReceiversLiveWithTheirView) {
    struct Listener {
        Node body(Scope& s) const {
            auto text = s.state<std::string>("text", "");
            // The receiver is registered from within the body, so it belongs to this view's
            // identity and goes when the view does.
            s.onReceive("MenuBarSearchView.setSearchText",
                        [text](const Notification& n) { text.set(n.userInfo->value("text", "")); });
            return Text("search: " + *text);
        }
    };
    struct Page {
        Node body(Scope& s) const {
            auto shown = s.state("shown", true);
            return VStack(when(*shown, view(Listener{})),
                          Button("Close", [shown] { shown.set(false); }));
        }
    };
    show(view(Page{}));
    auto& center = NotificationCenter::defaultCenter();
    center.post("MenuBarSearchView.setSearchText", nullptr, {{"text", "wifi"}});
    EXPECT_TRUE(ui().find("search: wifi"));
    EXPECT_OK(ui().find("Close").press());
    ui().flush();
    center.post("MenuBarSearchView.setSearchText", nullptr, {{"text", "gone"}});  // nobody listens
    // A receiver still alive would have set its state and marked the host dirty, so a clean host
    // shows that the post reached nobody.
    EXPECT_FALSE(host->isDirty());
}

TEST_F(LifecycleTest, ExplicitIdentityResetsStateAndRecordsTransitions) {
    struct PageBody {
        int index;
        Node body(Scope& s) const {
            auto visits = s.state("visits", 0);
            return Button("Page " + std::to_string(index) + " visits " + std::to_string(*visits),
                          [visits] { visits.set(*visits + 1); });
        }
    };
    struct Pager {
        Node body(Scope& s) const {
            auto page = s.state("page", 0);
            auto forward = s.state("forward", true);
            // The direction is written first and outside the animation, then the page inside it.
            // Both land in the same render, so the edges chosen below suit the move being made.
            auto move = [page, forward](int delta) {
                forward.set(delta > 0);
                withAnimation(Animation::easeInOut(0.3), [&] { page.set(*page + delta); });
            };
            // Going forward, the new page comes in from the trailing edge and the old one leaves
            // by the leading edge; going back swaps the two.
            Edge in = *forward ? Edge::trailing : Edge::leading;
            Edge out = *forward ? Edge::leading : Edge::trailing;
            return VStack(view(PageBody{*page})
                              .id(std::to_string(*page))
                              .transition(Transition::asymmetric(
                                  Transition::move(in).combined(Transition::opacity()),
                                  Transition::move(out).combined(Transition::opacity()))),
                          Button("Next", [move] { move(1); }),
                          Button("Back", [move] { move(-1); }));
        }
    };
    show(view(Pager{}));
    EXPECT_OK(ui().find("Page 0 visits 0").press());
    EXPECT_TRUE(ui().find("Page 0 visits 1"));
    // Drops what showing the pager recorded, so that the list below holds just the change of page.
    host->clearTransitions();
    EXPECT_OK(ui().find("Next").press());
    ui().flush();
    // A new id makes the change a removal followed by an insertion, in that order, and not an
    // update of one view.
    ASSERT_EQ(host->transitions().size(), 2u);
    EXPECT_FALSE(host->transitions()[0].inserted);
    EXPECT_EQ(host->transitions()[0].transition.describe(), "move(leading)+opacity");
    EXPECT_TRUE(host->transitions()[1].inserted);
    EXPECT_EQ(host->transitions()[1].transition.describe(), "move(trailing)+opacity");
    EXPECT_EQ(host->transitions()[1].animation, Animation::easeInOut(0.3));
    host->clearTransitions();
    EXPECT_OK(ui().find("Back").press());
    EXPECT_TRUE(ui().find("Page 0 visits 0"));  // a page that comes back starts afresh
    // Page 1 was built while moving forward, with leading as its way out. On going back it must
    // leave by the trailing edge, so the direction of the current move decides and not the one it
    // arrived with.
    EXPECT_EQ(host->transitions()[0].transition.describe(), "move(trailing)+opacity");
    EXPECT_EQ(host->transitions()[1].transition.describe(), "move(leading)+opacity");
}

TEST_F(LifecycleTest, SheetBoundToAnItemIsANewSheetPerItem) {
    // Keeps a count of its own, so that state carried from one item's sheet to the next would show
    // in the text.
    struct Sheet {
        std::string name;
        Node body(Scope& s) const {
            auto edits = s.state("edits", 0);
            return VStack(Text(name + " " + std::to_string(*edits)),
                          Button("Edit", [edits] { edits.set(*edits + 1); }),
                          Button("Done", s.dismiss()).keyboardShortcut(Shortcut::cancelAction()));
        }
    };
    struct Host2 {
        Node body(Scope& s) const {
            // An empty optional means that no sheet is shown; setting a name opens the sheet for
            // it, with the name itself as identity.
            auto item = s.state<std::optional<std::string>>("item", std::nullopt);
            return VStack(Button("Edit A", [item] { item.set("A"); }),
                          Button("Edit B", [item] { item.set("B"); }))
                .sheetItem(
                    item, [](const std::string& v) { return v; },
                    [](const std::string& v) { return view(Sheet{v}); });
        }
    };
    show(view(Host2{}));
    EXPECT_OK(ui().find("Edit A").press());
    EXPECT_OK(ui().find("Edit").press());
    EXPECT_TRUE(ui().find("A 1"));
    EXPECT_TRUE(ui().key(KeyEquivalent::escape()));  // the sheet's cancel action
    EXPECT_FALSE(ui().find("A 1"));
    EXPECT_OK(ui().find("Edit B").press());
    // A's sheet had reached 1. Starting at 0 shows that B's sheet took over none of its state.
    EXPECT_TRUE(ui().find("B 0"));
}

Async<void> quickRow(std::shared_ptr<int> finished) {
    // The result of the sleep is ignored, so the counter goes up however the sleep ends.
    co_await sleep(seconds(1));
    ++*finished;
}

TEST_F(LifecycleTest, RunningTasksDoNotCountTheOnesThatEnded) {
    auto finished = std::make_shared<int>(0);
    show(VStack(
        Text("a").task(quickRow, finished),
        Text("b").task(watchRow, std::string("b"), std::make_shared<std::vector<std::string>>())));
    loop->runFor(seconds(0.5));
    // Half a second in, both tasks are asleep. At 1.5 seconds the quick one has ended and the
    // other, sleeping 60, is the one still counted.
    EXPECT_EQ(host->runningTaskCount(), 2u);
    loop->runFor(seconds(1));
    EXPECT_EQ(*finished, 1);
    EXPECT_EQ(host->runningTaskCount(), 1u);
}

TEST_F(LifecycleTest, TimelinesRebuildAtTheirEntriesOnlyWhileShown) {
    struct Case {
        const char* name;
        TimelineSchedule schedule;
        double runFor;
        std::vector<double> dates;  // of the entries built, in seconds after the start
    };
    std::vector<double> twelve;
    // Thirteen dates, from 0 to 1 inclusive: the build on appearing and twelve ticks. The case
    // runs for 1.01 seconds so that the tick at exactly 1 falls inside.
    for (int i = 0; i <= 12; ++i)
        twelve.push_back(i / 12.0);
    const std::vector<Case> cases = {
        {"the animated background: twelve times a second",
         TimelineSchedule::animation(seconds(1.0 / 12)), 1.01, twelve},
        {"a paused animation stays put",
         TimelineSchedule::animation(seconds(1.0 / 12), true),
         1,
         {0}},
        // Starting a quarter of a second after the view appears: its first entry until then.
        {"a periodic schedule from a start to come",
         TimelineSchedule::periodic(Date{}, seconds(0.5)),
         1.3,
         {0.25, 0.25, 0.75, 1.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> dates;
        int pages = 0;
        Date start = loop->wallNow();
        TimelineSchedule schedule = c.schedule;
        // The schedule in the table has a filler date, as the start is not known until the loop's
        // clock is read. It is set to 0.25 after the start, giving entries at 0.25, 0.75 and 1.25;
        // the first is also the date shown on appearing, so 0.25 is expected twice.
        if (schedule.kind == TimelineSchedule::Kind::periodic)
            schedule.start = start + seconds(0.25);
        show(Component("Page", [&](Scope&) {
            ++pages;
            return TimelineView(schedule, [&](const TimelineContext& t) {
                dates.push_back(t.date.timeIntervalSince(start));
                return Text("now");
            });
        }));
        loop->runFor(seconds(c.runFor));
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(dates.size(), c.dates.size());
        for (std::size_t i = 0; i < dates.size(); ++i)
            EXPECT_NEAR(dates[i], c.dates[i], 1e-6);
        EXPECT_EQ(pages, 1);  // only the timeline's own content is built again
        host->teardown();
    }

    // Nothing ticks while the window is hidden, or once the timeline is gone.
    int built = 0;
    show(Component("Page", [&](Scope& s) {
        auto shown = s.state("shown", true);
        return VStack(when(*shown, TimelineView(TimelineSchedule::animation(seconds(0.25)),
                                                [&](const TimelineContext&) {
                                                    ++built;
                                                    return Text("now");
                                                })),
                      Button("Remove", [shown] { shown.set(false); }));
    }));
    host->setVisible(false);
    // Forgets the builds made on showing and hiding, so that what is counted next comes from the
    // second that follows.
    built = 0;
    loop->runFor(seconds(1));
    EXPECT_EQ(built, 0);
    host->setVisible(true);
    loop->runFor(seconds(1));
    // The entries after the build on showing come at 0.25, 0.5, 0.75 and 1 second.
    EXPECT_EQ(built, 5);  // once on showing, then four entries
    EXPECT_OK(ui().find("Remove").press());
    ui().flush();
    built = 0;
    loop->runFor(seconds(1));
    EXPECT_EQ(built, 0);
}

TEST_F(LifecycleTest, StateStoredInUserDefaultsFollowsItsKeyWhoeverWritesIt) {
    TemporaryProcessContext context;
    // Puts an empty store in place for this test and keeps the earlier one, which is installed
    // again at the end.
    auto previous = Preferences::install(std::make_shared<Preferences>());
    int bodies = 0;
    show(Component("Browse", [&](Scope& s) {
        ++bodies;
        auto mode = s.appStorage<std::string>("MenuBarSearchView.mode", "iconPanel");
        auto hint = s.appStorage<int>("MenuBarSearchView.crowdedVisibleHintVersion", 0);
        return VStack(Text("mode " + *mode), Text("hint " + std::to_string(*hint)),
                      Picker<std::string>("Mode", mode,
                                          {{"iconPanel", "Icon Panel"}, {"secondMenuBar", "Bar"}}),
                      Button("Seen", [hint] { hint.set(*hint + 1); }));
    }));
    auto defaults = UserDefaults::standard();
    EXPECT_TRUE(ui().find("mode iconPanel"));  // nothing stored: the fallback
    EXPECT_OK(ui().find(by::kind(NodeKind::picker)).pick("Bar"));
    EXPECT_TRUE(ui().find("mode secondMenuBar"));
    // The stored value is the picker's tag, "secondMenuBar", and not the title "Bar" it was picked
    // by.
    EXPECT_EQ(defaults.string("MenuBarSearchView.mode"), "secondMenuBar");
    EXPECT_OK(ui().find("Seen").press());
    EXPECT_TRUE(ui().find("hint 1"));
    EXPECT_EQ(defaults.integer("MenuBarSearchView.crowdedVisibleHintVersion"), 1);

    ASSERT_TRUE(defaults.set("MenuBarSearchView.mode", PropertyList("iconPanel")));  // elsewhere
    EXPECT_TRUE(ui().find("mode iconPanel"));
    ASSERT_TRUE(defaults.set("MenuBarSearchView.mode", PropertyList(std::int64_t{3})));
    EXPECT_TRUE(ui().find("mode iconPanel"));  // a value of another type reads as none
    int before = bodies;
    ASSERT_TRUE(defaults.set("SomethingElse", PropertyList(true)));
    // Uses the same key in another domain, so a view that matched changes by key name alone would
    // be built again and fail the count.
    auto suite = UserDefaults::suite("com.example.other");
    ASSERT_TRUE(suite);
    ASSERT_TRUE(suite->set("MenuBarSearchView.mode", PropertyList("secondMenuBar")));
    ui().flush();
    EXPECT_EQ(bodies, before);  // other keys and other domains leave the view alone
    // The view goes before the earlier preferences come back, so it does not see the stores being
    // exchanged.
    host->teardown();
    Preferences::install(previous);
}

}  // namespace
}  // namespace tovelin::platform::ui::test
