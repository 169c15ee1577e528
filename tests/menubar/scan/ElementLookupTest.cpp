// Finding one icon's element among its owner's status items, on a desktop whose owners have
// look-alike items: the frame lookup, the move-target safety check and the element readers.
#include <gtest/gtest.h>

#include "browse/BoundedChildren.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/ax/Attributes.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/foundation/LogStore.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using ax::AXError;
using ax::Element;
using Extras = AccessibilityMenuExtraService;
using Safety = AccessibilityService::MoveResolutionSafety;

// The three owners cover the ways to tell items apart: Solo has one item, Named has two with
// identifiers, and Trio has three that only an index or a position can separate.
class ElementLookupTest : public ::testing::Test {
  protected:
    ElementLookupTest()
        : desktop(test::ScenarioBuilder()
                      .laptop()
                      .app("com.example.solo", "Solo")
                      .item("solo.status", 26)
                      .app("com.example.trio", "Trio")  // three items alike but for their place
                      .item(std::nullopt, 24)
                      .item(std::nullopt, 24)
                      .item(std::nullopt, 24)
                      .app("com.example.named", "Named")
                      .item("named.a", 24)
                      .item("named.b", 24)
                      .build(),
                  {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())),
          logs(std::make_shared<LogStore>()),
          previousLogs(LogStore::install(logs)) {}
    // Puts back the log store that was installed before, so later tests do not write into this
    // fixture's.
    ~ElementLookupTest() override { LogStore::install(previousLogs); }

    // Refers to the owner's extras menu bar by process id; tests use it both to read children and
    // to attach faults.
    Element extras(const std::string& bundle) {
        return Element(Element::Kind::extrasMenuBar, desktop.pid(bundle));
    }
    // Reads at most 128 children, far above the three that any owner here has, so the list is
    // complete unless a fault is set.
    std::vector<Element> children(const std::string& bundle) {
        return tovelin::boundedChildren(extras(bundle), 128).children;
    }
    // Needs an existing child with a readable frame: at() throws for a bad index, and the optional
    // is dereferenced unchecked. Tests that break a position call this first.
    Rect frameOf(const std::string& bundle, std::size_t child) {
        return *Extras::elementFrame(children(bundle).at(child));
    }
    std::vector<std::string> lines(const char* category) { return logs->messages(category); }
    // Compares whole lines, so the exact wording, including <private> in place of the bundle id,
    // is part of what is checked.
    bool logged(const char* category, const std::string& text) {
        for (const auto& line : lines(category))
            if (line == text)
                return true;
        return false;
    }

    // Members are built in this order: the log store exists before it is installed, and the
    // service comes last, when the desktop and the log store are both in place.
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    std::shared_ptr<LogStore> logs;
    std::shared_ptr<LogStore> previousLogs;
    // Held by value and new for each test, so nothing one test caches can answer another.
    AccessibilityService service;
};

