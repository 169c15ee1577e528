/*
 * Draws a tinted or glass overlay over the menu bar in a borderless panel that ignores the mouse,
 * and decides when it may be seen. `updateAppearance` creates the panel on first use and starts a
 * repeating timer; system notifications, delayed refreshes and that timer then lead back to
 * `updateOverlayVisibility`, which hides the panel while the suppression policy gives a reason and
 * shows it otherwise. The view model carries settings, dark state and reduced transparency to the
 * drawn view, and the window level is derived from it too. When a suppression ends, a delayed
 * check of the status items' positions follows.
 */
#include "settingsui/MenuBarAppearanceService.h"

#include <fmt/format.h>
#include <algorithm>
#include <filesystem>

#include "app/MenuBarManager.h"
#include "automation/ScriptSnapshotPathPolicy.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/StatusBar.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/appkit/StatusItem.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/ScreenCapture.h"
#include "platform/system/WindowList.h"
#include "platform/system/Workspace.h"
#include "platform/ui/HostingView.h"

namespace tovelin {

namespace {

namespace appkit = platform::appkit;
using platform::Rect;

const platform::Logger kMenuBarAppearanceServiceLog{"com.tovelin.app", "MenuBarAppearance"};

constexpr const char* kInterfaceStyleKey = "AppleInterfaceStyle";
constexpr const char* kThemeChangedNotification = "AppleInterfaceThemeChangedNotification";
constexpr const char* kSuppressionEndedReason = "fullscreenSuppressionEnded";

/// The platform's rectangle text form, "{{x, y}, {w, h}}".
std::string rectText(const Rect& r) {
    // In a format string a doubled brace prints one brace, so the five opening braces at the start
    // are two printed ones and the start of the first placeholder. A bar at 0, 875 of 1440 by 25
    // gives "{{0, 875}, {1440, 25}}".
    return fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", r.origin.x, r.origin.y, r.size.width,
                       r.size.height);
}

const std::vector<std::string>& appearanceNames() {
    static const std::vector<std::string> names = {
        appkit::AppearanceName::aqua, appkit::AppearanceName::darkAqua,
        appkit::AppearanceName::accessibilityHighContrastAqua,
        appkit::AppearanceName::accessibilityHighContrastDarkAqua};
    return names;
}

bool isHighContrast(const std::string& name) {
    return name == appkit::AppearanceName::accessibilityHighContrastAqua ||
           name == appkit::AppearanceName::accessibilityHighContrastDarkAqua;
}

std::string lowercasedTrimmed(std::string text) {
    // The parameter is unsigned because `std::isspace` is undefined for negative values, which a
    // plain char can have for bytes above 127.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    // The reverse search's `base()` points just past the last character that is not a space. For
    // text made only of spaces the first erase has emptied the string, and this one removes
    // nothing.
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The appearance the overlay is drawn in: the system's light or dark choice (the menu bar's, not
/// this application's forced dark one), keeping a high-contrast base high-contrast.
std::optional<std::string> resolvedAppearance(const appkit::Application& app,
                                              std::optional<std::string> style) {
    std::string base = app.effectiveAppearance();
    // The best match is used just to learn whether the contrast is raised. Whether it is light or
    // dark is ignored, because that reflects this application's own look.
    std::optional<std::string> match = app.bestMatchingAppearance(appearanceNames());
    bool highContrast = match && isHighContrast(*match);
    std::optional<std::string> named;
    // A missing style becomes an empty string and so takes the last branch, as does an unknown
    // word. " Dark " becomes "dark"; with a high-contrast match the result is then the
    // high-contrast dark name.
    std::string wanted = style ? lowercasedTrimmed(*style) : std::string();
    if (wanted == "dark") {
        named = highContrast ? appkit::AppearanceName::accessibilityHighContrastDarkAqua
                             : appkit::AppearanceName::darkAqua;
    } else if (wanted == "light") {
        named = highContrast ? appkit::AppearanceName::accessibilityHighContrastAqua
                             : appkit::AppearanceName::aqua;
    } else {
        // The system removes the text in its light appearance: the menu bar is light then, even
        // though this application draws its own windows dark.
        named = highContrast ? appkit::AppearanceName::accessibilityHighContrastAqua
                             : appkit::AppearanceName::aqua;
    }
    if (!appkit::AppearanceName::isKnown(*named))
        return base;
    return named;
}

bool isDarkName(const std::string& name) {
    return name == appkit::AppearanceName::darkAqua ||
           name == appkit::AppearanceName::accessibilityHighContrastDarkAqua;
}

/// The dark state of an appearance: its best match among the four names is a dark one.
bool resolvesDark(const std::string& appearance) {
    // The four names are settled here directly: the two dark ones are dark, the two others light.
    // Any other name, such as a base handed through by `resolvedAppearance`, is left to the
    // platform's own test.
    if (isDarkName(appearance))
        return true;
    if (isHighContrast(appearance) || appearance == appkit::AppearanceName::aqua)
        return false;
    return appkit::AppearanceName::isDark(appearance);
}

bool applicationIsDark() {
    auto app = appkit::Application::shared();
    auto resolved =
        resolvedAppearance(*app, platform::UserDefaults::standard().string(kInterfaceStyleKey));
    return resolved && resolvesDark(*resolved);
}

}  // namespace

std::optional<std::string> standardizedFileURL(std::string_view path) {
    auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    // Blanks are cut from both ends. For an empty or blank path the first search stops at the end
    // and the second at the beginning, so `first >= last` holds and there is no result.
    auto first = std::find_if_not(path.begin(), path.end(), isBlank);
    auto last = std::find_if_not(path.rbegin(), path.rend(), isBlank).base();
    if (first >= last)
        return std::nullopt;
    std::string text(first, last);
    // A relative path is put under the working directory: " out.png " in /tmp becomes
    // "/tmp/out.png". If the working directory cannot be read, the root stands in for it. A path
    // starting with "~" is left for `standardizePath`.
    if (text.front() != '/' && text.front() != '~') {
        std::error_code error;
        auto cwd = std::filesystem::current_path(error);
        text = (error ? std::string("/") : cwd.string()) + "/" + text;
    }
    return platform::FileSystem::standardizePath(text);
}

// The delayed tasks and the timer hold weak references, so one that still fired would do nothing;
// cancelling takes them off the main loop as well.
MenuBarAppearanceService::~MenuBarAppearanceService() {
    cancelPendingOverlayRefreshes();
    if (pendingPostSuppressionValidationWorkItem)
        pendingPostSuppressionValidationWorkItem->cancel();
    if (visibilityReconciliationTimer)
        visibilityReconciliationTimer->cancel();
}

// Callbacks capture this instead of `this`, so that waiting in the main loop neither keeps the
// service alive nor leaves a dangling pointer. The service has to be owned by a shared pointer:
// otherwise the weak pointer is empty and the callbacks do nothing.
std::weak_ptr<MenuBarAppearanceService> MenuBarAppearanceService::weakSelf() {
    return weak_from_this();
}

// ---- What the manager calls -------------------------------------------------------------------

void MenuBarAppearanceService::updateAppearance(const MenuBarAppearanceSettings& settings) {
    if (settings.isEnabled) {
        // Creation comes first because it also makes the view model that receives the settings
        // below.
        if (!overlayWindow)
            createOverlayWindow();
        startVisibilityReconciliationTimer();
        if (overlayViewModel)
            overlayViewModel->settings.set(settings);
        // The level and the visibility are both worked out from the view model's settings, so
        // these calls must follow the `set` above; before it they would act on the previous
        // settings.
        updateOverlayWindowLevel();
        updateOverlayVisibility();
        return;
    }
    // The disabled settings are stored even though the panel is about to go. A delayed refresh
    // that is still pending reads `isEnabled` from here and hides the panel instead of bringing it
    // back.
    if (overlayViewModel)
        overlayViewModel->settings.set(settings);
    if (visibilityReconciliationTimer) {
        visibilityReconciliationTimer->cancel();
        visibilityReconciliationTimer.reset();
    }
    // The panel is hidden, not destroyed, and the observers stay too; enabling the overlay again
    // reuses them.
    if (overlayWindow)
        overlayWindow->orderOut();
}

void MenuBarAppearanceService::repositionOverlay() {
    if (!overlayWindow)
        return;
    Rect frame = menuBarFrame();
    overlayWindow->setFrame(frame, true);
    kMenuBarAppearanceServiceLog.debug("Repositioned overlay to %s", rectText(frame));
}

void MenuBarAppearanceService::scheduleOverlayRefreshes() {
    // A new event replaces the refreshes still pending from the last one, so quick application
    // switches do not pile up tasks. One update runs at once, and the delayed ones catch window
    // changes that settle later.
    cancelPendingOverlayRefreshes();
    updateOverlayVisibility();
    auto weak = weakSelf();
    for (double delay : kRefreshDelays) {
        pendingOverlayRefreshWorkItems.push_back(
            platform::mainLoop().postAfter(platform::seconds(delay), [weak] {
                if (auto self = weak.lock())
                    self->updateOverlayVisibility();
            }));
    }
}

bool MenuBarAppearanceService::writeOverlaySnapshot(const std::string& path) {
    // Brings the panel up to date before judging it. If the overlay is disabled or suppressed at
    // this moment, the panel is hidden and the snapshot fails.
    updateOverlayVisibility();
    if (!overlayWindow || !overlayWindow->isVisible() || !overlayWindow->contentView())
        return false;
    auto content = overlayWindow->contentView();
    // Layout and drawing are forced now, because the capture would otherwise run before pending
    // view changes reached the content.
    content->layoutSubtreeIfNeeded();
    content->displayIfNeeded();
    platform::Size size = content->frameSize();
    // The size is rounded to whole units and serves as a check alone: an empty content view ends
    // the call before anything is captured or written.
    Rect bounds = Rect{0, 0, size.width, size.height}.integral();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return false;
    auto url = standardizedFileURL(path);
    if (!url)
        return false;
    // Snapshots go only where automation may write them, as every snapshot writer's do.
    auto target = ScriptSnapshotPathPolicy::validate(*url);
    if (!target) {
        kMenuBarAppearanceServiceLog.error("appearance overlay snapshot write failed: %{public}s",
                                           ScriptSnapshotPathPolicy::description(target.error()));
        return false;
    }
    // The image is taken after the path has been accepted, so a refused path costs no capture. An
    // empty image counts as a failure and is not written.
    auto png = platform::system::ScreenCapture::captureContentViewPNG(*overlayWindow, 1);
    if (!png || png->empty())
        return false;
    if (auto written = ScriptSnapshotPathPolicy::write(*target, *png); !written) {
        kMenuBarAppearanceServiceLog.error("appearance overlay snapshot write failed: %{public}s",
                                           written.error().description());
        return false;
    }
    return true;
}

// ---- The panel -------------------------------------------------------------------------------

void MenuBarAppearanceService::createOverlayWindow() {
    if (overlayWindow)
        return;
    // Comes after the check for an existing panel, so the observers are set up along with the
    // first one.
    setupObservers();
    Rect frame = menuBarFrame();
    // The view model has to exist before the hosting view, which is built around it. Its dark
    // state is given at once so that the first drawing already matches the system.
    overlayViewModel = std::make_shared<MenuBarOverlayViewModel>(
        platform::system::Workspace::shared().accessibilityDisplayShouldReduceTransparency(),
        applicationIsDark());
    auto panel = appkit::Panel::make(frame,
                                     appkit::WindowStyle::borderless |
                                         appkit::WindowStyle::nonactivatingPanel |
                                         appkit::WindowStyle::fullSizeContentView,
                                     appkit::BackingStore::buffered, false);
    panel->setOpaque(false);
    panel->setBackgroundColor(platform::ui::Color::clear());
    panel->setHasShadow(false);
    // Only a starting level: `updateAppearance` calls `updateOverlayWindowLevel` once the settings
    // are in the view model.
    panel->setLevel(kGlassLevel);
    // The panel covers the whole menu bar, so without this it would take the clicks meant for the
    // menus and status items.
    panel->setIgnoresMouseEvents(true);
    // The panel appears in every space, stays in place while spaces change, is left out of window
    // cycling and may stand beside a full-screen window. Whether it is actually shown there is up
    // to the suppression policy.
    panel->setCollectionBehavior(
        appkit::CollectionBehavior::canJoinAllSpaces | appkit::CollectionBehavior::stationary |
        appkit::CollectionBehavior::ignoresCycle | appkit::CollectionBehavior::fullScreenAuxiliary);
    // The shared pointer owns the panel; releasing it on close as well would leave that pointer
    // dangling.
    panel->setReleasedWhenClosed(false);
    auto content = std::make_shared<platform::ui::HostingView>(
        platform::ui::view(MenuBarOverlayView{overlayViewModel}));
    content->setFrameSize(frame.size);
    panel->setContentView(content);
    // Stored before the appearance is applied, since `applyOverlayAppearance` returns early
    // without a window. The panel is not on screen yet; `updateOverlayVisibility` orders it in.
    overlayWindow = panel;
    applyOverlayAppearance();
    kMenuBarAppearanceServiceLog.info("Created menu bar overlay window at %s", rectText(frame));
}

std::optional<appkit::Screen> MenuBarAppearanceService::menuBarScreen() const {
    auto screenOf =
        [](const std::shared_ptr<appkit::StatusItem>& item) -> std::optional<appkit::Screen> {
        if (!item)
            return std::nullopt;
        auto button = item->button();
        if (!button || !button->window())
            return std::nullopt;
        return button->window()->screen();
    };
    // The screen is taken from where the own status items really are, main item first, then the
    // separator. An item without a button or window gives no answer, and the search goes on to the
    // overlay's own screen and then to the screen list.
    if (auto manager = menuBarManager.lock()) {
        if (auto s = screenOf(manager->mainStatusItem()))
            return s;
        if (auto s = screenOf(manager->separatorItem()))
            return s;
    }
    if (overlayWindow) {
        if (auto s = overlayWindow->screen())
            return s;
    }
    auto screens = appkit::Screen::screens();
    if (!screens.empty())
        return screens.front();
    return appkit::Screen::main();
}

Rect MenuBarAppearanceService::menuBarFrame() const {
    auto screen = menuBarScreen();
    // Without a screen a fixed frame is returned, so callers get a usable size and need no error
    // case.
    if (!screen)
        return {0, 0, 1920, 24};
    Rect frame = screen->frame(), visible = screen->visibleFrame();
    // The y axis points up, so the bar is the strip between the top of the visible area and the
    // top of the screen. With a screen top of 900 and a visible top of 875 the height is 25, and
    // the frame starts at y 875.
    double height = frame.maxY() - visible.maxY();
    // The two tops coincide when no space is reserved for the menu bar, for example while it hides
    // itself. The status bar's thickness then keeps the frame from being empty.
    if (height <= 0)
        height = appkit::StatusBar::system().thickness();
    kMenuBarAppearanceServiceLog.debug(
        "Menu bar frame calculation: screen=%s, visible=%s, height=%f", rectText(frame),
        rectText(visible), height);
    return {frame.minX(), frame.maxY() - height, frame.width(), height};
}

void MenuBarAppearanceService::updateOverlayWindowLevel() {
    if (!overlayWindow || !overlayViewModel)
        return;
    // Glass draws the menu bar through itself, so the panel goes under the status bar; a plain
    // tint stands at the status bar's own level.
    bool glass = overlayViewModel->settings.get().useLiquidGlass && systemHasPlatformGlass() &&
                 !overlayViewModel->reduceTransparency.get();
    int level = glass ? kGlassLevel : kPlainLevel;
    // The level is left alone when it already fits, which also keeps the log to real changes.
    if (overlayWindow->level() == level)
        return;
    overlayWindow->setLevel(level);
    kMenuBarAppearanceServiceLog.debug("Overlay window level → %ld", static_cast<long>(level));
}

void MenuBarAppearanceService::applyOverlayAppearance() {
    if (!overlayWindow)
        return;
    auto app = appkit::Application::shared();
    auto resolved =
        resolvedAppearance(*app, platform::UserDefaults::standard().string(kInterfaceStyleKey));
    // Window, content view and view model all get the same resolved appearance. If one were left
    // out, the system's colours and the overlay's own dark state could disagree.
    overlayWindow->setAppearance(resolved);
    if (auto content = overlayWindow->contentView()) {
        content->appearance = resolved;
        if (resolved)
            content->setEffectiveAppearance(*resolved);
    }
    if (overlayViewModel)
        overlayViewModel->isDarkAppearance.set(resolved && resolvesDark(*resolved));
}

// ---- Visibility ------------------------------------------------------------------------------

void MenuBarAppearanceService::updateOverlayVisibility() {
    if (!overlayWindow)
        return;
    // Disabled settings hide the panel before any window is examined, so delayed refreshes and
    // observers that still fire cannot show it.
    if (!overlayViewModel || !overlayViewModel->settings.get().isEnabled) {
        overlayWindow->orderOut();
        return;
    }
    MenuBarAppearanceSuppressionPolicy::Inputs inputs;
    // What cannot be found out, be it the front application, the screen or the window list, leaves
    // its input at the default; the policy is asked in any case.
    if (auto front = platform::system::Workspace::shared().frontmostApplication()) {
        inputs.frontProcess = front->processIdentifier();
        inputs.frontBundle = front->bundleIdentifier();
        // Zero is the platform's policy for regular applications, those with a Dock icon and a
        // menu bar of their own.
        inputs.frontNotRegular = front->activationPolicy() != 0;
        inputs.frontFullScreen =
            MenuBarAppearanceSuppressionPolicy::frontmostApplicationHasFullScreenWindow(
                front->processIdentifier());
    }
    if (auto screen = menuBarScreen())
        inputs.screen = screen->frame();
    namespace Option = platform::system::WindowListOption;
    if (auto list = platform::system::copyWindowInfo(Option::onScreenOnly |
                                                     Option::excludeDesktopElements)) {
        if (const auto* windows = list->ifArray())
            inputs.windows = *windows;
    }
    inputs.ownProcess = platform::ProcessContext::current()->processIdentifier;

    // The old reason is read before it is overwritten, because the end of a suppression shows only
    // as a change from a reason to none.
    auto previous = lastOverlaySuppressionReason;
    auto reason = MenuBarAppearanceSuppressionPolicy::suppressionReason(inputs);
    lastOverlaySuppressionReason = reason;
    if (reason) {
        kMenuBarAppearanceServiceLog.debug("Suppressing menu bar appearance overlay: %{public}s",
                                           rawValue(*reason));
        overlayWindow->orderOut();
        return;
    }
    // Runs once for each suppression that ends: the next update finds no previous reason. Going
    // from one reason to another returns above and schedules nothing.
    if (previous)
        schedulePostSuppressionValidation(*previous);
    // Applied on each showing update, not just on a theme notification, so the timer also corrects
    // an appearance that changed unnoticed.
    applyOverlayAppearance();
    // Ordering in is skipped while the panel is visible, since the timer comes through here again
    // and again.
    if (!overlayWindow->isVisible())
        overlayWindow->orderFrontRegardless();
}

void MenuBarAppearanceService::cancelPendingOverlayRefreshes() {
    for (auto& item : pendingOverlayRefreshWorkItems)
        item.cancel();
    pendingOverlayRefreshWorkItems.clear();
}

void MenuBarAppearanceService::startVisibilityReconciliationTimer() {
    // `updateAppearance` comes here on every change of the enabled settings; a running timer is
    // kept so that no second one starts beside it.
    if (visibilityReconciliationTimer)
        return;
    auto weak = weakSelf();
    visibilityReconciliationTimer =
        platform::mainLoop().scheduleRepeating(platform::seconds(kReconciliationInterval), [weak] {
            if (auto self = weak.lock())
                self->updateOverlayVisibility();
        });
}

void MenuBarAppearanceService::schedulePostSuppressionValidation(
    OverlaySuppressionReason endedReason) {
    // Only the newest request survives: if suppression ends twice within the delay, the wait
    // starts afresh and one validation runs.
    if (pendingPostSuppressionValidationWorkItem)
        pendingPostSuppressionValidationWorkItem->cancel();
    auto weak = weakSelf();
    pendingPostSuppressionValidationWorkItem = platform::mainLoop().postAfter(
        platform::seconds(kPostSuppressionValidationDelay), [weak, endedReason] {
            auto self = weak.lock();
            if (!self)
                return;
            // The manager and the hiding state are looked up when the delay is over, not when it
            // starts, as either may have changed by then.
            auto manager = self->menuBarManager.lock();
            // While the icons are shown nothing can have been pushed out of place.
            if (!manager || manager->hidingState.get() != HidingState::hidden)
                return;
            // The cached separator geometry is dropped before the validation is scheduled, so that
            // positions from before the suppression are not relied on. The end of a suppression is
            // handed on as a change of space, with no further delay.
            manager->invalidateSeparatorGeometryCache(kSuppressionEndedReason);
            manager->statusItemRecoveryWorkflow().schedulePositionValidation(
                MenuBarOperationCoordinator::PositionValidationContext::activeSpaceChanged, 0);
            manager->rearmAutoRehideAfterRecoveryReplay(kSuppressionEndedReason);
            kMenuBarAppearanceServiceLog.debug(
                "Scheduled status-item validation after overlay suppression ended (%{public}s)",
                rawValue(endedReason));
        });
}

// ---- Observers -------------------------------------------------------------------------------

void MenuBarAppearanceService::repositionAndRefresh() {
    // The frame is set first, so that a panel shown by the refresh appears in its new place.
    repositionOverlay();
    scheduleOverlayRefreshes();
}

void MenuBarAppearanceService::setupObservers() {
    // The first token stands for the whole set: once it exists, the others have been registered as
    // well, and a second call would replace them all.
    if (screenObserver)
        return;
    auto weak = weakSelf();
    // Turns a method into a notification callback that ignores the notification and does nothing
    // once the service is gone.
    auto handler = [weak](void (MenuBarAppearanceService::*action)()) {
        return [weak, action](const platform::Notification&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        };
    };
    using platform::NotificationQueue;
    auto& center = platform::NotificationCenter::defaultCenter();
    screenObserver = center.addObserver(appkit::Screen::didChangeScreenParametersNotification,
                                        nullptr, NotificationQueue::main,
                                        handler(&MenuBarAppearanceService::repositionAndRefresh));
    appearanceObserver = platform::DistributedNotificationCenter::defaultCenter().addObserver(
        kThemeChangedNotification, {}, handler(&MenuBarAppearanceService::applyOverlayAppearance));
    auto workspace = platform::system::Workspace::shared();
    auto& workspaceCenter = workspace.notificationCenter();
    using platform::system::Workspace;
    // Needs its own callback because the new value must reach the view model first: the level
    // depends on it. Turning reduced transparency on moves a glass overlay to the plain level.
    accessibilityObserver = workspaceCenter.addObserver(
        Workspace::accessibilityDisplayOptionsDidChangeNotification, nullptr,
        NotificationQueue::main, [weak](const platform::Notification&) {
            auto self = weak.lock();
            if (!self)
                return;
            if (self->overlayViewModel)
                self->overlayViewModel->reduceTransparency.set(
                    Workspace::shared().accessibilityDisplayShouldReduceTransparency());
            self->updateOverlayWindowLevel();
            self->updateOverlayVisibility();
        });
    // Each row ties a notification to the member that keeps its token and to the method it runs.
    // Activating an application just refreshes the visibility; the other events can also change
    // the menu bar's frame, so they reposition the panel first.
    const struct {
        const char* name;
        std::optional<platform::ObserverToken>* token;
        void (MenuBarAppearanceService::*action)();
    } workspaceObservers[] = {
        {Workspace::didActivateApplicationNotification, &appActivationObserver,
         &MenuBarAppearanceService::scheduleOverlayRefreshes},
        {Workspace::activeSpaceDidChangeNotification, &activeSpaceObserver,
         &MenuBarAppearanceService::repositionAndRefresh},
        {Workspace::didWakeNotification, &didWakeObserver,
         &MenuBarAppearanceService::repositionAndRefresh},
        {Workspace::screensDidWakeNotification, &screensDidWakeObserver,
         &MenuBarAppearanceService::repositionAndRefresh},
        {Workspace::sessionDidBecomeActiveNotification, &sessionDidBecomeActiveObserver,
         &MenuBarAppearanceService::repositionAndRefresh},
    };
    for (const auto& o : workspaceObservers)
        *o.token = workspaceCenter.addObserver(o.name, nullptr, NotificationQueue::main,
                                               handler(o.action));
}

}  // namespace tovelin
