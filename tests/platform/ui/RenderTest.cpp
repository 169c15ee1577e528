// What a render evaluates again: the components that changed, and below them those whose value,
// environment or state changed; menu contents only while they are open.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ViewTestSupport.h"

namespace tovelin::platform::ui::test {
namespace {

using Counts = std::map<std::string, int>;

// One instance is shared by pointer, so setting unread leaves every view value equal, and the
// badge can learn of the change only through observe.
struct Model : ObservableObject {
    Published<int> unread{this, 0};
};

/// A badge that reads the model it observes.
struct Badge {
    Model* model;
    Counts* counts;
    // The recorder is left out, as it says nothing about what the badge shows. The model pointer
    // stays the same for the whole test, so evaluating row 0 again yields an equal badge, and only
    // the observed model or the environment can make it run.
    bool operator==(const Badge& o) const { return model == o.model; }
    Node body(Scope& s) const {
        ++(*counts)["badge"];
        s.observe(*model);
        return Text("unread " + std::to_string(model->unread.get()));
    }
};

/// A row with state of its own; rows with equal names are the same row.
struct Row {
    std::string name;
    Model* model;
    Counts* counts;
    // The two pointers are ignored because List hands the same ones to each row; a row therefore
    // differs only by name, as when "row 3" becomes "row 3b".
    bool operator==(const Row& o) const { return name == o.name; }
    Node body(Scope& s) const {
        // Counted under the current name, so a renamed row shows up as a new key and not as one
        // more run of the old one.
        ++(*counts)[name];
        // The handle is captured by value in the button, since the press comes after body has
        // returned.
        auto taps = s.state("taps", 0);
        return HStack(Text(name + " " + std::to_string(*taps)),
                      Button("Tap " + name, [taps] { taps.set(*taps + 1); }),
                      when(name == "row 0", [&] {
                          // Only row 0 holds the badge, which keeps it at one evaluation in the
                          // counts however many rows there are.
                          return view(Badge{model, counts});
                      }));
    }
};

struct List {
    Model* model;
    Counts* counts;
    Node body(Scope& s) const {
        ++(*counts)["list"];
        // The list lives in state, so a press can change one entry in place. Each name also serves
        // as its ForEach key, so Rename swaps key "row 3" for "row 3b" and leaves the other 19
        // keys as they were.
        auto names = s.stateWith<std::vector<std::string>>("names", [] {
            std::vector<std::string> out;
            for (int i = 0; i < 20; ++i)
                out.push_back("row " + std::to_string(i));
            return out;
        });
        auto flag = s.state("flag", false);
        // Feeds colorScheme on the whole stack, so setting it changes the environment of
        // everything below while every row value stays equal.
        auto dark = s.state("dark", false);
        // Local copies let the row builder and the footer capture plain pointers; naming the
        // members there would capture this and tie the closures to the life of this List value.
        Model* m = model;
        Counts* c = counts;
        return VStack(ForEach(
                          *names, [](const std::string& n) { return n; },
                          [m, c](const std::string& n) {
                              return view(Row{n, m, c});
                          }),
                      Component("Footer",
                                [c](Scope&) {
                                    // A closure gives the renderer nothing to compare, so the
                                    // footer runs each time the list does, even though its text is
                                    // constant.
                                    ++(*c)["footer"];
                                    return Text("footer");
                                }),
                      Text(*flag ? "flag on" : "flag off"),
                      Button("Flag", [flag] { flag.set(!*flag); }),
                      Button("Rename", [names] { names.update([](auto& v) { v[3] = "row 3b"; }); }),
                      Button("Dark", [dark] { dark.set(true); }))
            .colorScheme(*dark ? ColorScheme::dark : ColorScheme::light);
    }
};

class RenderTest : public ViewTest {};

TEST_F(RenderTest, OnlyWhatChangedIsEvaluatedAgain) {
    Model model;
    Counts counts;
    show(view(List{&model, &counts}));
    EXPECT_EQ(counts["list"], 1);
    EXPECT_EQ(counts["row 7"], 1);
    // Row 5 goes to 1 before the steps start. The flush gets its evaluation out of the way, so
    // that it isn't counted in the first step.
    EXPECT_OK(ui().find("Tap row 5").press());  // state of its own, kept below
    ui().flush();

    struct Step {
        const char* name;
        std::function<void()> change;
        Counts evaluated;  // what the render after it evaluated
    };
    // The steps run in order on one tree and build on each other: the flag stays on and row 3
    // stays renamed, and the texts checked at the end are the sum of them all.
    const std::vector<Step> steps = {
        {"the list's own state: the list, and the footer that has no ==",
         [&] { EXPECT_OK(ui().find("Flag").press()); },
         {{"list", 1}, {"footer", 1}}},
        {"a row's value: that row only",
         [&] { EXPECT_OK(ui().find("Rename").press()); },
         {{"list", 1}, {"footer", 1}, {"row 3b", 1}}},
        {"a row's own state: that row only",
         [&] { EXPECT_OK(ui().find("Tap row 9").press()); },
         {{"row 9", 1}}},
        {"an observed object: its observer only", [&] { model.unread.set(3); }, {{"badge", 1}}},
        {"the environment: everything below",
         [&] { EXPECT_OK(ui().find("Dark").press()); },
         {{"list", 1}, {"footer", 1}, {"row 0", 1}, {"row 19", 1}, {"badge", 1}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // counts only ever grows, so each step is measured as the difference from this copy.
        Counts before = counts;
        step.change();
        ui().flush();
        Counts evaluated;
        for (auto& [k, v] : counts) {
            // A key missing from the copy reads as 0, so "row 3b" gives 1 - 0 = 1 in the rename
            // step. "row 3" keeps its old count and drops out.
            if (v != before[k])
                evaluated[k] = v - before[k];
        }
        if (std::string(step.name).starts_with("the environment")) {
            EXPECT_EQ(evaluated.size(), 23u);  // the list, the footer, 20 rows and the badge
            // The step names only five of the 23 as samples. The size has to be checked before
            // this loop, as evaluated[k] would insert a missing key.
            for (auto& [k, v] : step.evaluated)
                EXPECT_EQ(evaluated[k], v) << k;
        } else {
            EXPECT_EQ(evaluated, step.evaluated);
        }
    }
    // What was kept kept its state and shows the latest values.
    EXPECT_TRUE(ui().find("row 5 1"));
    EXPECT_TRUE(ui().find("row 9 1"));
    EXPECT_TRUE(ui().find("row 3b 0"));
    EXPECT_TRUE(ui().find("unread 3"));
    // Pressed once from false, so it reads on; the later renders didn't reset it.
    EXPECT_TRUE(ui().find("flag on"));
}

TEST_F(RenderTest, MenuContentsAreBuiltOnlyWhileOpen) {
    // Both menus add to this one counter, so 0 means that neither builder has run.
    int built = 0;
    struct Tiles {
        int* built;
        Node body(Scope& s) const {
            auto n = s.state("n", 0);
            int* b = built;
            return VStack(Text("tile " + std::to_string(*n)).contextMenu([b] {
                ++*b;
                return std::vector<Node>{Button("Copy Icon ID", [] {}), Divider()};
            }),
                          Menu("More",
                               [b] {
                                   ++*b;
                                   return std::vector<Node>{Button("Hide", [] {})};
                               }),
                          Button("Again", [n] { n.set(*n + 1); }));
        }
    };
    show(view(Tiles{&built}));
    // Each press evaluates the body and makes new menu builders without calling them. Three
    // presses bring n to 3, hence the lookup of "tile 3" below.
    for (int i = 0; i < 3; ++i) {
        EXPECT_OK(ui().find("Again").press());
        ui().flush();
    }
    EXPECT_EQ(built, 0);
    // Reading the items is what opens the menu here, and it runs that builder once; the divider is
    // listed as a dash.
    auto items = ui().find("tile 3").contextMenuItems();
    ASSERT_OK(items);
    EXPECT_EQ(*items, (std::vector<std::string>{"Copy Icon ID", "—"}));
    EXPECT_EQ(built, 1);
    EXPECT_OK(ui().find("More").chooseFromMenu("Hide"));
    ui().flush();
    // Taken after the choice has settled, so the test doesn't fix how many builds choosing an item
    // costs, only that a later render adds none.
    int afterUse = built;
    EXPECT_OK(ui().find("Again").press());
    ui().flush();
    EXPECT_EQ(built, afterUse);  // closed menus are not built again
}

}  // namespace
}  // namespace tovelin::platform::ui::test
