// Buttons and badges, the empty, loading and error states, and the permission guidance card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UikitTestSupport.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellPermissionGuidance.h"
#include "uikit/VellStates.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using test::UikitTest;

// Adds nothing to its base and only gives these tests a suite name of their own. Each test builds
// views with show() and then queries the rendered tree through ui().
class ControlsTest : public UikitTest {};

TEST_F(ControlsTest, ActionButtonGlassFollowsFlagsStateAndBrandAccents) {
    // The colours carry names so that the rows can state the expected tint and edge as plain
    // strings.
    Color accent = Color::named("accent", 1, 0, 1);
    Color soft = Color::named("soft", 0, 1, 1);
    struct Row {
        const char* name;
        VellActionButtonStyleFlags flags;
        bool enabled, pressed;
        std::optional<Color> accent, soft;
        std::string tint, edge;
        double tintStrength, glow, shadowOpacity, shadowRadius;
    };
    // The rows fix which input wins. Disabled beats both prominent and pressed. Destructive
    // ignores the accents, and its colours have no name, hence the empty strings. A prominent
    // button without a soft accent uses the accent for its edge too. Pressing lowers the tint
    // strength from 0.58 to 0.48, the shadow opacity from 0.18 to 0.12 and its radius from 8 to 5,
    // but leaves the glow at 0.22.
    const std::vector<Row> rows = {
        {"disabled prominent",
         {true},
         false,
         true,
         {},
         {},
         "cyan",
         "lightBlue",
         0.18,
         0.02,
         0.04,
         2},
        {"destructive ignores the accent",
         {false, true},
         true,
         false,
         accent,
         soft,
         "",
         "",
         0.24,
         0.10,
         0.18,
         8},
        {"prominent with the accent only",
         {true},
         true,
         false,
         accent,
         {},
         "accent",
         "accent",
         0.58,
         0.22,
         0.18,
         8},
        {"prominent with both accents, pressed",
         {true},
         true,
         true,
         accent,
         soft,
         "accent",
         "soft",
         0.48,
         0.22,
         0.12,
         5},
        {"plain keeps deep navy, edge takes the accent",
         {},
         true,
         false,
         accent,
         {},
         "deepNavy",
         "accent",
         0.14,
         0.08,
         0.18,
         8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto g = actionButtonGlass(r.flags, r.enabled, r.pressed, r.accent, r.soft);
        EXPECT_EQ(g.tint.name, r.tint);
        // Asserted, not just expected, because the next line dereferences the optional edge tint.
        ASSERT_TRUE(g.edgeTint);
        EXPECT_EQ(g.edgeTint->name, r.edge);
        EXPECT_DOUBLE_EQ(g.tintStrength, r.tintStrength);
        EXPECT_DOUBLE_EQ(g.glowOpacity, r.glow);
        EXPECT_DOUBLE_EQ(g.shadowOpacity, r.shadowOpacity);
        EXPECT_EQ(g.shadowRadius, r.shadowRadius);
        // Holds for every row, the disabled one included: the glass stays interactive and
        // disabling shows only in its colours and strengths.
        EXPECT_TRUE(g.interactive);
    }
    // Covers the edge's alpha and the shadow offset, which the table has no columns for.
    auto disabled = actionButtonGlass({true}, false, false, std::nullopt, std::nullopt);
    EXPECT_EQ(disabled.edgeTint->a, 0.5);
    EXPECT_EQ(disabled.shadowY, 1);
    auto destructive = actionButtonGlass({false, true}, true, false, accent, soft);
    // The table can only say that this tint has no name, so its components are checked here.
    EXPECT_EQ(destructive.tint, Color::rgb(0.86, 0.28, 0.30));
}

TEST_F(ControlsTest, ActionButtonsPressActAndCompactOnesAreSmaller) {
    int saved = 0;
    // The order matters, because the lookups below count styled bodies from zero: 0 is Save, 1 the
    // regular button, 2 the compact one and 3 the disabled Later.
    show(VStack(view(ActionButton{"Save", "checkmark", ActionButton::Style::primary,
                                  [&saved] { ++saved; }}),
                Button("Regular", [] {}).buttonStyle(VellActionButtonStyle()),
                Button("Regular", [] {}).buttonStyle(VellActionButtonStyle(false, false, true)),
                view(ActionButton{"Later", std::nullopt, ActionButton::Style::secondary, [] {}})
                    .disabled(true)));
    EXPECT_OK(ui().find("Save").press());
    EXPECT_EQ(saved, 1);
    auto saveButton = ui().find(by::kind(NodeKind::button));
    // The convenience button is drawn by the same style that the next two apply by hand, so the
    // style's rules hold for it as well.
    EXPECT_EQ(saveButton.node().typeName, "VellActionButtonStyle");
    EXPECT_TRUE(ui().find(by::symbol("checkmark")));

    // Both buttons have the same title, so any difference in size comes from the compact flag: 8
    // points less in width and 4 in height altogether.
    auto regular = ui().find(by::type("StyledBody").nth(1)).frame().size;
    auto compact = ui().find(by::type("StyledBody").nth(2)).frame().size;
    EXPECT_DOUBLE_EQ(regular.width - compact.width, 8);
    EXPECT_DOUBLE_EQ(regular.height - compact.height, 4);

    auto later = ui().find("Later");
    EXPECT_FALSE(later.press());  // disabled: does not act
    auto body = ui().find(by::type("StyledBody").nth(3));
    // The dimming sits on the styled body's first child, not on the body itself, so the lookup
    // goes one level down.
    EXPECT_EQ(body.children().at(0).node().modifier<mod::Opacity>()->value, 0.78);
}

TEST_F(ControlsTest, BadgesAndSegmentedChoices) {
    std::string chosen;
    // Sixty wide letters need more room than the 200 point frame around the stack, which puts the
    // badge's width rule to the test.
    std::string longText(60, 'w');
    show(VStack(view(StatusBadge{"Healthy", Color::green(), std::nullopt}),
                view(StatusBadge{longText, Color::red(), "exclamationmark.triangle.fill"}),
                view(VellAccentBadge{"New", std::nullopt}),
                view(VellSegmentedChoiceButton{"Icon Panel", true, [&] { chosen = "panel"; }}),
                view(VellSegmentedChoiceButton{"Menu Bar", false, [&] { chosen = "bar"; }}))
             .frame(mod::Frame{.width = 200}));
    auto healthy = ui().find(by::type("StatusBadge"));
    EXPECT_EQ(healthy.text(), "Healthy");
    // Without an icon name the badge has no symbol node at all, rather than an empty one.
    EXPECT_FALSE(healthy.find(by::kind(NodeKind::symbol)));
    auto warning = ui().find(by::type("StatusBadge").nth(1));
    EXPECT_GT(warning.frame().size.width, 200);  // widens instead of truncating
    EXPECT_EQ(ui().find(by::type("VellAccentBadge")).text(), "New");
    EXPECT_OK(ui().find("Menu Bar").press());
    EXPECT_EQ(chosen, "bar");  // the caller keeps the selection
    // The view was built with a fixed false, and the press only ran the callback, so the button
    // still reports itself as unselected until the caller shows it again with a new value.
    EXPECT_EQ(ui().find(by::type("VellSegmentedChoiceButton").nth(1))
                  .find(by::kind(NodeKind::button))
                  .attribute("isSelected"),
              AttributeValue(false));
}

TEST_F(ControlsTest, StatesShowTheirButtonOnlyWithTitleAndAction) {
    int retries = 0;
    // The first state has a button title but an empty action, and the second an action but no
    // title. Each lacks one half, so neither may show a button; only the error state has both.
    show(VStack(view(VellEmptyState{"tray", "No icons", "Nothing hidden yet", "Add", {}}),
                view(VellEmptyState{"tray", "Empty", "Text", std::nullopt, [] {}}),
                view(VellErrorState{"Could not load", "Retry", [&retries] { ++retries; }}),
                view(LoadingOverlay{})));
    EXPECT_FALSE(ui().find("Add"));
    // The count also covers the second state, which has no title that a search could look for.
    EXPECT_EQ(ui().findAll(by::kind(NodeKind::button)).size(), 1u);
    EXPECT_OK(ui().find("Retry").press());
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(ui().find(by::symbol("xmark.circle.fill")));
    auto overlay = ui().find(by::type("LoadingOverlay"));
    EXPECT_TRUE(overlay.find(by::kind(NodeKind::progress)));
    // An overlay made without a message shows the progress indicator alone, with no empty text
    // beside it.
    EXPECT_EQ(overlay.find(by::kind(NodeKind::text)).exists(), false);
}

TEST_F(ControlsTest, SettingsDestinationsAndTheGuidanceCard) {
    using D = VellSystemSettingsDestination;
    // A destination added or removed changes this count, a reminder to look at its URL and raw
    // value as well.
    EXPECT_EQ(allDestinations().size(), 9u);
    EXPECT_EQ(url(D::fullDiskAccess),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
    EXPECT_EQ(url(D::screenRecording),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    EXPECT_EQ(url(D::loginItems),
              "x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    EXPECT_EQ(rawValue(D::filesAndFolders), "filesAndFolders");

    auto open = VellPermissionAction::make("Open Settings", "gear", D::accessibility);
    // The help text is "Open ", the title and a full stop. A title that itself begins with "Open"
    // therefore repeats the word, and the exact string is pinned here.
    EXPECT_EQ(open.help, "Open Open Settings.");
    // Each call to make gives a new id, so two actions with equal contents remain distinct. Code
    // that needs a stable identity has to keep the action it made.
    EXPECT_NE(open.id, VellPermissionAction::make("Open Settings", "gear", D::accessibility).id);

    // An empty list of steps must leave out the "Steps" heading too, not just the rows beneath it.
    show(view(VellPermissionGuidanceView{"Allow Accessibility",
                                         "Tovelin needs it.",
                                         {},
                                         "hand.raised",
                                         VellColors::cyan(),
                                         std::nullopt,
                                         open}),
         platform::Size{900, 600});
    EXPECT_FALSE(ui().find("Steps"));
    auto button = ui().find("Open Settings");
    EXPECT_EQ(button.tooltip(), "Open Open Settings.");
    EXPECT_OK(button.press());
    // Comparing the whole list shows that the press opened the accessibility pane and that nothing
    // else was opened along the way.
    EXPECT_EQ(desktop.desktop().openedURLs(), (std::vector<std::string>{url(D::accessibility)}));
    // The window is 900 points wide, so 640 is the card's own upper limit and not the space it was
    // given.
    EXPECT_EQ(ui().find(by::type("VellPermissionGuidanceView")).frame().size.width, 640);

    // Here "Open Settings" is the text of a step. With no action supplied the card has no button,
    // although the same words named one before.
    show(view(VellPermissionGuidanceView{"Allow",
                                         "Message",
                                         {"Open Settings", "Turn it on"},
                                         "lock",
                                         VellColors::cyan(),
                                         std::nullopt,
                                         std::nullopt}),
         platform::Size{400, 600});
    EXPECT_TRUE(ui().find("Steps"));
    // The steps are numbered from 1, so the second of the two carries this label.
    EXPECT_TRUE(ui().find("2"));
    EXPECT_EQ(ui().findAll(by::kind(NodeKind::button)).size(), 0u);
    // In a window narrower than the card's 640 point limit, the card has to shrink to fit instead
    // of running over the edge.
    EXPECT_LE(ui().find(by::type("VellPermissionGuidanceView")).frame().size.width, 400);
}

}  // namespace
}  // namespace tovelin
