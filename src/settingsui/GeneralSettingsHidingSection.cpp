/*
 * Builds the rows of the hiding section from one snapshot of the manager's settings, so the rows
 * shown, their labels and their texts agree within a build. Ordinary controls write back through
 * field bindings on the published settings, and because `body` observes the manager, a change
 * there leads to a new build. The hide-new/unlisted switch has no binding: its click goes through
 * `setHideAllOther`, which reports progress and failure in a status state shared by the click
 * handler, the workflow's callback and the section's last row.
 */
#include "settingsui/GeneralSettingsHidingSection.h"

#include <algorithm>
#include <cmath>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using GestureMode = TovelinSettings::GestureMode;

namespace {

Node hidingToggle(std::string label, Binding<bool> isOn, std::optional<std::string> tooltip = {}) {
    Node node = view(CompactToggle{std::move(label), std::nullopt, Color::white(), isOn});
    if (tooltip)
        node.help(std::move(*tooltip));
    return node;
}

// The horizontal fixed size keeps the text at its own width beside a stepper or slider instead of
// letting the row squeeze it.
Node valueLabel(std::string text) {
    return Text(std::move(text))
        .font(VellTypography::bodySemibold())
        .foreground(VellTypography::primaryOnDark())
        .lineLimit(1)
        .fixedSize(true, false);
}

/// A whole number of `unit`s in `value`, truncated; a stored value that is not finite (a
/// hand-edited file) counts as zero, one beyond any delay as the largest.
long long wholeUnits(double value, double unit) {
    // `unit` is a multiplier, the number of units in one second: 0.35 with 1000 gives 350, 5.9
    // with 1 gives 5.
    double scaled = value * unit;
    // This has to come before the clamp: comparisons with NaN are false, so `std::clamp` would
    // hand it through, and converting NaN to an integer is undefined. Infinities pass this test
    // and end at the limit.
    if (std::isnan(scaled))
        return 0;
    // 1e12 lies well inside the range of `long long`, so the cast is defined for every clamped
    // value.
    constexpr double kLimit = 1e12;
    return static_cast<long long>(std::trunc(std::clamp(scaled, -kLimit, kLimit)));
}

/// The drawn switch of the hide-new/unlisted rule.
Node ruleSwitch(bool isOn) {
    // Only draws; the click belongs to the button around it. The knob's 18 points plus 3 of
    // padding on each side make 24, the track's height, so changing the alignment alone moves it
    // 20 points across the 44-point track with an even margin.
    Node track = Capsule(true)
                     .fill(isOn ? Paint(Color::accentColor()) : Paint(Color::white().opacity(0.22)))
                     .frame(44, 24);
    Node knob = Circle().fill(Color::white()).frame(18, 18).padding(3);
    return ZStack(std::move(track), std::move(knob))
        .alignment(isOn ? Alignment::trailing() : Alignment::leading())
        .frame(44, 24);
}

}  // namespace

GeneralSettingsHidingSection::GeneralSettingsHidingSection()
    : menuBarManager(MenuBarManager::shared()) {}

std::string GeneralSettingsHidingSection::rehideDelayLabel(double seconds) {
    long long n = wholeUnits(seconds, 1);
    // The word for everything the bands below don't catch, so 45 reads "Extended (45s)" and so
    // does a 0 or a negative number with its own figure. Comparing whole seconds leaves no gap
    // between bands: 5.7 becomes 5 and reads "Quick (5s)".
    const char* word = "Extended (";
    if (n >= 1 && n <= 5)
        word = "Quick (";
    else if (n >= 6 && n <= 15)
        word = "Normal (";
    else if (n >= 16 && n <= 30)
        word = "Leisurely (";
    return word + std::to_string(n) + "s)";
}

std::string GeneralSettingsHidingSection::revealDelayLabel(double seconds) {
    // Tested on the raw value because `wholeUnits` turns NaN into 0, which would read "Instant".
    if (!std::isfinite(seconds))
        return "Patient";
    // The bands meet at whole milliseconds: 0.35 gives 350 and "Quick", 0.36 gives 360 and
    // "Normal". Anything above 600, or at -1 and below, falls through to the last word.
    long long m = wholeUnits(seconds, 1000);
    if (m >= 0 && m <= 150)
        return "Instant";
    if (m >= 151 && m <= 350)
        return "Quick";
    if (m >= 351 && m <= 600)
        return "Normal";
    return "Patient";
}

