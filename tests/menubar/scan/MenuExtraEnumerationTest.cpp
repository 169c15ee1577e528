// Enumerating a host's menu extras with the bounded traversal: roots, limits, identities, names.
#include <gtest/gtest.h>

#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/foundation/LogStore.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;
using ax::AXError;
using ax::Element;
using ax::Value;
using Extras = AccessibilityMenuExtraService;

// Builds small accessibility trees by hand and checks which menu extras the bounded traversal
// reports for a system host and for a top-bar application. Each test makes items, nests them in
// groups, installs the outer group as the host's bar and then enumerates by pid, bundle identifier
// and flag. The fixture shares one desktop and one log store, so tests can also see why a
// traversal gave nothing. A tree must be installed before enumerating, and a later install on the
// same host replaces the root.
class MenuExtraEnumerationTest : public ::testing::Test {
  protected:
    // The log store goes in last, after the desktop exists, so lines logged while the desktop is
    // built go to the former store.
    MenuExtraEnumerationTest()
        : desktop(test::ScenarioBuilder().laptop().app("com.vendor.bar", "Bar").build(),
                  {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())),
          controlCenter(desktop.pid("com.apple.controlcenter")),
          vendor(desktop.pid("com.vendor.bar")),
          logs(std::make_shared<LogStore>()),
          previousLogs(LogStore::install(logs)) {}
    // Puts the former store back, so later tests do not log into this fixture's store.
    ~MenuExtraEnumerationTest() override { LogStore::install(previousLogs); }

    // An argument left as nullopt leaves its attribute unset instead of empty, which is how tests
    // describe items lacking an identifier, title or subrole. Items sit at y 0 with height 24;
    // only x and width vary. The node is unreachable from the host until a group lists it and that
    // group is installed.
    Element menuItem(Pid owner, std::optional<std::string> identifier,
                     std::optional<std::string> title, double x, double width,
                     std::optional<std::string> subrole = std::nullopt) {
        AxNodeSpec spec;
        spec.attributes["AXRole"] = Value("AXMenuBarItem");
        if (identifier)
            spec.attributes["AXIdentifier"] = Value(*identifier);
        if (title)
            spec.attributes["AXTitle"] = Value(*title);
        if (subrole)
            spec.attributes["AXSubrole"] = Value(*subrole);
        spec.attributes["AXPosition"] = Value(Point{x, 0});
        spec.attributes["AXSize"] = Value(Size{width, 24});
        return world->addNode(owner, spec);
    }
    // The node is created before its children are attached, so a child list can be replaced later;
    // the cycle test needs that.
    Element group(Pid owner, std::vector<Element> children) {
        AxNodeSpec spec;
        spec.attributes["AXRole"] = Value("AXGroup");
        Element node = world->addNode(owner, spec);
        world->setChildren(node, std::move(children));
        return node;
    }
    /// Makes `root` the host's extras menu bar (or, with `menuBar`, only its menu bar).
    void install(Pid owner, const Element& root, bool menuBar = false) {
        Element app = Element::application(owner);
        if (menuBar) {
            // An explicit noValue also overrides an extras bar from an earlier install, leaving
            // the menu bar as the root this call offers.
            world->setAttribute(app, "AXExtrasMenuBar", AXError::noValue);
            world->setAttribute(app, "AXMenuBar", Value(root));
        } else {
            world->setAttribute(app, "AXExtrasMenuBar", Value(root));
        }
    }
    // Keeps the order of enumeration, so comparing the result checks order as well as content.
    std::vector<std::string> ids(const std::vector<MenuBarItemPosition>& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.app.uniqueId());
        return out;
    }
    // Matches whole lines only; a test that knows just the start of a message has to search by
    // prefix itself.
    bool logged(const std::string& text) {
        for (const auto& line : logs->messages("AccessibilityMenuExtraService"))
            if (line == text)
                return true;
        return false;
    }

    // Members are initialised in this order: the world and both pids are read from the desktop,
    // and installing the new store requires `logs` to exist.
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    Pid controlCenter;
    Pid vendor;
    std::shared_ptr<LogStore> logs;
    std::shared_ptr<LogStore> previousLogs;
};