TEST_F(ElementLookupTest, FrameLookupPicksTheNamedItem) {
    const std::string trio = "com.example.trio";
    ASSERT_EQ(children(trio).size(), 3u);
    const Rect t0 = frameOf(trio, 0), t1 = frameOf(trio, 1), t2 = frameOf(trio, 2);
    // Both centres lie left of the screen. The nearer one is still used and picks the closest
    // item, the leftmost; the farther one is refused.
    const double offLeft = -100, nearLeft = -60;
    // Child order is not assumed to run from left to right, so the leftmost frame is searched for.
    Rect leftmost = t0;
    for (const Rect& r : {t1, t2})
        if (r.minX() < leftmost.minX())
            leftmost = r;
    struct Case {
        const char* name;
        std::string bundle;
        std::optional<std::string> identifier;
        std::optional<std::int64_t> index;
        std::optional<double> center;
        std::optional<Rect> expected;
    };
    // A failed identifier makes the lookup strict: with several items it needs a usable centre,
    // and an index alone gives nothing. With no identifier, the index is enough. If a centre is
    // given too, the index stands when the centre is 18 points off its item but loses when the
    // centre is beside a sibling. An index outside 0 to 2 falls back to the first item.
    const Case rows[] = {
        {"identifier match", "com.example.named", "named.b", std::nullopt, std::nullopt,
         frameOf("com.example.named", 1)},
        {"single item after an identifier miss", "com.example.solo", "other", std::nullopt,
         std::nullopt, frameOf("com.example.solo", 0)},
        {"miss without a centre", trio, "other", 1, std::nullopt, std::nullopt},
        {"miss with a centre far off screen", trio, "other", 1, offLeft, std::nullopt},
        {"miss with a centre just off screen", trio, "other", std::nullopt, nearLeft, leftmost},
        {"index agrees with the centre", trio, std::nullopt, 1, t1.midX() + 18, t1},
        {"index too far from the centre", trio, std::nullopt, 1, t0.midX() + 1, t0},
        {"index alone", trio, std::nullopt, 2, std::nullopt, t2},
        {"index out of range", trio, std::nullopt, 5, std::nullopt, t0},
        {"negative index", trio, std::nullopt, -1, std::nullopt, t0},
        {"owner not running", "com.example.gone", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    // The log store collects lines over all rows, which is why the messages are looked for after
    // the loop.
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(service.getMenuBarIconFrame(row.bundle, row.identifier, row.index, row.center),
                  row.expected);
    }
    EXPECT_TRUE(logged("AccessibilityMenuExtraService",
                       "🔧 Single status item available for <private>; using it after identifier "
                       "miss"));
    EXPECT_TRUE(logged("AccessibilityMenuExtraService",
                       "🔧 getMenuBarIconFrame: App has 3 status items but no menuExtraId/"
                       "statusItemIndex/preferredCenterX — using first item (may be wrong)"));
    EXPECT_TRUE(logged("AccessibilityMenuExtraService",
                       "🔧 getMenuBarIconFrame: App not found for bundleID: <private>"));
}

TEST_F(ElementLookupTest, EqualDistancesFavourTheFirstChild) {
    const std::string trio = "com.example.trio";
    // Halfway between the middles of children 0 and 1, so their distances tie. A search that
    // replaced its best on an equal distance would return child 1.
    const double between = (frameOf(trio, 0).midX() + frameOf(trio, 1).midX()) / 2;
    EXPECT_EQ(service.getMenuBarIconFrame(trio, std::nullopt, std::nullopt, between),
              frameOf(trio, 0));
}

TEST_F(ElementLookupTest, PartialOrMissingChildListsAreRefused) {
    const std::string named = "com.example.named";
    ChildrenFault oversized;
    // Two children exist but 200 are announced, so the list is known to be incomplete. Both calls
    // refuse it even though "named.a" is among the children, since the rest cannot be ruled out.
    oversized.announcedCount = 200;
    world->setChildrenFault(extras(named), oversized);
    EXPECT_EQ(service.getMenuBarIconFrame(named, "named.a", std::nullopt, std::nullopt),
              std::nullopt);
    EXPECT_EQ(service.actionableMoveResolutionSafety(named, "named.a", std::nullopt, std::nullopt),
              (Safety{false, false}));
    EXPECT_TRUE(logged("AccessibilityMenuExtraService",
                       "🔧 getMenuBarIconFrame: refusing partial AXExtrasMenuBar child list for "
                       "<private>"));
    EXPECT_TRUE(logged("AccessibilityService",
                       "🔧 actionableMoveResolutionSafety: refusing partial AXExtrasMenuBar child "
                       "list for <private>"));

    // Here the bar itself cannot be read, a different case from a partial list: there is nothing
    // to search, and the error code goes into the log.
    world->setAttribute(Element::application(desktop.pid("com.example.solo")), "AXExtrasMenuBar",
                        AXError::noValue);
    EXPECT_EQ(
        service.getMenuBarIconFrame("com.example.solo", std::nullopt, std::nullopt, std::nullopt),
        std::nullopt);
    EXPECT_TRUE(
        logged("AccessibilityMenuExtraService",
               "🔧 getMenuBarIconFrame: App <private> has no AXExtrasMenuBar (Error: -25212)"));
}

// In these rows the first flag says whether a move may go ahead. The second is set when the item
// is certain, being the owner's sole item or an identifier match; an index leaves it false.
TEST_F(ElementLookupTest, MoveTargetSafety) {
    const std::string trio = "com.example.trio";
    const Rect t1 = frameOf(trio, 1), t2 = frameOf(trio, 2);
    struct Case {
        const char* name;
        std::string bundle;
        std::optional<std::string> identifier;
        std::optional<std::int64_t> index;
        std::optional<double> center;
        Safety expected;
    };
    // Stricter than the frame lookup. With index 1 and a centre 4 points from child 1, both hints
    // name the same item and the move may go on. With the centre on child 2 they disagree, and the
    // move is refused instead of following the centre, since it could shift the wrong icon.
    const Case rows[] = {
        {"one item, whatever was asked",
         "com.example.solo",
         "nothing",
         7,
         std::nullopt,
         {true, true}},
        {"identifier match",
         "com.example.named",
         "named.a",
         std::nullopt,
         std::nullopt,
         {true, true}},
        {"miss, index and centre agree", trio, "other", 1, t1.midX() + 4, {true, false}},
        {"miss, centre nearer a sibling", trio, "other", 1, t2.midX(), {false, false}},
        {"no identifier, index in range", trio, std::nullopt, 2, std::nullopt, {true, false}},
        {"no identifier, index out of range", trio, std::nullopt, 3, std::nullopt, {false, false}},
        {"centre 65 beyond the screens", trio, "other", 1, -65.0, {false, false}},
        {"owner not running", "com.example.gone", std::nullopt, 0, 10.0, {false, false}},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(service.actionableMoveResolutionSafety(row.bundle, row.identifier, row.index,
                                                         row.center),
                  row.expected);
    }
    EXPECT_TRUE(logged("AccessibilityService",
                       "🔧 actionableMoveResolutionSafety: refusing ambiguous move for <private> "
                       "because hinted index 1 resolved to sibling 2"));
    EXPECT_TRUE(logged("AccessibilityService",
                       "🔧 actionableMoveResolutionSafety: refusing ambiguous move for <private> "
                       "because preferredCenterX is off-screen"));
    EXPECT_TRUE(logged("AccessibilityService",
                       "🔧 actionableMoveResolutionSafety: refusing ambiguous move for multi-item "
                       "bundle <private> without both statusItemIndex and preferredCenterX"));
}

TEST_F(ElementLookupTest, SafetyRefusesWhenAnEarlierFrameIsUnreadable) {
    // Without child 0's frame, candidate positions and child positions differ.
    const std::string trio = "com.example.trio";
    const Rect t1 = frameOf(trio, 1), t2 = frameOf(trio, 2);
    // Child 0 drops out, leaving children 1 and 2 as candidates 0 and 1. A centre on child 2 is
    // then nearest to candidate 1, which looks equal to the hinted index 1 unless it is translated
    // back to child position 2.
    world->setAttribute(children(trio)[0], "AXPosition", AXError::cannotComplete);
    // Index 1 now names the second readable candidate, which is child 2.
    EXPECT_EQ(service.actionableMoveResolutionSafety(trio, "other", 1, t2.midX()),
              (Safety{false, false}));
    EXPECT_TRUE(logged("AccessibilityService",
                       "🔧 actionableMoveResolutionSafety: refusing ambiguous move for <private> "
                       "because hinted index 1 resolved to sibling 2"));
    // The nearest candidate keeps its child position.
    EXPECT_EQ(service.actionableMoveResolutionSafety(trio, "other", 1, t1.midX()),
              (Safety{true, false}));
    // A centre 64 points beyond the screen's edge still counts as on screen.
    EXPECT_NE(service.actionableMoveResolutionSafety(trio, "other", 1, -64.0),
              (Safety{true, true}));
    // The log store is new for this test, so the absence of this line shows that -64 was not
    // turned down as off-screen; -65 is, in the move-target table.
    EXPECT_FALSE(logged("AccessibilityService",
                        "🔧 actionableMoveResolutionSafety: refusing ambiguous move for <private> "
                        "because preferredCenterX is off-screen"));
}

TEST_F(ElementLookupTest, ElementReaders) {
    // Keeps its own Element, because the vector returned by children is gone after this statement.
    // Attributes changed below are read again through the same element.
    Element item = children("com.example.named")[0];
    auto metadata = Extras::statusItemMetadata(item);
    EXPECT_EQ(metadata.rawIdentifier, "named.a");
    EXPECT_EQ(metadata.rawLabel, "named.a");
    EXPECT_EQ(metadata.rawSubrole, "AXMenuExtra");
    EXPECT_EQ(metadata.width, 24);

    world->setAttribute(item, "AXTitle", AXError::noValue);
    // A number is no usable description. With the title gone as well, the label comes from the
    // identifier "named.a", cut to its last part.
    world->setAttribute(item, "AXDescription", ax::Value(3));
    EXPECT_EQ(Extras::statusItemMetadata(item).rawLabel, "a");  // the identifier's last part
    // With title, description and identifier all unusable, a fixed word is left.
    world->setAttribute(item, "AXIdentifier", AXError::noValue);
    EXPECT_EQ(Extras::statusItemMetadata(item).rawLabel, "Unknown");
    // Styled text is accepted as a title, and its outer spaces are kept in both labels.
    world->setAttribute(item, "AXTitle", ax::Value(ax::AttributedString{" Styled "}));
    EXPECT_EQ(Extras::statusItemMetadata(item).rawLabel, " Styled ");
    EXPECT_EQ(Extras::statusItemMetadata(item).displayLabel, " Styled ");
    // An item drawn as a picture: its title is empty and its description says what it is, which
    // names it to a person; the label its identity is made from stays the title.
    world->setAttribute(item, "AXTitle", ax::Value(std::string(" ")));
    world->setAttribute(item, "AXDescription", ax::Value(std::string("Input Sources")));
    EXPECT_EQ(Extras::statusItemMetadata(item).rawLabel, " ");
    EXPECT_EQ(Extras::statusItemMetadata(item).displayLabel, "Input Sources");

    // Read before the size and position are altered, to serve as the origin expected below.
    const Rect frame = *Extras::elementFrame(item);
    // A size of zero is raised to 1 by 1, so the frame never comes out empty, while an unreadable
    // size is replaced by 22 by 22. The origin is kept in both cases.
    world->setAttribute(item, "AXSize", ax::Value(Size{0, 0}));
    EXPECT_EQ(Extras::elementFrame(item), (Rect{frame.origin, {1, 1}}));
    world->setAttribute(item, "AXSize", AXError::attributeUnsupported);
    EXPECT_EQ(Extras::elementFrame(item), (Rect{frame.origin, {22, 22}}));
    world->setAttribute(item, "AXPosition", ax::Value(Size{3, 3}));
    EXPECT_EQ(Extras::elementFrame(item), std::nullopt);
}

// A reaction is found by comparing two snapshots, so the first must be taken before the press.
TEST_F(ElementLookupTest, ReactionSignals) {
    Element item = children("com.example.solo")[0];
    Element app = Element::application(desktop.pid("com.example.solo"));
    auto before = Extras::captureReactionSignals(item, app, true);
    // These are known values, not unset ones, which matters because a menu that opens is reported
    // only against a known earlier state.
    EXPECT_EQ(before.shownMenu, false);
    EXPECT_EQ(before.windowCount, 0);
    EXPECT_EQ(before.expanded, false);
    ASSERT_EQ(item.performAction(ax::action::press), AXError::success);
    auto after = Extras::captureReactionSignals(item, app, true);
    EXPECT_EQ(after.shownMenu, true);
    EXPECT_EQ(Extras::observedReaction(before, after), "shownMenu");

    // Every field of the default signals is unset. Going from unknown to a shown menu proves no
    // change, since the menu may have been open already.
    MenuExtraReactionSignals unknown, opened;
    opened.shownMenu = true;
    EXPECT_EQ(Extras::observedReaction(unknown, opened), std::nullopt);
    MenuExtraReactionSignals one, two;
    one.windowCount = 1;
    two.windowCount = 2;
    EXPECT_EQ(Extras::observedReaction(one, two), "windowCount 1->2");
    // An item that was selected before and still is has not reacted.
    MenuExtraReactionSignals wasSelected, selected;
    wasSelected.selected = true;
    selected.selected = true;
    EXPECT_EQ(Extras::observedReaction(wasSelected, selected), std::nullopt);
    // Selection is treated differently from a shown menu: being selected now counts even when the
    // earlier state is unknown.
    EXPECT_EQ(Extras::observedReaction({}, selected), "selected");
}

}  // namespace
}  // namespace tovelin
