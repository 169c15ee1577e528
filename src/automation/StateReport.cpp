/*
 * Builds a plain-text report, mostly "key: value" lines, about the menu bar manager's status
 * items, geometry, stored preferences and settings. collectStateReport hops to the main thread and
 * runs stateReportText there. That function first gathers the status items and derives its
 * verdicts from them, then feeds a ReportWriter section by section, and the writer joins the lines
 * at the end. Small helpers turn absent items, buttons, windows, screens and numbers into "nil" or
 * "false", so a missing object still gets its line instead of dropping it.
 */
#include "automation/StateReport.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

namespace appkit = platform::appkit;
using platform::Rect;

namespace {

// Only read here. When nothing is stored, calibratedScreenWidth, storedWidthBucket and both
// displayBackupStored lines print "nil".
constexpr const char* kCalibratedScreenWidthKey = "Tovelin_CalibratedScreenWidth";
// AppKit keeps the position of a status item under this prefix followed by the item's autosave
// name, so the trailing space is part of the key.
constexpr const char* kPreferredPositionPrefix = "NSStatusItem Preferred Position ";
constexpr const char* kSuppressionHint =
    "possible macOS menu bar suppression: check System Settings > Menu Bar > Allow in Menu Bar "
    "for Tovelin";

std::string flag(bool value) {
    return value ? "true" : "false";
}

// One decimal, rounded: 1439.96 prints as "1440.0". An absent value prints "nil", which keeps it
// apart from a real "0.0".
std::string number(const std::optional<double>& value) {
    return value ? fmt::format("{:.1f}", *value) : "nil";
}

std::string text(const std::optional<std::string>& value) {
    return value ? *value : "nil";
}

/// The shortest decimal that reads back as the value, always with a fraction ("5.0"), then "s".
std::string secondsText(double value) {
    // The plain format may leave out the fraction of a whole number. A text that already has a
    // point or an exponent is left alone: 0.25 gives "0.25s", and 1e+20 must not become "1e+20.0".
    // Infinity and NaN get no fraction either, hence the finite test.
    std::string digits = fmt::format("{}", value);
    if (std::isfinite(value) && digits.find_first_of(".e") == std::string::npos)
        digits += ".0";
    return digits + "s";
}

std::optional<std::int64_t> widthBucket(const std::optional<double>& width) {
    if (!width || !std::isfinite(*width))
        return std::nullopt;
    return static_cast<std::int64_t>(std::round(*width));
}

std::string bucketText(const std::optional<std::int64_t>& bucket) {
    return bucket ? std::to_string(*bucket) : "nil";
}

// Reads the value as an untyped object and prints its description, so an entry of an unexpected
// type still shows up in the report. "nil" means that nothing was found under the key.
std::string storedValue(std::string_view key) {
    auto value = platform::UserDefaults::standard().object(key);
    return value ? value->description() : "nil";
}

std::string displayBackup(const std::optional<double>& width, std::string_view suffix) {
    // Written as a negated "greater than" so that NaN is refused together with zero and negative
    // widths; a plain "<= 0" would let NaN through into the key.
    if (!width || !(*width > 0))
        return "nil";
    return storedValue(StatusBarController::positionBackupKey(*width, suffix));
}

std::shared_ptr<appkit::StatusBarButton> buttonOf(const std::shared_ptr<appkit::StatusItem>& item) {
    return item ? item->button() : nullptr;
}

// The frame of the window that holds the button, not of the button itself. None when the item has
// no button or the button is not in a window yet.
std::optional<Rect> windowFrame(const std::shared_ptr<appkit::StatusBarButton>& button) {
    if (!button || !button->window())
        return std::nullopt;
    return button->window()->frame();
}

// None has three causes the caller cannot tell apart: no button, no window, or a window that is on
// no screen.
std::optional<appkit::Screen> windowScreen(const std::shared_ptr<appkit::StatusBarButton>& button) {
    if (!button || !button->window())
        return std::nullopt;
    return button->window()->screen();
}

std::optional<Rect> frameOf(const std::optional<appkit::Screen>& screen) {
    if (!screen)
        return std::nullopt;
    return screen->frame();
}

bool isVisible(const std::shared_ptr<appkit::StatusItem>& item) {
    return item && item->isVisible();
}

/// Lines are joined with line feeds; a section after the first starts with a blank line.
class ReportWriter {
  public:
    // The key carries its own indentation: callers put two spaces before keys that stand below a
    // heading.
    void line(std::string key, const std::string& value) {
        lines_.push_back(std::move(key) + ": " + value);
    }
    void heading(const std::string& title) {
        // The empty entry becomes the blank line before the title once the lines are joined, so
        // callers must not add a section() before a heading.
        lines_.emplace_back();
        lines_.push_back(title + ":");
    }
    void section() { lines_.emplace_back(); }
    // The text may hold line feeds of its own; it is stored as one entry and comes out unchanged.
    void raw(std::string text) { lines_.push_back(std::move(text)); }
    // Line feeds go only between entries, so the report does not end with one unless the last
    // entry does.
    std::string text() const { return fmt::format("{}", fmt::join(lines_, "\n")); }

