/*
 * Builds the Appearance tab and carries out its choices. Body takes a copy of the settings for
 * what it shows and makes bindings for what the controls write, then puts four sections together
 * from them. Most controls just change the record through their binding. Two groups do more:
 * choosing the custom icon style opens a file panel and stores the image, and the layout controls
 * first change the record and then call applySpacing or resetSpacing, which carry the values over
 * to the system and tell it to refresh. The label functions turn stored numbers into the words or
 * percentages shown beside the controls.
 */
#include "settingsui/AppearanceSettingsView.h"

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/foundation/ProcessContext.h"
#include "settings/PersistenceService.h"
#include "settingsui/ColorHex.h"
#include "settingsui/MenuBarSpacingService.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using IconStyle = TovelinSettings::MenuBarIconStyle;
using DividerStyle = TovelinSettings::DividerStyle;
using SpacerStyle = TovelinSettings::SpacerStyle;

namespace {

/// The click area a record without a stored one shows.
constexpr std::int64_t kDefaultClickArea = 8;
/// What turning "Reduce space between icons" on stores for both values.
constexpr std::int64_t kReducedSpacing = 4;

// The one shape for the tab's switches, with no second line of text. The binding is moved into the
// control, so the caller decides what a change does.
Node appearanceToggle(std::string label, Binding<bool> isOn, const std::string& tooltip) {
    return view(CompactToggle{std::move(label), std::nullopt, Color::white(), std::move(isOn)})
        .help(tooltip);
}

// Takes the font by value, so only the copy is changed. Digits of equal width keep the text beside
// a stepper or slider from shifting as its number changes.
Font monospacedDigits(Font font) {
    font.monospacedDigit = true;
    return font;
}

// A style without an entry in the table falls back to the first one, so there is always a title
// and a symbol to show. The reference points into the static table and stays valid after the call.
const AppearanceSettingsView::IconStyleChoice& choiceFor(IconStyle style) {
    for (const auto& choice : AppearanceSettingsView::kIconStyles) {
        if (choice.style == style)
            return choice;
    }
    return AppearanceSettingsView::kIconStyles[0];
}

/// An integer setting as a stepper's number; a step writes the whole number it lands on.
Binding<double> steppedInteger(std::function<std::int64_t()> read,
                               std::function<void(std::int64_t)> write) {
    // The control works in doubles while the record holds integers. Rounding to the nearest
    // number, and not cutting off, means that a step arriving as 4.9999 is stored as 5 and not as
    // 4.
    return Binding<double>(
        [read] { return static_cast<double>(read()); },
        [write](double value) { write(static_cast<std::int64_t>(std::llround(value))); });
}

/// The divider-style picker's order, which is not the enumeration's.
const std::vector<std::pair<DividerStyle, std::string>>& dividerChoices() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::pair<DividerStyle, std::string>> choices{
        {DividerStyle::slash, "/  Slash"},          {DividerStyle::pipe, "|  Pipe"},
        {DividerStyle::backslash, "\\  Backslash"}, {DividerStyle::pipeThin, "\u2758  Thin Pipe"},
        {DividerStyle::dot, "\u2022  Dot"},
    };
    return choices;
}

// Decides whether the translucent background switch is offered: only from version 26 of the system
// on.
bool hasPlatformGlass() {
    return platform::ProcessContext::current()->operatingSystemVersion.isAtLeast(26);
}

}  // namespace

// ---- Labels ------------------------------------------------------------------------------------

std::string AppearanceSettingsView::cornerRadiusLabel(double cornerRadius) {
    // Compared as whole points without an integer conversion, so no stored value can overflow.
    double whole = std::trunc(cornerRadius);
    // The fraction is cut off first, so 6.9 counts as 6 and is "Subtle" and no value falls between
    // two ranges. The stepper's own values run 4 and 6 "Subtle", 8 and 10 "Soft", 12 and 14
    // "Round", 16 "Pill", 18 and 20 "Circle".
    if (whole >= 4 && whole <= 6)
        return "Subtle";
    if (whole >= 7 && whole <= 10)
        return "Soft";
    if (whole >= 11 && whole <= 14)
        return "Round";
    if (whole >= 15 && whole <= 17)
        return "Pill";
    // Takes whatever no range above matched. That includes not-a-number, for which every
    // comparison is false.
    return "Circle";
}

