/*
 * Builds the section's rows from one reading of the settings and translates between settings
 * fields and the two enums its buttons offer. The static functions are pure readings, texts or
 * single-purpose writes and need no section object, so a caller that only holds the settings can
 * use them. In the body, a button's action calls the view closure or sets a binding, while the two
 * row toggles are bound to settings fields directly. Which rows appear depends on the view in use,
 * then on the preset, then on the expanded flag.
 */
#include "settingsui/GeneralSettingsBrowseSection.h"

#include "app/MenuBarManager.h"
#include "uikit/VellButtons.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using Preset = GeneralSettingsSecondMenuBarPreset;
using LeftClickMode = GeneralSettingsBrowseLeftClickMode;

namespace {

// Shared by the three rows of choice buttons, so that their spacing and sizing stay alike.
Node choices(std::vector<Node> buttons) {
    return HStack(std::move(buttons))
        .spacing(6)
        .alignment(Alignment::center())
        .fixedSize(true, false);
}

Node choice(std::string title, bool selected, std::string tooltip, std::function<void()> action) {
    // Copied first, because the title is moved into the button on the next line and the id is
    // still needed after that.
    std::string id = title;
    return view(VellSegmentedChoiceButton{std::move(title), selected, std::move(action)})
        .help(std::move(tooltip))
        .id(std::move(id));
}

}  // namespace

// The Hidden row has no setting here and is always named. The two fields are read directly, not
// through the preset, so Always Hidden without Visible gives "Hidden + Always Hidden", a state for
// which the preset reads as all rows.
std::string GeneralSettingsBrowseSection::rowsShownSummary(const TovelinSettings& s) {
    std::string summary = "Hidden";
    if (s.secondMenuBarShowVisible)
        summary += " + Visible";
    if (s.secondMenuBarShowAlwaysHidden)
        summary += " + Always Hidden";
    return summary;
}

std::string GeneralSettingsBrowseSection::presetTitle(Preset preset) {
    switch (preset) {
        case Preset::minimal:
            return "Hidden Row";
        case Preset::balanced:
            return "Hidden + Visible";
        case Preset::power:
            return "All Rows";
    }
    // Reached only by a value outside the enumeration; the switch has no default, which lets a
    // compiler warn when a new case is not handled.
    return {};
}

std::string GeneralSettingsBrowseSection::presetTooltip(Preset preset) {
    switch (preset) {
        case Preset::minimal:
            return "Show only the Hidden row in the Second Menu Bar.";
        case Preset::balanced:
            return "Show Hidden and Visible rows in the Second Menu Bar.";
        case Preset::power:
            return "Show Hidden, Visible, and Always Hidden rows in the Second Menu Bar.";
    }
    return {};
}

std::string GeneralSettingsBrowseSection::leftClickTitle(LeftClickMode mode) {
    return mode == LeftClickMode::toggleHidden ? "Toggle Hidden" : "Open Browse";
}

// useSecondMenuBar matters only for the open-browse mode; the toggle text is the same for both
// views.
std::string GeneralSettingsBrowseSection::leftClickTooltip(LeftClickMode mode,
                                                           bool useSecondMenuBar) {
    if (mode == LeftClickMode::toggleHidden)
        return "Left-click the Tovelin icon to show or hide icons.";
    return std::string("Left-click the Tovelin icon to open ") +
           (useSecondMenuBar ? "Second Menu Bar" : "Icon Panel") + ".";
}

// The order of the tests decides: with Always Hidden on and Visible off the result is still power.
// That keeps the custom rows on offer, which is where this combination can be made.
Preset GeneralSettingsBrowseSection::presetOf(const TovelinSettings& s) {
    if (s.secondMenuBarShowAlwaysHidden)
        return Preset::power;
    return s.secondMenuBarShowVisible ? Preset::balanced : Preset::minimal;
}

// The fields become false/false for minimal, true/false for balanced and true/true for power. As
// each write is its own modification, an in-between state can be observed: going from minimal to
// power passes through true/false, which presetOf reads as balanced.
void GeneralSettingsBrowseSection::applyPreset(platform::Published<TovelinSettings>& settings,
                                               Preset preset,
                                               const Binding<bool>& showBrowseRowCustomization) {
    auto write = [&settings](bool TovelinSettings::*field, bool value) {
        settings.modify([&](TovelinSettings& s) { s.*field = value; });
    };
    write(&TovelinSettings::secondMenuBarShowVisible, preset != Preset::minimal);
    write(&TovelinSettings::secondMenuBarShowAlwaysHidden, preset == Preset::power);
    if (preset != Preset::power) {
        // The custom rows exist only under power. Without this, choosing power again later would
        // show them already expanded.
        showBrowseRowCustomization.set(false);
    } else if (!settings.peek().alwaysHiddenSectionEnabled) {
        // All rows asks for the Always Hidden row, which exists only with its section.
        write(&TovelinSettings::alwaysHiddenSectionEnabled, true);
    }
}

