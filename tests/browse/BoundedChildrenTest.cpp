/*
 * Checks how many children boundedChildren returns under a limit, when it marks the list as
 * truncated, and how many messages it costs the owner. The fixture builds parents in the simulated
 * accessibility world, and some tests attach a fault to a parent before reading it. Building and
 * reading go through the same world, whose message count per owner is compared as a difference
 * around the calls under test.
 */
#include <gtest/gtest.h>

#include "browse/BoundedChildren.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using ax::AXError;
using ax::Element;

class BoundedChildrenTest : public ::testing::Test {
  protected:
    BoundedChildrenTest()
        : desktop(test::ScenarioBuilder().laptop().app("com.example.owner").build(),
                  {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())),
          owner(desktop.pid("com.example.owner")) {}

    /// An element of the owner with `n` node children.
    Element parentWith(std::size_t n) {
        Element parent = world->addNode(owner, {});
        std::vector<Element> kids;
        for (std::size_t i = 0; i < n; ++i)
            kids.push_back(world->addNode(owner, {}));
        world->setChildren(parent, kids);
        return parent;
    }
    std::uint64_t messages() { return world->messageCount(owner); }

    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    Pid owner;
};

TEST_F(BoundedChildrenTest, LimitsAndCompleteness) {
    struct Case {
        std::size_t children;
        std::ptrdiff_t limit;
        std::size_t returned;
        bool truncated;
    };
    // Going over the limit cuts and flags the list (200 against 128), but exactly reaching it does
    // not: 16 children with a limit of 16 are complete.
    const Case rows[] = {
        {200, 128, 128, true}, {3, 16, 3, false}, {0, 16, 0, false}, {16, 16, 16, false}};
    for (const Case& row : rows) {
        SCOPED_TRACE(row.children);
        auto result = boundedChildren(parentWith(row.children), row.limit);
        EXPECT_EQ(result.children.size(), row.returned);
        EXPECT_EQ(result.truncated, row.truncated);
    }
}

TEST_F(BoundedChildrenTest, FaultsMakeTheListIncomplete) {
    // All three children arrive, yet with no count to compare against the list cannot be called
    // complete.
    Element unknownCount = parentWith(3);
    ChildrenFault countFails;
    countFails.countError = AXError::cannotComplete;
    world->setChildrenFault(unknownCount, countFails);
    auto unknown = boundedChildren(unknownCount, 16);
    EXPECT_EQ(unknown.children.size(), 3u);  // the ranged read still answered
    EXPECT_TRUE(unknown.truncated);

    Element shortChanged = parentWith(4);
    ChildrenFault announces;
    // Four children are readable against five announced, so the list is flagged although 4 is well
    // under the limit of 16.
    announces.announcedCount = 5;
    world->setChildrenFault(shortChanged, announces);
    auto shortList = boundedChildren(shortChanged, 16);
    EXPECT_EQ(shortList.children.size(), 4u);
    EXPECT_TRUE(shortList.truncated);

    Element unreadable = parentWith(4);
    ChildrenFault readFails;
    readFails.readError = AXError::failure;
    world->setChildrenFault(unreadable, readFails);
    auto failed = boundedChildren(unreadable, 16);
    EXPECT_TRUE(failed.children.empty());
    // The flag tells a failed read from a parent that really has no children, which the table
    // above expects as empty and not truncated.
    EXPECT_TRUE(failed.truncated);

    // A list that holds something other than elements gives nothing.
    Element odd = parentWith(0);
    world->setAttribute(odd, "AXChildren", ax::Value(ax::Value::Array{ax::Value("text")}));
    EXPECT_TRUE(copyChildren(odd, 4).empty());
}

TEST_F(BoundedChildrenTest, AtMostTwoMessagesAndNoneForAZeroLimit) {
    Element parent = parentWith(3);
    // Taken after the parent is built, so that only the reads below are measured.
    const auto before = messages();
    auto none = boundedChildren(parent, 0);
    EXPECT_TRUE(none.children.empty());
    // Nothing was asked of the owner, so the empty result must not pass for a complete one.
    EXPECT_TRUE(none.truncated);
    EXPECT_EQ(messages(), before);
    boundedChildren(parent, 16);
    EXPECT_EQ(messages(), before + 2);
    EXPECT_TRUE(copyChildren(parent, 0).empty());
    EXPECT_EQ(messages(), before + 2);
}

}  // namespace
}  // namespace tovelin