std::string AppearanceSettingsView::spacingLabel(std::int64_t value) {
    // The stepper offers 1 to 10, which these ranges split as 1 to 3, 4 to 6, 7 and 8, and then 9
    // and 10 for the last word. The 4 that the switch stores therefore reads "Normal".
    if (value >= 1 && value <= 3)
        return "Tight";
    if (value >= 4 && value <= 6)
        return "Normal";
    if (value == 7 || value == 8)
        return "Roomy";
    return "Wide";
}

std::string AppearanceSettingsView::clickAreaLabel(std::int64_t value) {
    // Split at the same numbers as spacingLabel but with words for a size, so the two must be
    // changed together if they are to keep in step.
    if (value >= 1 && value <= 3)
        return "Small";
    if (value >= 4 && value <= 6)
        return "Normal";
    if (value == 7 || value == 8)
        return "Large";
    return "Extra";
}

std::string AppearanceSettingsView::percentageLabel(double opacity) {
    // The fraction is cut off, not rounded: 0.856 becomes 85.6 and is shown as "85%".
    double percent = std::trunc(opacity * 100);
    // Only an edited file holds an opacity whose per cent does not fit an integer: show it
    // within a range that does.
    if (std::isnan(percent))
        percent = 0;
    // Not-a-number has to be replaced before this line, since clamp would let it through and its
    // conversion to an integer is undefined. Infinities end at the limits, which a 64-bit integer
    // holds with room to spare.
    percent = std::clamp(percent, -1e15, 1e15);
    return std::to_string(static_cast<std::int64_t>(percent)) + "%";
}

// ---- The main icon -----------------------------------------------------------------------------

void AppearanceSettingsView::selectIconStyle(IconStyle style) const {
    // The style is stored before the panel opens, so chooseCustomIcon starts from a record that
    // already says custom and has to take that back when no image is there to show.
    menuBarManager->settings.modify([style](TovelinSettings& s) { s.menuBarIconStyle = style; });
    if (style == IconStyle::custom)
        chooseCustomIcon();
}

void AppearanceSettingsView::chooseCustomIcon() const {
    namespace appkit = platform::appkit;
    appkit::OpenPanel panel;
    panel.title = "Choose a Menu Bar Icon";
    panel.allowedContentTypes = {appkit::ContentType::png, appkit::ContentType::jpeg,
                                 appkit::ContentType::tiff, appkit::ContentType::heic};
    panel.allowsMultipleSelection = false;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    // Fetched before the panel runs, because both outcomes need it: a cancelled panel asks it for
    // an earlier icon, and a chosen file is saved to it.
    auto store = menuBarManager->fileStore();
    if (panel.runModal() != appkit::ModalResponse::OK || !panel.url()) {
        // Cancelling keeps the custom style when an icon was saved before. Without one there would
        // be nothing to draw, so the style goes back to filter.
        if (!store->loadCustomIcon()) {
            menuBarManager->settings.modify(
                [](TovelinSettings& s) { s.menuBarIconStyle = IconStyle::filter; });
        }
        return;
    }
    // A file that cannot be read as an image ends the call before the store is touched, so an icon
    // saved earlier is kept.
    auto image = platform::Image::contentsOfFile(*panel.url());
    if (!image)
        return;
    // A template image is drawn from its opacity alone, which lets the menu bar give it the right
    // colour. The size is 18 by 18 whatever the proportions of the file. Both are set before the
    // save, so the store is handed the image in this form.
    image->setTemplate(true);
    image->setSize({18, 18});
    if (auto saved = store->saveCustomIcon(*image); !saved)
        std::cout << "[Tovelin] Failed to save custom icon: " << saved.error().description()
                  << std::endl;
    menuBarManager->settings.modify(
        [](TovelinSettings& s) { s.menuBarIconStyle = IconStyle::custom; });
}

