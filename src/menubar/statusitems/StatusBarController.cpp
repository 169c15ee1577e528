// The own status items: creation, looks, spacers, the frame tests and the click classification.
#include "menubar/statusitems/StatusBarController.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/StatusBarPositionSupport.h"
#include "platform/appkit/StatusBar.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Symbol.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/ShortcutRegistry.h"

namespace tovelin {

namespace {

using platform::Image;
using platform::Rect;
using platform::SymbolWeight;
using platform::appkit::Font;
using platform::appkit::StatusBar;
using position_store::kControllerLog;

/// The button of an item, when the item and its button exist.
std::shared_ptr<platform::appkit::StatusBarButton> buttonOf(
    const StatusBarController::ItemPointer& item) {
    // Gives null for an absent item as well as for an item without a button, so callers need only
    // the one test before they touch the look.
    return item ? item->button() : nullptr;
}

double spacerLength(StatusBarController::SpacerWidth width) {
    using Width = StatusBarController::SpacerWidth;
    switch (width) {
        case Width::compact:
            return 8;
        case Width::normal:
            return 12;
        case Width::wide:
            return 20;
    }
    // Reached only by a value outside the three enumerators, for example one cast from an integer;
    // it then counts as normal.
    return 12;
}

/// The screen a new always-hidden separator is seeded for when its caller names none: the one
/// that shows the own items, else the main screen, else the first one.
std::optional<platform::appkit::Screen> ownItemsScreen(const StatusBarController& controller) {
    // The main icon is asked before the separator, and an item counts only when its window reports
    // a screen. An item that does not exist yet or has lost its window therefore falls through to
    // the next source.
    for (const auto* item : {&controller.mainItem, &controller.separatorItem}) {
        if (auto screen = position_store::windowScreen(*item))
            return screen;
    }
    if (auto main = platform::appkit::Screen::main())
        return main;
    auto screens = platform::appkit::Screen::screens();
    if (!screens.empty())
        return screens.front();
    return std::nullopt;
}

}  // namespace

// The value takes no part in the order: two snapshots with the same scope and key but different
// values are unequal under ==, yet neither sorts before the other. "app" entries come before
// "currentHost" ones.
bool StatusItemVisibilityOverrideSnapshot::operator<(
    const StatusItemVisibilityOverrideSnapshot& other) const {
    if (scope != other.scope)
        return scope < other.scope;
    return key < other.key;
}

// ---- construction ---------------------------------------------------------------------------

StatusBarController::StatusBarController() {
    // Everything down to the seeding works on stored preferences and must come before the items
    // are made. An item takes up its stored position and visibility when it gets its autosave
    // name, so a later clean-up would miss it.
    clearVisibilityOverrides();
    applyPositionRecoveryMigrationIfNeeded();
    // Validation answers true when the stored positions no longer suit the screen. Only then are
    // the launch-safe anchors tried, and only when those could not be applied are the positions
    // reset and the screen's width recorded.
    if (validateDisplayWidthAtStartup(std::nullopt) &&
        !applyLaunchSafeRecoveryPositions(std::nullopt)) {
        resetAllPositions();
        if (auto screen = resolvePositionScreen(std::nullopt))
            setCalibratedScreenWidth(screen->frame().width());
    }
    // Forced anchors and seeding exclude each other: the first replaces what is stored, the second
    // only fills in what is absent.
    if (shouldForceAnchorOnLaunch())
        forceAnchorSeeds();
    else
        seedOrdinalPositionsIfMissing();
    createMainAndSeparator("main", "separator");
    styleMainAndSeparator();
    kControllerLog.info("StatusBarController initialized");
}

StatusBarController::ItemPointer StatusBarController::makeItem(double length,
                                                               std::string_view label,
                                                               const std::string& autosaveName) {
    ItemPointer item = StatusBar::system().statusItem(length);
    disableInteractiveRemoval(*item, label);
    // The name comes before the visibility on purpose: taking the name can bring back a stored
    // "not shown" state, and the call after it then makes the item visible. Any position the item
    // should start from must be stored before this line.
    item->setAutosaveName(autosaveName);
    item->setVisible(true);
    return item;
}

// With either of these flags set, a person could Command-drag the item off the menu bar, which
// would lose the icon or even end the program.
void StatusBarController::disableInteractiveRemoval(StatusItem& item, std::string_view label) {
    constexpr unsigned kRemovalFlags =
        StatusItem::behaviorRemovalAllowed | StatusItem::behaviorTerminationOnRemoval;
    const unsigned behavior = item.behavior();
    if ((behavior & kRemovalFlags) == 0)
        kControllerLog.debug("Interactive removal disabled for %{public}s", label);
    else
        kControllerLog.info("Removed interactive removal behavior for %{public}s", label);
    // Clears just the two removal bits and leaves other behavior bits as they were. It is written
    // even when neither was set; the test above only chooses the log level.
    item.setBehavior(behavior & ~kRemovalFlags);
}

void StatusBarController::createMainAndSeparator(std::string_view mainLabel,
                                                 std::string_view separatorLabel) {
    // Assigning the new items drops this controller's references to the former ones. The names are
    // asked for at this moment, so a caller that advances the autosave version must do so first.
    mainItem = makeItem(StatusItem::variableLength, mainLabel, mainAutosaveName());
    separatorItem = makeItem(kSeparatorCreationLength, separatorLabel, separatorAutosaveName());
}

void StatusBarController::styleMainAndSeparator() {
    if (auto button = buttonOf(separatorItem))
        button->setIdentifier(std::string(kSeparatorIdentifier));
    // Besides the title, this brings the separator from its creation length of 20 down to the
    // slash length of 14.
    applyDividerStyle(DividerStyle::slash, false);
    if (auto button = buttonOf(mainItem)) {
        button->setTitle("");
        button->setImage(symbolImage(kDefaultMainSymbol));
    }
}

// Afterwards `mainItem` and `separatorItem` still point to the items taken off the bar, until
// `createMainAndSeparator` replaces them, while the always-hidden separator and the spacers are
// gone from the fields too. The result tells the caller whether there is an always-hidden
// separator to make again.
bool StatusBarController::removeAllItems() {
    const StatusBar bar = StatusBar::system();
    bar.removeStatusItem(mainItem);
    bar.removeStatusItem(separatorItem);
    // Read before the pointer is reset below; afterwards the answer would be lost.
    const bool hadAlwaysHidden = alwaysHiddenSeparatorItem != nullptr;
    if (alwaysHiddenSeparatorItem) {
        bar.removeStatusItem(alwaysHiddenSeparatorItem);
        alwaysHiddenSeparatorItem.reset();
    }
    for (const ItemPointer& spacer : spacerItems)
        bar.removeStatusItem(spacer);
    spacerItems.clear();
    return hadAlwaysHidden;
}

// ---- the always-hidden separator ------------------------------------------------------------

void StatusBarController::ensureAlwaysHiddenSeparator(bool enabled,
                                                      const std::optional<Screen>& seedScreen) {
    // A call with the section enabled and the separator present matches neither branch and changes
    // nothing, so repeated calls do no harm to the arrangement. With the section on at launch the
    // flag is still false and the kept position is used; after off and on again it is true and the
    // seed is used.
    if (enabled && !alwaysHiddenSeparatorItem) {
        createAlwaysHiddenSeparator(seedScreen, !alwaysHiddenSectionWasOff_);
    } else if (!enabled) {
        // Set before the early return, so a section that was disabled from the start, with no
        // separator to remove, also counts as having been off.
        alwaysHiddenSectionWasOff_ = true;
        if (!alwaysHiddenSeparatorItem)
            return;
        StatusBar::system().removeStatusItem(alwaysHiddenSeparatorItem);
        alwaysHiddenSeparatorItem.reset();
        auto defaults = platform::UserDefaults::standard();
        (void)defaults.removeObject(std::string(kPreferredPositionPrefix) +
                                    alwaysHiddenSeparatorAutosaveName());
        defaults.synchronize();
        kControllerLog.info("Always-hidden separator removed + position cleared");
    }
}

void StatusBarController::recreateAlwaysHiddenSeparator(const std::optional<Screen>& seedScreen) {
    if (alwaysHiddenSeparatorItem) {
        StatusBar::system().removeStatusItem(alwaysHiddenSeparatorItem);
        alwaysHiddenSeparatorItem.reset();
    }
    // Passes true whatever the flag says, and the stored position was not removed above, unlike in
    // `ensureAlwaysHiddenSeparator`. That is how the new separator finds its old slot again.
    createAlwaysHiddenSeparator(seedScreen, true);
}

void StatusBarController::createAlwaysHiddenSeparator(const std::optional<Screen>& seedScreen,
                                                      bool keptPosition) {
    // Where it stood is the person's arrangement (its position follows its slot); a new section
    // starts left of every icon. Either way no icon changes section.
    const std::optional<Screen> screen = seedScreen ? seedScreen : ownItemsScreen(*this);
    // Both branches write the position before `makeItem` gives the item its name, because the bar
    // places the item by what is stored under that name then.
    if (keptPosition) {
        seedAlwaysHiddenSeparatorPosition(screen);
    } else {
        const double seed = alwaysHiddenSeparatorSeedPosition(screen);
        kControllerLog.info("Seeding a new Always Hidden section's separator (%{public}f)", seed);
        setPreferredPosition(seed, alwaysHiddenSeparatorAutosaveName());
    }
    // From here the section counts as on, so a separator made again later takes its kept position
    // until the section is next disabled.
    alwaysHiddenSectionWasOff_ = false;
    ItemPointer item = makeItem(kAlwaysHiddenSeparatorLength, "always-hidden-separator",
                                alwaysHiddenSeparatorAutosaveName());
    if (auto button = item->button()) {
        button->setIdentifier(std::string(kAlwaysHiddenSeparatorIdentifier));
        button->setTitle("\u250A");
        button->setFont(Font::monospacedSystemFont(13, SymbolWeight::light));
        button->setImage(std::nullopt);
        button->setAlphaValue(0.5);
    }
    alwaysHiddenSeparatorItem = std::move(item);
    kControllerLog.info("Always-hidden separator created at ordinal 2");
}

// ---- looks ----------------------------------------------------------------------------------

void StatusBarController::applyDividerStyle(DividerStyle style, bool sectionHidden) {
    auto button = buttonOf(separatorItem);
    if (!button)
        return;
    // Starts from a neutral look because the styles leave different traces: without this an image
    // from `dot` or the system font from `pipeThin` would survive a change to `slash`. It also
    // undoes the disabled state of a hidden section.
    button->setImage(std::nullopt);
    button->setTitle("");
    button->setFont(Font::monospacedSystemFont(13));
    button->setEnabled(true);
    // Returns before `setLength`, since the separator's length is what does the hiding at that
    // time; setting 14 or 12 here would bring the hidden icons back.
    if (sectionHidden) {
        button->setAlphaValue(0);
        button->setEnabled(false);
        return;
    }
    // The length for `slash` and `backslash`; the three narrower marks lower it to 12.
    double length = 14;
    switch (style) {
        case DividerStyle::slash:
            button->setTitle("/");
            break;
        case DividerStyle::backslash:
            button->setTitle("\\");
            break;
        case DividerStyle::pipe:
            button->setTitle("|");
            length = 12;
            break;
        case DividerStyle::pipeThin:
            button->setTitle("\u2758");
            button->setFont(Font::systemFont(13, SymbolWeight::light));
            length = 12;
            break;
        case DividerStyle::dot:
            if (auto image =
                    platform::SymbolRegistry::current()->image("circle.fill", "Separator")) {
                image->setSize({6, 6});
                button->setImage(std::move(image));
            }
            length = 12;
            break;
    }
    separatorItem->setLength(length);
    button->setAlphaValue(0.7);
}

void StatusBarController::applyIconStyle(MenuBarIconStyle style, std::optional<Image> customIcon) {
    currentIconStyle = style;
    // A call without an image keeps the one stored earlier, so switching to another style and back
    // to `custom` needs no new image.
    if (customIcon)
        customIconImage = std::move(customIcon);
    if (auto button = buttonOf(mainItem)) {
        button->setTitle("");
        button->setImage(iconImage(style));
    }
}

std::optional<Image> StatusBarController::iconImage(MenuBarIconStyle style) const {
    if (style == MenuBarIconStyle::custom && customIconImage)
        return customIconImage;
    // Also reached by `custom` while no image is stored. A style without a symbol name and a
    // symbol the system lacks both end at the default symbol.
    if (auto name = symbolName(style))
        if (auto image = symbolImage(*name))
            return image;
    return symbolImage(kDefaultMainSymbol);
}

// Gives none when either the lookup or the configuration fails. The template flag lets the system
// tint the image to suit a light or dark menu bar.
std::optional<Image> StatusBarController::symbolImage(std::string_view name) {
    auto registry = platform::SymbolRegistry::current();
    auto symbol = registry->image(name, "Tovelin");
    if (!symbol)
        return std::nullopt;
    auto image = registry->configured(*symbol, {13, SymbolWeight::semibold});
    if (image)
        image->setTemplate(true);
    return image;
}

// ---- spacers --------------------------------------------------------------------------------

void StatusBarController::applySpacerLook(StatusItem& spacer, SpacerStyle style,
                                          SpacerWidth width) {
    spacer.setLength(spacerLength(width));
    disableInteractiveRemoval(spacer, "spacer");
    if (auto button = spacer.button()) {
        button->setTitle(style == SpacerStyle::line ? "\u2502" : "\u2022");
        button->setFont(Font::monospacedSystemFont(13));
        button->setImage(std::nullopt);
        button->setAlphaValue(0.7);
    }
}

void StatusBarController::updateSpacers(int count, SpacerStyle style, SpacerWidth width) {
    // Clamped before the conversion to an unsigned type: -1 becomes 0 and 15 becomes 12, whereas a
    // negative count converted directly would turn into a huge number.
    const auto wanted = static_cast<std::size_t>(std::clamp(count, 0, kMaximumSpacers));
    // Removes from the back, so the remaining spacers keep slots 0 to size - 1 and their autosave
    // names. Going from 3 to 1 takes away slots 2 and 1 and leaves slot 0 untouched.
    while (spacerItems.size() > wanted) {
        StatusBar::system().removeStatusItem(spacerItems.back());
        spacerItems.pop_back();
    }
    while (spacerItems.size() < wanted) {
        ItemPointer spacer = StatusBar::system().statusItem(spacerLength(width));
        disableInteractiveRemoval(*spacer, "spacer");
        // The size before the new spacer is appended is its slot: with two spacers present, the
        // third gets slot 2.
        spacer->setAutosaveName(spacerAutosaveName(static_cast<int>(spacerItems.size())));
        applySpacerLook(*spacer, style, width);
        spacerItems.push_back(std::move(spacer));
    }
    // Spacers that were there before get the current style and width here, even when the count did
    // not change.
    for (const ItemPointer& spacer : spacerItems)
        applySpacerLook(*spacer, style, width);
}

// ---- frame tests and clicks -----------------------------------------------------------------

bool StatusBarController::isFrameOnMenuBar(const std::optional<Rect>& frame,
                                           const std::optional<Rect>& screenFrame) {
    // A missing frame is never on the menu bar; a missing screen frame is passed on for the
    // manager's test to judge.
    return frame && MenuBarManager::isPlausibleStatusItemFrame(*frame, screenFrame);
}

bool StatusBarController::isItemOnMenuBar(const ItemPointer& item) {
    auto button = buttonOf(item);
    auto window = button ? button->window() : nullptr;
    if (!window)
        return false;
    const Rect frame = window->frame();
    std::optional<Rect> preferred;
    // The window's own screen is only a preference. When the window reports none, the frame is
    // still matched against the frames of all connected screens.
    if (auto screen = window->screen())
        preferred = screen->frame();
    std::vector<Rect> candidates;
    for (const Screen& screen : Screen::screens())
        candidates.push_back(screen.frame());
    return isFrameOnMenuBar(frame,
                            MenuBarManager::screenFrameContaining(preferred, candidates, frame));
}

StatusBarController::ClickType StatusBarController::clickType(
    const platform::appkit::Event& event) {
    using platform::appkit::EventType;
    using platform::appkit::ModifierFlags;
    // The order of the tests decides: a right button wins over everything, then events that are
    // not left presses or releases are settled, and only then do modifiers count.
    if (event.type == EventType::rightMouseDown || event.type == EventType::rightMouseUp)
        return ClickType::rightClick;
    // In AppKit button number 1 is the right button, so this also catches right-button events of
    // other types than press and release.
    if (event.buttonNumber == 1)
        return ClickType::rightClick;
    // Other events, such as a key press, count as a plain left click whatever modifiers are held.
    if (event.type != EventType::leftMouseDown && event.type != EventType::leftMouseUp)
        return ClickType::leftClick;
    // Control is tested before Option, following the Mac convention of Control-click as a
    // secondary click. A left click with both keys held is therefore a right click.
    if (has(event.modifierFlags, ModifierFlags::control))
        return ClickType::rightClick;
    if (has(event.modifierFlags, ModifierFlags::option))
        return ClickType::optionClick;
    return ClickType::leftClick;
}

std::shared_ptr<platform::appkit::Menu> StatusBarController::makeStatusMenu(
    const StatusMenuActions& actions) {
    using platform::appkit::MenuItem;
    using platform::appkit::ModifierFlags;
    auto menu = platform::appkit::Menu::make();
    auto add = [&](const std::string& title, const VellStandardMenu::Action& action) {
        // An action without a function adds no row, which is how a slot is left out of the menu.
        if (!action.perform)
            return;
        menu->addItem(
            VellStandardMenu::makeItem(title, actions.target, action, {}, ModifierFlags::none));
    };
    add("Browse Icons...", actions.browse);
    add("Show / Hide Icons", actions.toggle);
    // The two rows show the combinations of their named shortcuts, and follow their changes.
    auto shortcuts = platform::system::ShortcutRegistry::current();
    // The rows are found again by their titles, so these texts must stay identical to the ones
    // passed to `add` above; a title changed in one place only would leave its row without the
    // shortcut.
    shortcuts->bindMenuItem("searchMenuBar", menu->itemWithTitle("Browse Icons..."));
    shortcuts->bindMenuItem("toggleHiddenItems", menu->itemWithTitle("Show / Hide Icons"));
    menu->addItem(MenuItem::separator());
    add("Arrange Now", actions.arrange);
    add("Help / Repair...", actions.help);
    menu->addItem(MenuItem::separator());
    // Turns an empty action into an absent one, the form in which the update check and what's new
    // are handed to `populate`.
    auto optional = [](const VellStandardMenu::Action& action) {
        return action.perform ? std::optional<VellStandardMenu::Action>(action) : std::nullopt;
    };
    std::vector<VellStandardMenu::Item> extras;
    if (actions.donate.perform)
        extras.push_back(VellStandardMenu::makeItem("Donate...", actions.target, actions.donate, {},
                                                    ModifierFlags::none));
    VellStandardMenu::populate(
        *menu, "Tovelin", actions.target, actions.settings, optional(actions.checkForUpdates), {},
        actions.about, optional(actions.whatsNew), extras, actions.target, actions.quit, ",");
    return menu;
}

}  // namespace tovelin