  private:
    std::vector<std::string> lines_;
};

// Writes the same lines with or without a button: a null one gives "nil" texts, hasTarget "false"
// and no frame. The screen line depends on `withScreen` alone, not on whether a screen was found.
void buttonSection(ReportWriter& w, const std::string& title,
                   const std::shared_ptr<appkit::StatusBarButton>& button, bool withScreen) {
    w.heading(title);
    w.line("  identifier", button ? text(button->identifier()) : "nil");
    w.line("  action", button ? text(button->action()) : "nil");
    w.line("  hasTarget", flag(button && button->hasTarget()));
    w.line("  windowFrame", describeFrame(windowFrame(button)));
    if (withScreen) {
        auto screen = windowScreen(button);
        w.line("  screen", screen ? screen->localizedName() : "nil");
    }
}

}  // namespace

std::string describeFrame(const std::optional<Rect>& frame) {
    if (!frame)
        return "nil";
    return fmt::format("x={:.1f} y={:.1f} w={:.1f} h={:.1f}", frame->origin.x, frame->origin.y,
                       frame->size.width, frame->size.height);
}

// Puts `n` spaces before the text and after each line feed: "a\nb" with 2 gives "  a\n  b". Blank
// lines are padded too, a text ending in a line feed ends in padding, and an empty text gives the
// padding alone. A negative `n` counts as 0, since converting it to size_t would ask for a huge
// string.
std::string indentLines(const std::string& text, int n) {
    const std::string pad(static_cast<std::size_t>(std::max(n, 0)), ' ');
    std::string out = pad;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += pad;
    }
    return out;
}