// ---- Spacing -----------------------------------------------------------------------------------

void AppearanceSettingsView::applySpacing() const {
    const TovelinSettings& s = menuBarManager->settings.peek();
    // The spacing goes first, and the padding is tried only when it succeeded. Otherwise the
    // failed result is carried over into padding, so the one test below covers both steps and
    // prints the error of the one that failed.
    auto spacing = MenuBarSpacingService::setSpacing(s.menuBarSpacing);
    auto padding =
        spacing ? MenuBarSpacingService::setSelectionPadding(s.menuBarSelectionPadding) : spacing;
    if (!padding) {
        std::cout << "[Tovelin] Failed to apply spacing: " << padding.error().description()
                  << std::endl;
        // No refresh is announced after a failure. If only the padding failed, the spacing has
        // already been set and is not taken back.
        return;
    }
    MenuBarSpacingService::postRefreshNotifications();
}

void AppearanceSettingsView::resetSpacing() const {
    // Both values are emptied in the record before the system's are removed. An empty
    // menuBarSpacing is also what makes the switch read as off and hides the two steppers.
    menuBarManager->settings.modify([](TovelinSettings& s) { s.menuBarSpacing.reset(); });
    menuBarManager->settings.modify([](TovelinSettings& s) { s.menuBarSelectionPadding.reset(); });
    // The removal reports no failure, so the notifications always follow it.
    MenuBarSpacingService::resetAllSpacing();
    MenuBarSpacingService::postRefreshNotifications();
}

// ---- The tab -----------------------------------------------------------------------------------