// Decides from `gestureToggles` alone. The buttons in `body` also write `useDirectionalScroll`,
// but that field has no say in which button is drawn as selected.
GestureMode GeneralSettingsHidingSection::gestureMode(const TovelinSettings& s) {
    return s.gestureToggles ? GestureMode::showAndHide : GestureMode::showOnly;
}

void GeneralSettingsHidingSection::setHideAllOther(
    const std::shared_ptr<MenuBarManager>& manager, bool enabled,
    const State<std::optional<std::string>>& status) {
    if (!enabled) {
        // Turning the rule off needs no look at the menu bar, so it is written and saved at once;
        // clearing the status first removes a message left by an earlier attempt.
        status.set(std::nullopt);
        manager->settings.modify([](TovelinSettings& s) { s.hideAllOtherMenuBarItems = false; });
        manager->saveSettings();
        return;
    }
    // Set before the workflow starts, so that its result, however early it arrives, replaces this
    // message and not the other way round.
    status.set(std::string(kCheckingMessage));
    // The workflow writes the rule itself once it knows the Visible icons; until then the
    // switch keeps reading Off.
    manager->hideAllOtherWorkflow().enableHideAllOther([status](bool succeeded) {
        // The callback holds its own copy of `status`, since the reference parameter may be gone
        // by the time it runs. Success removes the line; a failure message stays until a later
        // click replaces or clears it.
        status.set(succeeded ? std::nullopt : std::optional<std::string>(kFailureMessage));
    });
}