// Must run on the main thread, as collectStateReport arranges, because it reads live AppKit
// objects. All verdicts are computed before the first line is written, since several of them
// depend on each other and are printed in a different order.
std::string stateReportText(MenuBarManager& manager) {
    auto mainItem = manager.mainStatusItem();
    auto separatorItem = manager.separatorItem();
    auto alwaysHiddenItem = manager.alwaysHiddenSeparatorItem();
    auto mainButton = buttonOf(mainItem);
    auto separatorButton = buttonOf(separatorItem);
    auto alwaysHiddenButton = buttonOf(alwaysHiddenItem);
    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    const TovelinSettings& settings = manager.settings.peek();
    // May be null; every use below checks it. Without the service the report says "expanded", not
    // animating and no delimiter.
    HidingService* hiding = manager.hidingService.get();
    const HidingState hidingState = hiding ? hiding->state.peek() : HidingState::expanded;

    // ---- Derived values --------------------------------------------------------------------
    const auto mainScreen = windowScreen(mainButton);
    const auto separatorScreen = windowScreen(separatorButton);
    const std::optional<Rect> mainWindowFrame = windowFrame(mainButton);
    std::optional<Rect> mainScreenFrame = frameOf(mainScreen);
    // A main item whose window is on no screen is measured against the main screen, so a frame can
    // still be judged. The separator falls back to whatever this step settled on, which is why the
    // main item comes first.
    if (!mainScreenFrame)
        mainScreenFrame = frameOf(appkit::Screen::main());
    const std::optional<Rect> separatorWindowFrame = windowFrame(separatorButton);
    std::optional<Rect> separatorScreenFrame = frameOf(separatorScreen);
    if (!separatorScreenFrame)
        separatorScreenFrame = mainScreenFrame;
    // Prefers the main item's real screen, then the separator's. The main-screen fallback above is
    // left out on purpose of the name printed later: with neither window on a screen,
    // statusItemScreen prints "nil".
    const std::optional<appkit::Screen> statusItemScreen =
        mainScreen ? mainScreen : separatorScreen;

    const bool mainWindowValid =
        StatusBarController::isFrameOnMenuBar(mainWindowFrame, mainScreenFrame);
    const bool separatorWindowValid =
        StatusBarController::isFrameOnMenuBar(separatorWindowFrame, separatorScreenFrame);
    // Bundles what the order check needs. It takes the main item's window verdict from above, so
    // this must follow mainWindowValid.
    StatusItemPositionReadback readback;
    readback.hidingState = hidingState;
    readback.mainOnMenuBar = mainWindowValid;
    readback.separatorVisible = isVisible(separatorItem);
    readback.separatorOriginX = resolver.getSeparatorOriginX(false);
    readback.mainLeftEdgeX = resolver.getMainStatusItemLeftEdgeX();
    const bool hiddenCollapsedSeparatorHealthy =
        StatusBarController::hasValidSeparatorOrder(readback);
    // The main item must be on the menu bar; the separator may fail its own frame test if the
    // order check passes. For example main true, separator false, order healthy true gives true,
    // while main false gives false whatever the others say.
    const bool startupItemsValid =
        mainWindowValid && (separatorWindowValid || hiddenCollapsedSeparatorHealthy);

    // Stays "none" while the startup items count as valid, even if the separator's window failed
    // its frame test. Otherwise one item found off the menu bar is enough for the hint.
    std::string suppressionHint = "none";
    if (!startupItemsValid) {
        // Passes the screen the window is really on, without the main-screen fallback used for the
        // verdicts above, so an item on no screen is judged with no screen frame.
        const bool mainOff = StatusBarController::isItemFrameOffMenuBar(
            isVisible(mainItem), mainWindowFrame, frameOf(mainScreen));
        const bool separatorOff = StatusBarController::isItemFrameOffMenuBar(
            isVisible(separatorItem), separatorWindowFrame, frameOf(separatorScreen));
        if (mainOff || separatorOff)
            suppressionHint = kSuppressionHint;
    }

    // Unlike statusItemScreen, this width falls back to the main screen, so currentScreenWidth can
    // hold a number while statusItemScreenWidth prints "nil". It is none only when there is no
    // main screen either.
    std::optional<double> currentScreenWidth;
    if (statusItemScreen)
        currentScreenWidth = statusItemScreen->frame().width();
    else if (auto main = appkit::Screen::main())
        currentScreenWidth = main->frame().width();
    const std::optional<double> calibratedWidth =
        platform::UserDefaults::standard().doubleValue(kCalibratedScreenWidthKey);

    const std::vector<appkit::Screen> screens = appkit::Screen::screens();
    std::optional<appkit::Screen> pointerScreen;
    const platform::Point pointer = appkit::Event::mouseLocation();
    // The first screen that contains the pointer wins. If none does, pointerScreen stays none and
    // both of its lines print "nil".
    for (const auto& screen : screens) {
        if (screen.frame().contains(pointer)) {
            pointerScreen = screen;
            break;
        }
    }
    // Three states: true, false, or none when the preference is not known. None must print as
    // "unknown", never as false.
    const std::optional<bool> spansDisplays = StatusBarController::spansDisplaysPreference();

    ReportWriter w;

    // ---- Opening section -------------------------------------------------------------------
    const DelimiterItem* delimiter = hiding ? hiding->delimiterItem() : nullptr;
    w.line("hidingState", hidingState == HidingState::expanded ? "expanded" : "hidden");
    w.line("isAnimating", flag(hiding && hiding->isAnimating.peek()));
    w.line("delimiterConfigured", flag(delimiter != nullptr));
    w.line("delimiterLength", delimiter ? number(delimiter->length()) : "nil");
    w.line("isMenuOpen", flag(manager.isMenuOpen.peek()));
    w.line("isRevealPinned", flag(manager.isRevealPinned.peek()));
    w.line("shouldSkipHideForExternalMonitor", flag(manager.shouldSkipHideForExternalMonitor()));
    w.line("hasNotch", flag(manager.statusItemScreenHasNotch()));
    w.line("isOnExternalMonitor",
           flag(StatusItemScreenResolver::isExternalDisplay(
               manager.statusItemScreenResolver().resolveScreen(mainItem, separatorItem))));
    w.line("accessibilityGranted", flag(AccessibilityService::shared()->isGranted.peek()));

    // ---- Geometry ----------------------------------------------------------------------------
    w.section();
    // The separator readback above passed false to this call and this line passes true, so the
    // printed number need not be the one the order check judged.
    w.line("separatorOriginX", number(resolver.getSeparatorOriginX(true)));
    w.line("alwaysHiddenSeparatorOriginX", number(resolver.getAlwaysHiddenSeparatorOriginX()));
    w.line("mainIconLeftEdgeX", number(resolver.getMainStatusItemLeftEdgeX()));

    // ---- Status items --------------------------------------------------------------------------
    w.section();
    w.line("mainStatusItemVisible", flag(isVisible(mainItem)));
    // A manager without a status menu is reported as 0 items, the same as an empty menu.
    w.line("statusMenuItemCount",
           std::to_string(manager.statusMenu ? manager.statusMenu->numberOfItems() : 0));

    w.heading("statusItemForensics");
    w.line("  startupItemsValid", flag(startupItemsValid));
    w.line("  mainWindowValid", flag(mainWindowValid));
    w.line("  separatorWindowValid", flag(separatorWindowValid));
    w.line("  hiddenCollapsedSeparatorHealthy", flag(hiddenCollapsedSeparatorHealthy));
    w.line("  systemMenuBarSuppressionHint", suppressionHint);
    const auto overrides = StatusBarController::visibilityOverrideSnapshots();
    w.line("  visibilityOverrideCount", std::to_string(overrides.size()));
    // The first entry follows the key on its line; each further one starts a new line indented by
    // six spaces, so the whole list is still a single value for the writer.
    std::string overrideList;
    for (const auto& entry : overrides) {
        if (!overrideList.empty())
            overrideList += "\n      ";
        overrideList += entry.scope + ": " + entry.key + "=" + entry.value;
    }
    w.line("  visibilityOverrides", overrides.empty() ? "none" : overrideList);
    const std::string spansRaw = spansDisplays ? flag(*spansDisplays) : "unknown";
    // The preference says that one space spans the displays, which is the opposite of separate
    // spaces, hence the negation: spans true prints "false" here and "true" in the raw line below.
    // The summary's "disabled" and "enabled" also speak of separate spaces.
    w.line("  missionControlDisplaysHaveSeparateSpaces",
           spansDisplays ? flag(!*spansDisplays) : "unknown");
    w.line("  missionControlSpansDisplaysRaw", spansRaw);
    w.line("  missionControlSummary", !spansDisplays   ? "unknown"
                                      : *spansDisplays ? "likely disabled (spans-displays=true)"
                                                       : "likely enabled (spans-displays=false)");

    buttonSection(w, "mainButton", mainButton, true);
    buttonSection(w, "separatorButton", separatorButton, false);
    buttonSection(w, "alwaysHiddenSeparatorButton", alwaysHiddenButton, false);

    // ---- Stored preferences --------------------------------------------------------------------
    const auto& context = platform::ProcessContext::current();
    w.heading("prefsForensics");
    w.line("  bundleIdentifier", context && !context->mainBundle.bundleIdentifier.empty()
                                     ? context->mainBundle.bundleIdentifier
                                     : "nil");
    w.line("  autosaveVersion", std::to_string(StatusBarController::autosaveVersion()));
    w.line("  currentScreenWidth", number(currentScreenWidth));
    w.line("  currentScreenCount", std::to_string(screens.size()));
    w.line("  statusItemScreen", statusItemScreen ? statusItemScreen->localizedName() : "nil");
    w.line("  statusItemScreenWidth",
           number(statusItemScreen ? std::optional<double>(statusItemScreen->frame().width())
                                   : std::nullopt));
    w.line("  pointerScreen", pointerScreen ? pointerScreen->localizedName() : "nil");
    w.line("  pointerScreenWidth",
           number(pointerScreen ? std::optional<double>(pointerScreen->frame().width())
                                : std::nullopt));
    w.line("  calibratedScreenWidth", number(calibratedWidth));
    // The two buckets allow comparing the present and the calibrated width without fractions:
    // 1512.0 and 1512.3 differ above but both print 1512 here.
    w.line("  currentWidthBucket", bucketText(widthBucket(currentScreenWidth)));
    w.line("  storedWidthBucket", bucketText(widthBucket(calibratedWidth)));
    // A fixed autosave name, while the alwaysHiddenSeparator line further down asks
    // StatusBarController for its name. The prefix is made a std::string first because two
    // character pointers cannot be added.
    w.line("  legacyAlwaysHiddenSeparator",
           storedValue(std::string(kPreferredPositionPrefix) + "Tovelin_AlwaysHiddenSeparator"));
    // The backups are looked up with the unrounded width, once for the present screen and once for
    // the calibrated one. When both widths are equal, the Current and Stored lines read the same
    // keys.
    w.line("  displayBackupCurrentMain", displayBackup(currentScreenWidth, "main"));
    w.line("  displayBackupCurrentSeparator", displayBackup(currentScreenWidth, "separator"));
    w.line("  displayBackupStoredMain", displayBackup(calibratedWidth, "main"));
    w.line("  displayBackupStoredSeparator", displayBackup(calibratedWidth, "separator"));

    w.heading("nsStatusItemPreferredPositions");
    w.line("  main",
           storedValue(kPreferredPositionPrefix + StatusBarController::mainAutosaveName()));
    w.line("  separator",
           storedValue(kPreferredPositionPrefix + StatusBarController::separatorAutosaveName()));
    w.line("  alwaysHiddenSeparator",
           storedValue(kPreferredPositionPrefix +
                       StatusBarController::alwaysHiddenSeparatorAutosaveName()));

    // ---- Settings ------------------------------------------------------------------------------
    w.heading("settings");
    w.line("  autoRehide", flag(settings.autoRehide));
    w.line("  rehideDelay", secondsText(settings.rehideDelay));
    w.line("  findIconRehideDelay", secondsText(settings.findIconRehideDelay));
    w.line("  showOnHover", flag(settings.showOnHover));
    w.line("  showOnScroll", flag(settings.showOnScroll));
    w.line("  showOnClick", flag(settings.showOnClick));
    w.line("  hideApplicationMenusOnInlineReveal",
           flag(settings.hideApplicationMenusOnInlineReveal));
    w.line("  showOnUserDrag", flag(settings.showOnUserDrag));
    w.line("  showOnLowBattery", flag(settings.showOnLowBattery));
    w.line("  showOnAppLaunch", flag(settings.showOnAppLaunch));
    w.line("  showOnNetworkChange", flag(settings.showOnNetworkChange));
    w.line("  rehideOnAppChange", flag(settings.rehideOnAppChange));
    w.line("  requireAuthToShowHiddenIcons", flag(settings.requireAuthToShowHiddenIcons));
    w.line("  showDockIcon", flag(settings.showDockIcon));
    w.line("  hideMainIcon", flag(settings.hideMainIcon));
    w.line("  dividerStyle", std::string(rawValue(settings.dividerStyle)));
    // None is a setting of its own here, so it prints "default" rather than "nil".
    w.line("  menuBarSpacing",
           settings.menuBarSpacing ? std::to_string(*settings.menuBarSpacing) : "default");
    // Groups, hotkeys and the two item lists below are reported by size only; their contents do
    // not appear in this section.
    w.line("  iconGroups", std::to_string(settings.iconGroups.size()));
    w.line("  iconHotkeys", std::to_string(settings.iconHotkeys.size()));
    w.line("  disableOnExternalMonitor", flag(settings.disableOnExternalMonitor));
    w.line("  useSecondMenuBar", flag(settings.useSecondMenuBar));
    w.line("  hideAllOtherMenuBarItems", flag(settings.hideAllOtherMenuBarItems));
    w.line("  hideAllOtherVisibleItemCount",
           std::to_string(settings.hideAllOtherVisibleItemIds.size()));
    w.line("  alwaysHiddenSectionEnabled", flag(settings.alwaysHiddenSectionEnabled));
    w.line("  alwaysHiddenPinnedItemCount",
           std::to_string(settings.alwaysHiddenPinnedItemIds.size()));

    // ---- Diagnostics blocks ------------------------------------------------------------------
    w.heading("diagnostics");
    // Each service returns a finished text of its own; indenting every line by four keeps it
    // visibly below the "diagnostics" heading, deeper than the two-space keys.
    w.raw(indentLines(AccessibilityService::shared()->diagnosticsText(), 4));
    w.raw(indentLines(SearchService::shared()->lastActivationDiagnostics.reportText(), 4));
    w.raw(indentLines(
        SearchWindowController::shared()->currentSecondMenuBarDiagnostics().reportText(), 4));
    return w.text();
}

// May be started off the main thread: the hop reads everything there and hands back a finished
// string, so nothing that belongs to the main thread leaves it. The body awaits nothing and needs
// the hop's result at once, so its thread waits for the report.
platform::Async<std::string> collectStateReport() {
    std::optional<std::string> report =
        platform::syncOnMain([] { return stateReportText(*MenuBarManager::shared()); });
    // When the hop yields no result the report is an empty string, so callers can recognise that
    // case by emptiness; a report that was built has at least its fixed lines.
    co_return report.value_or(std::string());
}

}  // namespace tovelin