Node AppearanceSettingsView::body(Scope& scope) const {
    // Ties this view to the manager, whose settings all the sections below are drawn from.
    scope.observe(*menuBarManager);
    // Handlers outlive this call, so they capture this copy, which shares the same manager.
    const AppearanceSettingsView self = *this;
    // One copy serves the whole build, so all the sections describe the same state even if a
    // setting changes meanwhile. Writes do not go through it: they use the binding on the next
    // line or the manager itself.
    const TovelinSettings s = menuBarManager->settings.get();
    Binding<TovelinSettings> settings = bind(menuBarManager->settings);
    auto store = menuBarManager->fileStore();

    // 1. Menu Bar Icon.
    const IconStyleChoice& current = choiceFor(s.menuBarIconStyle);
    Node currentSymbol = Empty();
    // When no image can be made for the symbol, the empty node stays in place and the menu shows
    // the title alone.
    if (auto image = StatusBarController::symbolImage(current.symbol)) {
        currentSymbol = ImageView(std::make_shared<const platform::Image>(std::move(*image)))
                            .renderingMode(true)
                            .foreground(Color::white())
                            .frame(16, 14);
    }
    Node menuLabel =
        HStack(std::move(currentSymbol), Text(current.title).foreground(Color::white()), Spacer(),
               Symbol("chevron.up.chevron.down")
                   .font(VellTypography::bodySemibold())
                   .foreground(Color::white().opacity(0.9)))
            .spacing(7)
            .alignment(Alignment::center())
            .padding(EdgeInsets{5, 10, 5, 10})
            .background(RoundedRectangle(6, true).fill(Color::white().opacity(0.1)));
    std::vector<Node> styleItems;
    for (const IconStyleChoice& choice : kIconStyles) {
        // Compares with the stored style and not with current: for a style missing from the table,
        // the button shows the first entry but no item gets a tick.
        bool isCurrent = choice.style == s.menuBarIconStyle;
        Node label = HStack(Symbol(choice.symbol).frame(16, std::nullopt), Text(choice.title),
                            when(isCurrent, [] { return Group(Spacer(), Symbol("checkmark")); }))
                         .spacing(7)
                         .alignment(Alignment::center());
        // The choice goes through selectIconStyle and not straight into the record, because
        // picking the custom style also has to open the file panel. The style is copied into the
        // handler.
        styleItems.push_back(Button(std::move(label), [self, style = choice.style] {
                                 self.selectIconStyle(style);
                             }).id(choice.title));
    }
    Node iconMenu = Menu(std::move(menuLabel), std::move(styleItems))
                        .buttonStyle(ButtonStyle::plain())
                        .frame(160, std::nullopt)
                        .help("Choose the Tovelin menu bar icon style");
    // This row exists only for the custom style. Its builder captures by reference, so it may run
    // only while body does.
    Node imageRow = when(s.menuBarIconStyle == IconStyle::custom, [&] {
        Node preview = Empty();
        // Loaded from the store at each build of the row. With no saved icon the preview stays
        // empty and the button still lets the user pick one.
        if (auto image = store->loadCustomIcon()) {
            preview = ImageView(std::make_shared<const platform::Image>(std::move(*image)))
                          .resizable()
                          .frame(18, 18);
        }
        Node choose = Button("Choose...", [self] {
                          self.chooseCustomIcon();
                      }).buttonStyle(VellActionButtonStyle());
        return Group(compactDivider(),
                     compactRow("Image", HStack(std::move(preview), std::move(choose))
                                             .spacing(8)
                                             .alignment(Alignment::center())));
    });
    Node iconSection = compactSection(
        "Menu Bar Icon", {compactRow("Icon", std::move(iconMenu)), std::move(imageRow)});

    // 2. Divider Style.
    Node dividerPicker =
        Picker<DividerStyle>("Style", settings.field(&TovelinSettings::dividerStyle),
                             dividerChoices())
            .labelsHidden()
            .frame(140, std::nullopt)
            .help("Character shown between visible and hidden icons");
    Binding<double> spacerStepper =
        steppedInteger([settings] { return settings.get().spacerCount; },
                       [settings](std::int64_t value) {
                           // Writes this one field through the binding, so the other settings are
                           // left as they are at the moment of the step and not as they were in
                           // the copy s.
                           settings.field(&TovelinSettings::spacerCount).set(value);
                       });
    Node spacerCount =
        HStack(Text(std::to_string(s.spacerCount))
                   .font(monospacedDigits(VellTypography::bodyMedium())),
               Stepper("", spacerStepper, 0, 12, 1)
                   .labelsHidden()
                   .accessibilityLabel("Movable visual dividers")
                   .help("Add small line or dot menu bar items. Command-drag them into place; "
                         "they do not create extra hidden sections."))
            .spacing(8)
            .alignment(Alignment::center());
    Binding<SpacerStyle> spacerStyle = settings.field(&TovelinSettings::spacerStyle);
    // Without any extra divider there is nothing whose look could be chosen, so the row appears
    // from a count of 1 on. The stored style is left alone while the row is hidden and shows again
    // when it returns.
    Node dividerLook = when(s.spacerCount >= 1, [&] {
        Node choices = HStack(view(VellSegmentedChoiceButton{
                                  "Line", s.spacerStyle == SpacerStyle::line,
                                  [spacerStyle] { spacerStyle.set(SpacerStyle::line); }}),
                              view(VellSegmentedChoiceButton{
                                  "Dot", s.spacerStyle == SpacerStyle::dot,
                                  [spacerStyle] { spacerStyle.set(SpacerStyle::dot); }}))
                           .spacing(6)
                           .frame(120, std::nullopt)
                           .help("Appearance of extra dividers");
        return Group(compactDivider(), compactRow("Divider look", std::move(choices)));
    });
    Node dividerSection = compactSection(
        "Divider Style",
        {compactRow("Style", std::move(dividerPicker)), compactDivider(),
         compactRow("Movable visual dividers", std::move(spacerCount)),
         view(VellInlineHelp{
             "Adds small line/dot menu bar items. Command-drag them into place. They "
             "do not create extra hidden sections or menu-bar layers."}),
         std::move(dividerLook)});

    // 3. Menu Bar Style.
    Binding<MenuBarAppearanceSettings> look = settings.field(&TovelinSettings::menuBarAppearance);
    // Refers into the copy s, so it is for reading during this build only. Changes go through
    // look, which reaches the same part of the live record.
    const MenuBarAppearanceSettings& a = s.menuBarAppearance;
    // One builder for the light and the dark row. The member pointers name the colour and opacity
    // fields to use, so the rows differ only in the arguments passed. Each pointer is used twice
    // for the opacity: on the copy for the text and on the binding for the slider.
    auto tintRow = [&](std::string label, std::string MenuBarAppearanceSettings::*colorField,
                       double MenuBarAppearanceSettings::*opacityField,
                       const std::string& tooltip) {
        Binding<std::string> colorText = look.field(colorField);
        // The record keeps the colour as text, while the colour well works with a Color. The text
        // is converted on each read and written back as hex on each pick. Opacity is switched off
        // in the well because it has its own field and slider.
        Binding<Color> well([colorText] { return colorFromHex(colorText.get()); },
                            [colorText](Color picked) { colorText.set(hexString(picked)); });
        Node controls =
            HStack(ColorPicker("", well).labelsHidden().attribute("supportsOpacity", false),
                   Text(percentageLabel(a.*opacityField))
                       .font(monospacedDigits(VellTypography::bodyMedium()))
                       .frame(35, std::nullopt, Alignment::trailing()),
                   Slider(look.field(opacityField), 0.05, 1.0, 0.05).frame(80, std::nullopt))
                .spacing(8)
                .alignment(Alignment::center())
                .help(tooltip);
        return compactRow(std::move(label), std::move(controls));
    };
    std::vector<Node> styleRows{
        appearanceToggle("Custom Appearance", look.field(&MenuBarAppearanceSettings::isEnabled),
                         "Apply custom colors and effects to the menu bar background")};
    // The detail rows are there only while the custom look is on. Switching it off hides them but
    // changes none of their values, so they return as they were.
    if (a.isEnabled) {
        // On an older system the row is left out, but a stored useLiquidGlass value is not changed
        // here.
        if (hasPlatformGlass()) {
            styleRows.push_back(compactDivider());
            styleRows.push_back(appearanceToggle(
                "Translucent Background", look.field(&MenuBarAppearanceSettings::useLiquidGlass),
                "Use macOS translucent glass effect"));
        }
        styleRows.push_back(compactDivider());
        styleRows.push_back(tintRow("Light Tint", &MenuBarAppearanceSettings::tintColor,
                                    &MenuBarAppearanceSettings::tintOpacity,
                                    "Tint color and intensity for light mode"));
        styleRows.push_back(compactDivider());
        styleRows.push_back(tintRow("Dark Tint", &MenuBarAppearanceSettings::tintColorDark,
                                    &MenuBarAppearanceSettings::tintOpacityDark,
                                    "Tint color and intensity for dark mode"));
        // Each row from here on pushes its own divider first, so a row that is left out leaves no
        // stray line behind.
        styleRows.push_back(compactDivider());
        styleRows.push_back(appearanceToggle("Shadow",
                                             look.field(&MenuBarAppearanceSettings::hasShadow),
                                             "Add subtle shadow below the menu bar"));
        styleRows.push_back(compactDivider());
        styleRows.push_back(appearanceToggle("Border",
                                             look.field(&MenuBarAppearanceSettings::hasBorder),
                                             "Add a thin border around the menu bar"));
        styleRows.push_back(compactDivider());
        styleRows.push_back(appearanceToggle(
            "Rounded Corners", look.field(&MenuBarAppearanceSettings::hasRoundedCorners),
            "Round the corners of the menu bar background"));
        // The radius matters only with rounded corners, so its row is nested under that switch and
        // needs both settings to be on.
        if (a.hasRoundedCorners) {
            // Bound to the stored double directly, with no rounding in between. The stepper moves
            // it by 2 between 4 and 20, and cornerRadiusLabel shows a word in place of the number.
            Binding<double> radius = look.field(&MenuBarAppearanceSettings::cornerRadius);
            styleRows.push_back(compactDivider());
            styleRows.push_back(compactRow(
                "Corner Radius", HStack(Text(cornerRadiusLabel(a.cornerRadius))
                                            .frame(50, std::nullopt, Alignment::trailing()),
                                        Stepper("", radius, 4, 20, 2)
                                            .labelsHidden()
                                            .accessibilityLabel("Corner Radius"))
                                     .spacing(8)
                                     .alignment(Alignment::center())
                                     .help("How rounded the corners are")));
        }
    }
    Node styleSection = compactSection("Menu Bar Style", std::move(styleRows));

    // 4. Menu Bar Layout.
    std::shared_ptr<MenuBarManager> manager = menuBarManager;
    // The switch has no field of its own: it is on exactly when a spacing is stored. It reads the
    // live record and not the copy s. The handlers share ownership of the manager, so it lives as
    // long as they do.
    Binding<bool> reduced([manager] { return manager->settings.get().menuBarSpacing.has_value(); },
                          [self, manager](bool on) {
                              // Switching off must end here; going on would store the reduced
                              // values again right after the reset.
                              if (!on) {
                                  self.resetSpacing();
                                  return;
                              }
                              // Both values are set to 4 before applySpacing, which reads them
                              // from the record and takes no arguments. Called earlier, it would
                              // send the old values. Any click area chosen before is replaced as
                              // well.
                              manager->settings.modify(
                                  [](TovelinSettings& t) { t.menuBarSpacing = kReducedSpacing; });
                              manager->settings.modify([](TovelinSettings& t) {
                                  t.menuBarSelectionPadding = kReducedSpacing;
                              });
                              self.applySpacing();
                          });
    std::vector<Node> layoutRows{
        appearanceToggle("Reduce space between icons", reduced,
                         "Make icons closer together (system-wide change, requires logout)")};
    // Tested before the dereference below. Without a stored spacing the two steppers and the note
    // are left out, which matches the switch reading as off.
    if (s.menuBarSpacing) {
        std::int64_t spacing = *s.menuBarSpacing;
        // A record may hold a spacing but no padding. The stepper then shows 8, read as "Large",
        // without storing it; a first step down stores 7. Until then applySpacing passes on the
        // empty value and not this 8.
        std::int64_t clickArea = s.menuBarSelectionPadding.value_or(kDefaultClickArea);
        // Reads the number copied at this build, while a step writes to the live record. The next
        // build brings a new copy, so the stepper counts on from the stored value.
        Binding<double> spacingStepper = steppedInteger(
            [spacing] { return spacing; },
            [self, manager](std::int64_t value) {
                manager->settings.modify([value](TovelinSettings& t) { t.menuBarSpacing = value; });
                // Each step is applied at once, and after the write, since applySpacing takes its
                // numbers from the record. It sends the click area along too, although only the
                // spacing changed.
                self.applySpacing();
            });
        Binding<double> clickAreaStepper =
            steppedInteger([clickArea] { return clickArea; },
                           [self, manager](std::int64_t value) {
                               manager->settings.modify([value](TovelinSettings& t) {
                                   t.menuBarSelectionPadding = value;
                               });
                               // Here too the order is store, then apply. The spacing is written
                               // again first, and if that fails the new click area stays in the
                               // record without reaching the system.
                               self.applySpacing();
                           });
        layoutRows.push_back(compactDivider());
        layoutRows.push_back(
            compactRow("Item Spacing", Stepper(spacingLabel(spacing), spacingStepper, 1, 10, 1)
                                           .help("Distance between menu bar icons")));
        layoutRows.push_back(compactDivider());
        layoutRows.push_back(
            compactRow("Click Area", Stepper(clickAreaLabel(clickArea), clickAreaStepper, 1, 10, 1)
                                         .help("Size of the clickable area around each icon")));
        layoutRows.push_back(compactDivider());
        layoutRows.push_back(view(VellInlineHelp{"Log out to verify changes."}));
    }
    Node layoutSection = compactSection("Menu Bar Layout", std::move(layoutRows));

    // The sections appear in the order given here, and moving them in leaves the local nodes
    // empty.
    return view(VellSettingsPage{{std::move(iconSection), std::move(dividerSection),
                                  std::move(styleSection), std::move(layoutSection)}});
}

}  // namespace tovelin