Node GeneralSettingsHidingSection::body(Scope& scope) const {
    scope.observe(*menuBarManager);
    // Kept in the scope under this name and not in the section, so the message survives a rebuild.
    auto status = scope.state("hideAllOtherStatusMessage", std::optional<std::string>{});
    const TovelinSettings s = menuBarManager->settings.get();
    Binding<TovelinSettings> settings = bind(menuBarManager->settings);
    auto field = [&](bool TovelinSettings::*member) { return settings.field(member); };
    std::vector<Node> rows;

    rows.push_back(hidingToggle("Hide icons automatically", field(&TovelinSettings::autoRehide),
                                "Hide revealed icons again after the delay below."));
    // The delay rows exist only while automatic hiding is on; leaving them out does not touch the
    // stored delays.
    if (s.autoRehide) {
        // One member pointer feeds both the label and the stepper, so the two can't show different
        // fields. The upper bound is 60 seconds for either delay; the lower bound and the step
        // come from the caller.
        auto delayRow = [&](std::string label, double TovelinSettings::*member, double lower,
                            double step) {
            return compactRow(std::move(label),
                              HStack(valueLabel(rehideDelayLabel(s.*member)),
                                     Stepper("", settings.field(member), lower, 60, step)
                                         .labelsHidden()
                                         .controlSize(ControlSize::regular))
                                  .spacing(8)
                                  .alignment(Alignment::center()));
        };
        rows.push_back(compactDivider());
        rows.push_back(delayRow("Wait before hiding", &TovelinSettings::rehideDelay, 1, 1));
        rows.push_back(compactDivider());
        rows.push_back(
            delayRow("Wait after Browse Icons", &TovelinSettings::findIconRehideDelay, 5, 5));
        rows.push_back(compactDivider());
        rows.push_back(
            hidingToggle("Hide when app changes", field(&TovelinSettings::rehideOnAppChange)));
    }

    // Hover and scroll reveal share `hoverDelay`, so one builder serves both places below. The
    // slider runs from 0.05, "Instant", to 2.0, "Patient".
    auto revealDelayRow = [&] {
        return compactRow(
            "Reveal delay",
            HStack(Slider(settings.field(&TovelinSettings::hoverDelay), 0.05, 2.0, 0.05)
                       .frame(100, std::nullopt)
                       .controlSize(ControlSize::regular),
                   valueLabel(revealDelayLabel(s.hoverDelay)))
                .spacing(8)
                .alignment(Alignment::center()));
    };
    rows.push_back(compactDivider());
    rows.push_back(hidingToggle("Reveal hidden icons on hover",
                                field(&TovelinSettings::showOnHover),
                                "Hover near the menu bar to reveal hidden icons inline. Click the "
                                "Tovelin icon to open or toggle manually."));
    if (s.showOnHover) {
        rows.push_back(compactDivider());
        rows.push_back(revealDelayRow());
    }

    rows.push_back(compactDivider());
    rows.push_back(
        hidingToggle("Show when scrolling on menu bar", field(&TovelinSettings::showOnScroll)));
    if (s.showOnScroll) {
        // The delay row is shown once whenever hover or scroll reveal is on.
        if (!s.showOnHover) {
            rows.push_back(compactDivider());
            rows.push_back(revealDelayRow());
        }
        GestureMode mode = gestureMode(s);
        // Copied so that the click handlers own a reference to the manager and don't point into
        // this section, which need not outlive the build.
        std::shared_ptr<MenuBarManager> manager = menuBarManager;
        std::vector<Node> buttons;
        for (GestureMode m : allCases<GestureMode>()) {
            bool both = m == GestureMode::showAndHide;
            buttons.push_back(
                view(VellSegmentedChoiceButton{std::string(rawValue(m)), m == mode,
                                               [manager, both] {
                                                   // Both fields change in one `modify`, keeping them
                                                   // equal: true for `showAndHide`, false for any other
                                                   // mode.
                                                   manager->settings.modify(
                                                       [both](TovelinSettings& t) {
                                                           t.gestureToggles = both;
                                                           t.useDirectionalScroll = both;
                                                       });
                                               }})
                    .help(both ? "Gestures toggle visibility. Scroll up shows icons, scroll down "
                                 "hides them."
                               : "Gestures only reveal hidden icons.")
                    .id(std::string(rawValue(m))));
        }
        rows.push_back(compactDivider());
        rows.push_back(compactRow("Gesture behavior", HStack(std::move(buttons))
                                                          .spacing(6)
                                                          .alignment(Alignment::center())
                                                          .fixedSize(true, false)));
        rows.push_back(
            view(VellInlineHelp{s.gestureToggles ? "Scroll up shows icons, scroll down hides icons."
                                                 : "Gestures reveal hidden icons."}));
    }

    rows.push_back(compactDivider());
    rows.push_back(
        hidingToggle("Show when rearranging icons", field(&TovelinSettings::showOnUserDrag)));
    rows.push_back(compactDivider());
    rows.push_back(hidingToggle(
        "Always show on external monitors", field(&TovelinSettings::disableOnExternalMonitor),
        "Keep icons visible on external displays where menu bar space is less constrained."));
    rows.push_back(compactDivider());
    rows.push_back(
        hidingToggle("Hide app menus during inline reveal",
                     field(&TovelinSettings::hideApplicationMenusOnInlineReveal),
                     "Temporarily hides File/Edit/View if needed to make room in the menu "
                     "bar. Only affects inline reveal."));
    rows.push_back(compactDivider());

    bool ruleOn = s.hideAllOtherMenuBarItems;
    std::shared_ptr<MenuBarManager> manager = menuBarManager;
    Node label =
        HStack(valueLabel("Hide new/unlisted items by default"), Spacer(), ruleSwitch(ruleOn))
            .alignment(Alignment::center())
            .padding(EdgeInsets::symmetric(12, 10));
    // A button and not a bound toggle, because turning the rule on may take time and may fail. The
    // click asks for the opposite of the rule as drawn in this build. The switch is made of plain
    // shapes, so the accessibility label and value have to state the name and On or Off.
    rows.push_back(
        Button(std::move(label),
               [manager, ruleOn, status] { setHideAllOther(manager, !ruleOn, status); })
            .buttonStyle(ButtonStyle::plain())
            .help("Keep only the explicitly visible items shown; move other detected menu bar "
                  "items to Hidden.")
            .accessibilityLabel("Hide new/unlisted items by default")
            .accessibilityValue(ruleOn ? "On" : "Off")
            .testId(kToggleIdentifier));
    // The outer dereference reads the state, the inner one the optional. The divider is added
    // together with the message, so without one the section ends at the switch.
    if (*status) {
        rows.push_back(compactDivider());
        rows.push_back(view(VellInlineHelp{**status}).testId(kStatusIdentifier));
    }

    return view(CompactSection{"Hiding Behavior", std::nullopt, Color::white(), std::move(rows)});
}

}  // namespace tovelin