TEST_F(MenuExtraEnumerationTest, SystemHostItemsAreNamedAndKept) {
    Element battery =
        menuItem(controlCenter, "com.apple.menuextra.battery", std::nullopt, 1300, 34);
    // Without an identifier the title decides: "Wi-Fi" becomes com.apple.menuextra.wifi.
    Element wifi = menuItem(controlCenter, std::nullopt, "Wi-Fi", 1340, 28);
    Element nameless = menuItem(controlCenter, std::nullopt, "Wi-Fi", 1380, 0);  // no identity
    Element odd = menuItem(controlCenter, "com.apple.menuextra.textinput", std::nullopt, 1400, 30);
    install(controlCenter,
            group(controlCenter, {battery, group(controlCenter, {wifi, nameless}), odd}));

    auto items = Extras::enumerateMenuExtraItems(controlCenter, "com.apple.controlcenter", false);
    // Asserted, not just expected, because the lines below index items 0 to 2. The item in the
    // nested group comes between its outer neighbours.
    ASSERT_EQ(ids(items),
              (std::vector<std::string>{"com.apple.menuextra.battery", "com.apple.menuextra.wifi",
                                        "com.apple.menuextra.textinput"}));
    EXPECT_EQ(items[0].app.name, "Battery");
    EXPECT_EQ(items[1].app.name, "Wi-Fi");
    EXPECT_EQ(items[2].app.name, "textinput");  // the label falls back to the last component
    for (const auto& item : items) {
        EXPECT_EQ(item.app.policy, RunningApp::Policy::accessory);
        EXPECT_EQ(item.app.category, AppCategory::system);
        EXPECT_EQ(item.app.bundleId, "com.apple.controlcenter");
        EXPECT_FALSE(item.app.statusItemIndex);
        // Must stop the test on failure, as the icon is dereferenced further down.
        ASSERT_TRUE(item.app.icon);
        EXPECT_EQ(item.x, item.app.xPosition);
    }
    EXPECT_EQ(items[0].x, 1300);
    EXPECT_EQ(items[0].width, 34);
    // An identifier without a label of its own still gets a symbol, this generic grid.
    EXPECT_EQ(items[2].app.icon->symbolName(), "circle.grid.2x2");
}

// The system host's plain menu bar is read even with the flag false. For another application it is
// read only when the flag is true, so the same vendor tree gives nothing first and one item
// afterwards.
TEST_F(MenuExtraEnumerationTest, RootsByOwnerAndFlag) {
    install(controlCenter,
            group(controlCenter,
                  {menuItem(controlCenter, "com.apple.menuextra.clock", std::nullopt, 1450, 60)}),
            /*menuBar=*/true);
    EXPECT_EQ(
        Extras::enumerateMenuExtraItems(controlCenter, "com.apple.controlcenter", false).size(),
        1u);

    install(vendor, group(vendor, {menuItem(vendor, "vendor.status", std::nullopt, 900, 24)}),
            /*menuBar=*/true);
    EXPECT_TRUE(Extras::enumerateMenuExtraItems(vendor, "com.vendor.bar", false).empty());
    EXPECT_EQ(Extras::enumerateMenuExtraItems(vendor, "com.vendor.bar", true).size(), 1u);
}