// The exact inverse of applyLeftClickMode: a mode written there is read back here unchanged.
LeftClickMode GeneralSettingsBrowseSection::leftClickModeOf(const TovelinSettings& s) {
    return s.leftClickOpensBrowseIcons ? LeftClickMode::openBrowseIcons
                                       : LeftClickMode::toggleHidden;
}

void GeneralSettingsBrowseSection::applyLeftClickMode(
    platform::Published<TovelinSettings>& settings, LeftClickMode mode) {
    settings.modify([mode](TovelinSettings& s) {
        s.leftClickOpensBrowseIcons = mode == LeftClickMode::openBrowseIcons;
    });
}

// Row order is the order of the push_back calls, and each row after the first is preceded by its
// own divider. A row added inside one of the conditions has to bring its divider along, or two
// dividers would meet when the condition is false.
Node GeneralSettingsBrowseSection::body(Scope& scope) const {
    scope.observe(*menuBarManager);
    const TovelinSettings s = menuBarManager->settings.get();
    Binding<TovelinSettings> settings = bind(menuBarManager->settings);
    std::vector<Node> rows;

    // A copy for the button actions to capture by value, since they run after this call has
    // returned and must not depend on the section object.
    auto apply = applyBrowseIconsViewSelection;
    rows.push_back(compactRow(
        "Browse Icons view",
        choices({choice("Icon Panel", !s.useSecondMenuBar,
                        "Open the Icon Panel window with search and icon actions.",
                        [apply] { apply(false); }),
                 choice("Second Menu Bar", s.useSecondMenuBar,
                        "Open a row-based strip under the menu bar.", [apply] { apply(true); })})));

    if (s.useSecondMenuBar) {
        // The highlighted button comes from the binding rather than from the settings copy, so the
        // binding and presetOf have to agree for the row and its help text to match.
        Preset current = secondMenuBarPreset.get();
        std::vector<Node> presetButtons;
        for (Preset p : allCases<Preset>()) {
            presetButtons.push_back(choice(presetTitle(p), p == current, presetTooltip(p),
                                           [binding = secondMenuBarPreset, p] { binding.set(p); }));
        }
        rows.push_back(view(CompactDivider{}));
        rows.push_back(vellHelp(compactRow("Rows shown in Second Menu Bar", choices(presetButtons)),
                                rowsShownSummary(s)));
        if (current == Preset::power) {
            bool expanded = showBrowseRowCustomization.get();
            Binding<bool> flag = showBrowseRowCustomization;
            rows.push_back(view(CompactDivider{}));
            rows.push_back(compactRow("Custom rows", Button(expanded ? "Hide" : "Show",
                                                            [flag] {
                                                                // The flag is read again at the click instead of
                                                                // using the expanded value captured while building,
                                                                // so the toggle starts from the state that holds at
                                                                // that moment.
                                                                withAnimation(
                                                                    Animation::easeInOut(0.18),
                                                                    [&] { flag.set(!flag.get()); });
                                                            })
                                                         .buttonStyle(VellActionButtonStyle())
                                                         .help("Show or hide row-level options.")));
            if (expanded) {
                rows.push_back(view(CompactDivider{}));
                // Writes the field without going through applyPreset. Switching Visible off here
                // leaves the preset at power as long as Always Hidden stays on, so these rows
                // remain in place.
                rows.push_back(
                    view(CompactToggle{"Show Visible row", std::nullopt, Color::white(),
                                       settings.field(&TovelinSettings::secondMenuBarShowVisible)})
                        .help("Show the Visible destination row in the Second Menu Bar."));
                rows.push_back(view(CompactDivider{}));
                // Switching this off ends the power reading: presetOf then gives balanced or
                // minimal, depending on Visible.
                rows.push_back(
                    view(CompactToggle{
                             "Show Always Hidden row", std::nullopt, Color::white(),
                             settings.field(&TovelinSettings::secondMenuBarShowAlwaysHidden)})
                        .help("Show the Always Hidden destination row in the Second Menu Bar."));
            }
        }
    }

    rows.push_back(view(CompactDivider{}));
    LeftClickMode mode = leftClickMode.get();
    std::vector<Node> modeButtons;
    // Offered for both browse views; only the tooltip changes with the view, for example "Second
    // Menu Bar" in place of "Icon Panel".
    for (LeftClickMode m : allCases<LeftClickMode>()) {
        modeButtons.push_back(choice(leftClickTitle(m), m == mode,
                                     leftClickTooltip(m, s.useSecondMenuBar),
                                     [binding = leftClickMode, m] { binding.set(m); }));
    }
    rows.push_back(vellHelp(compactRow("Left-click Tovelin icon", choices(std::move(modeButtons))),
                            "Right-click the Tovelin icon to open the app menu."));

    return view(CompactSection{"Browse Icons", std::nullopt, Color::white(), std::move(rows)});
}

}  // namespace tovelin