TEST_F(MenuExtraEnumerationTest, TopBarHostItemsNeedEvidenceAndMayUseTheirLabel) {
    // The subrole is the evidence here. The title is trimmed, lower-cased and hyphenated, so "
    // Network Monitor " ends as com.vendor.bar.menuextra.network-monitor, while the displayed name
    // keeps its capitals and inner space.
    Element labelled = menuItem(vendor, std::nullopt, " Network Monitor ", 900, 24, "AXMenuExtra");
    Element flat = menuItem(vendor, std::nullopt, "Flat", 930, 0, "AXMenuExtra");  // width 0
    Element plainMenu = menuItem(vendor, std::nullopt, "File", 10, 40);            // no evidence
    // No subrole, but an identifier made of the bundle identifier and "-Item-2" is evidence
    // enough. The "_NS:42" identifier on the next item is not.
    Element shaped = menuItem(vendor, "com.vendor.bar-Item-2", "Whatever", 960, 24);
    Element framework = menuItem(vendor, "_NS:42", "Whatever", 990, 24);
    install(vendor, group(vendor, {labelled, flat, plainMenu, shaped, framework}), true);
    auto items = Extras::enumerateMenuExtraItems(vendor, "com.vendor.bar", true);
    EXPECT_EQ(ids(items), (std::vector<std::string>{
                              "com.vendor.bar::axid:com.vendor.bar.menuextra.network-monitor",
                              "com.vendor.bar::axid:com.vendor.bar-Item-2"}));
    EXPECT_EQ(items[0].app.name, "Network Monitor");
}

// The item is reachable through both groups, and the groups contain each other. The traversal must
// remember visited elements to end normally and report the item once.
TEST_F(MenuExtraEnumerationTest, SharedElementsAreCollectedOnce) {
    Element shared = menuItem(controlCenter, "com.apple.menuextra.sound", std::nullopt, 1200, 28);
    Element a = group(controlCenter, {shared});
    Element b = group(controlCenter, {shared, a});  // a cycle back through a
    // The cycle can be closed only now, since `b` had to be built from an existing `a`.
    world->setChildren(a, {shared, b});
    install(controlCenter, group(controlCenter, {a, b}));
    auto items = Extras::enumerateMenuExtraItems(controlCenter, "com.apple.controlcenter", false);
    EXPECT_EQ(ids(items), std::vector<std::string>{"com.apple.menuextra.sound"});
}

TEST_F(MenuExtraEnumerationTest, IncompleteTraversalsGiveNothing) {
    // Deeper than 12 levels.
    Element leaf = menuItem(controlCenter, "com.apple.menuextra.siri", std::nullopt, 1200, 28);
    Element deep = leaf;
    // Thirteen wraps plus the installed outer group put the leaf fourteen levels below the root.
    for (int level = 0; level < 13; ++level)
        deep = group(controlCenter, {deep});
    // The clock sits directly under the root, within the limit. An empty result therefore shows
    // that a partial list is discarded, not returned.
    install(controlCenter,
            group(controlCenter,
                  {menuItem(controlCenter, "com.apple.menuextra.clock", {}, 1, 1), deep}));
    EXPECT_TRUE(
        Extras::enumerateMenuExtraItems(controlCenter, "com.apple.controlcenter", false).empty());
    EXPECT_TRUE(logged("Menu-extra enumeration stopped because AX traversal was incomplete"));

    // More than 128 menu-bar items.
    std::vector<Element> many;
    // One item over the limit, all in a flat group so that depth plays no part.
    for (int i = 0; i < 129; ++i)
        many.push_back(menuItem(controlCenter, "com.apple.menuextra.clock", std::nullopt, i, 1));
    install(controlCenter, group(controlCenter, many));
    EXPECT_TRUE(
        Extras::enumerateMenuExtraItems(controlCenter, "com.apple.controlcenter", false).empty());
    bool stoppedEarly = false;
    for (const auto& line : logs->messages("AccessibilityMenuExtraService"))
        stoppedEarly =
            stoppedEarly || line.starts_with("Bounded menu-extra AX traversal stopped early");
    EXPECT_TRUE(stoppedEarly);

    // A child list whose count cannot be read.
    Element unreadable = group(controlCenter, {leaf});
    ChildrenFault fault;
    fault.countError = AXError::cannotComplete;
    world->setChildrenFault(unreadable, fault);
    install(controlCenter, unreadable);
    EXPECT_TRUE(
        Extras::enumerateMenuExtraItems(controlCenter, "com.apple.controlcenter", false).empty());
}

}  // namespace
}  // namespace tovelin
