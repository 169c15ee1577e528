// The browse window controller: its two windows, showing, toggling, closing, switching modes,
// dropping the window, and placing it.
#include "browse/SearchWindowController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "browse/KeyablePanel.h"
#include "browse/SearchService.h"
#include "browse/SearchServiceSupport.h"
#include "browse/views/MenuBarSearchView.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/HostingView.h"
#include "triggers/HoverService.h"

namespace tovelin {

namespace {

namespace appkit = platform::appkit;
namespace ui = platform::ui;

const platform::Logger kSearchWindowControllerLog{"com.tovelin.app", "SearchWindowController"};

// Starting sizes only. Placement moves the icon panel without resizing it, while the strip gets a
// width and height computed within limits.
constexpr platform::Size kIconPanelSize{420, 520};
constexpr platform::Size kSecondMenuBarSize{400, 140};
/// can join all Spaces, stationary, ignores cycle, full-screen auxiliary.
constexpr std::uint64_t kSecondMenuBarCollectionBehavior =
    appkit::CollectionBehavior::canJoinAllSpaces | appkit::CollectionBehavior::stationary |
    appkit::CollectionBehavior::ignoresCycle | appkit::CollectionBehavior::fullScreenAuxiliary;

// Parameters are taken by value because they must survive the suspension at co_await, when the
// caller's arguments may be gone. The weak pointer lets the controller go away while the question
// is open. A refusal leaves window and session state as they were; a grant enters show again as
// already authorized, so the question is not asked twice.
platform::Async<void> authenticateThenShow(std::weak_ptr<SearchWindowController> weak,
                                           std::optional<SearchWindowMode> mode,
                                           std::optional<std::string> searchText) {
    auto manager = MenuBarManager::shared();
    bool granted =
        co_await manager->visibilityWorkflow().authenticate(SearchWindowController::unlockReason);
    // Locked only after the wait, so that the coroutine does not own the controller while it is
    // suspended.
    auto self = weak.lock();
    if (!self || !granted)
        co_return;
    self->show(mode, std::move(searchText),
               SearchWindowController::ShowAuthorization::alreadyAuthorized);
}

/// The screen whose menu bar shows the main icon: its window's screen, else the main screen.
std::optional<appkit::Screen> mainIconScreen() {
    // Each link of the chain may be missing, for instance a status item without a button or a
    // button without a window, and any gap falls through to the main screen.
    if (auto item = MenuBarManager::shared()->mainStatusItem())
        if (auto button = item->button())
            if (auto w = button->window())
                if (auto screen = w->screen())
                    return screen;
    return appkit::Screen::main();
}

/// The right edge (AppKit) of the main icon's window, when there is one.
std::optional<double> mainIconRightEdge() {
    if (auto item = MenuBarManager::shared()->mainStatusItem())
        if (auto button = item->button())
            if (auto w = button->window())
                return w->frame().maxX();
    return std::nullopt;
}

}  // namespace

std::string_view searchWindowModeText(std::optional<SearchWindowMode> mode) {
    if (!mode)
        return "nil";
    return *mode == SearchWindowMode::findIcon ? "findIcon" : "secondMenuBar";
}

std::shared_ptr<SearchWindowController> SearchWindowController::shared() {
    // The object has to be owned by a shared_ptr, because the authentication coroutine, the
    // dismiss closure and the window delegate all start from weak_from_this.
    return platform::Registry::instance<SearchWindowController>(
        [] { return std::make_shared<SearchWindowController>(); });
}

SearchWindowController::~SearchWindowController() {
    panelIdleCloseTask.cancel();
    postDismissForceHideTask.cancel();
    secondMenuBarRelayoutTask.cancel();
}

// Looks the manager up with find instead of shared, and settles on findIcon when there is none.
SearchWindowController::Mode SearchWindowController::defaultMode() const {
    auto manager = platform::Registry::find<MenuBarManager>();
    return manager && manager->settings.peek().useSecondMenuBar ? Mode::secondMenuBar
                                                                : Mode::findIcon;
}

// False also for a window that exists but is ordered out. Closing keeps such a window for the next
// show, so a non-null window does not mean a visible one.
bool SearchWindowController::isWindowVisible() const {
    return window && window->isVisible();
}

void SearchWindowController::cancelTask(platform::Task<void>& task) {
    task.cancel();
    task = {};
}

// ---- Show, toggle, close ----------------------------------------------------------------------

void SearchWindowController::show(std::optional<Mode> mode, std::optional<std::string> searchText,
                                  ShowAuthorization authorization) {
    auto manager = MenuBarManager::shared();
    // Reached from outside (a URL, an intent, a script), the window lists the hidden icons: it
    // asks as every reveal does, once, when the icons are hidden and the settings require it.
    if (authorization == ShowAuthorization::askWhenHidden &&
        manager->settings.peek().requireAuthToShowHiddenIcons &&
        manager->hidingService->state.get() == HidingState::hidden) {
        // The mode is passed on unresolved, so a missing mode takes the default that is set when
        // the window is presented, not the one set when the question was asked.
        platform::spawn(authenticateThenShow, weak_from_this(), mode, std::move(searchText));
        return;
    }
    presentWindow(mode, std::move(searchText));
}

// Brings up the window without asking for authorization, so callers must have settled that first.
// A window of the same mode is reused; one of the other mode is dropped and built anew.
void SearchWindowController::presentWindow(std::optional<Mode> requested,
                                           std::optional<std::string> searchText) {
    auto manager = MenuBarManager::shared();
    const Mode mode = requested.value_or(defaultMode());
    enableAlwaysHiddenSectionIfNeeded(mode);
    kSearchWindowControllerLog.info("show requested mode=%{public}s currentMode=%{public}s",
                                    searchWindowModeText(mode), searchWindowModeText(currentMode));
    // Tasks left over from an earlier dismissal or presentation are cancelled first, so that they
    // do not act on the window about to be shown.
    cancelTask(postDismissForceHideTask);
    cancelTask(secondMenuBarRelayoutTask);
    if (currentMode && *currentMode != mode)
        resetWindow();
    // Must follow resetWindow, which clears this flag when the old window was not visible.
    isBrowseSessionActive = true;
    bool built = false;
    if (!window) {
        currentMode = mode;
        window =
            mode == Mode::findIcon ? makeIconPanelWindow(searchText) : makeSecondMenuBarPanel();
        built = true;
    }
    window->setAppearance(std::string(appkit::AppearanceName::darkAqua));
    if (auto content = window->contentView()) {
        content->appearance = std::string(appkit::AppearanceName::darkAqua);
        content->setEffectiveAppearance(appkit::AppearanceName::darkAqua);
    }
    // A new icon panel received its search text when it was built. A reused one still holds its
    // earlier search, so it is told by notification to take the new text or, with none or an empty
    // one, to reset.
    if (mode == Mode::findIcon && !built) {
        auto& center = platform::NotificationCenter::defaultCenter();
        if (searchText && !searchText->empty())
            center.post(setSearchTextNotification, nullptr,
                        platform::UserInfo{{"searchText", *searchText}});
        else
            center.post(resetSearchNotification);
    }
    // Hovering and the pending rehide are both stopped before the window appears, so that the
    // icons are not hidden again while the panel lists them.
    if (manager->hoverService)
        manager->hoverService->setSuspended(true);
    manager->hidingService->cancelRehide();
    kSearchWindowControllerLog.info(
        "browse panel show (%{public}s) suspended rehide while panel is visible",
        searchWindowModeText(mode));
    // Placed before it is ordered front, so it does not appear in one spot and jump to another.
    // Passing false keeps the strip's present size, 400 by 140 for a new one.
    positionWindow(*window, mode, false);
    window->makeKeyAndOrderFront();
    appkit::Application::shared()->activate(true);

    // Recorded after the window is ordered front, so visibility and frame are those of the shown
    // window. Despite the name, the record is filled in for both modes.
    lastSecondMenuBarDiagnostics.showRequestedAt =
        SearchServiceSupport::isoTimestamp(platform::mainLoop().wallNow());
    lastSecondMenuBarDiagnostics.currentMode = std::string(searchWindowModeText(mode));
    lastSecondMenuBarDiagnostics.windowVisible = window->isVisible();
    lastSecondMenuBarDiagnostics.windowFrame = windowFrameText();
    lastSecondMenuBarDiagnostics.lastRelayoutReason = "show";
    if (mode == Mode::secondMenuBar) {
        kSearchWindowControllerLog.info(
            "secondMenuBar show frame=%{public}s visible=%{bool,public}d",
            lastSecondMenuBarDiagnostics.windowFrame, window->isVisible());
        scheduleSecondMenuBarRelayout();
    }
    platform::NotificationCenter::defaultCenter().post(windowDidShowNotification);
    schedulePanelIdleClose(mode);
}

void SearchWindowController::toggle(std::optional<Mode> mode) {
    const Mode requested = mode.value_or(defaultMode());
    // Only a visible window of the requested mode is closed; one in the other mode is replaced
    // through presentWindow. While a move is in progress the request is swallowed, neither closing
    // nor reopening anything.
    if (isWindowVisible() && currentMode && *currentMode == requested) {
        if (!isMoveInProgress) {
            window->orderOut();
            scheduleRehideAfterDismiss("close");
        }
        return;
    }
    auto manager = MenuBarManager::shared();
    // Unlike show, this asks whenever the setting is on, whatever the hiding state is.
    if (!manager->settings.peek().requireAuthToShowHiddenIcons) {
        presentWindow(mode, std::nullopt);
        return;
    }
    platform::spawn(authenticateThenShow, weak_from_this(), mode, std::nullopt);
}

// With force, only the delay after a recent strip activation is skipped; a move in progress still
// blocks the close. A deferred close arms the idle close again. The window is ordered out but
// kept, so the next show can reuse it.
void SearchWindowController::close(bool force) {
    if (isMoveInProgress)
        return;
    if (!force && hasRecentSecondMenuBarActivation(platform::mainLoop().wallNow())) {
        kSearchWindowControllerLog.info("close deferred during recent second menu bar activation");
        schedulePanelIdleClose(Mode::secondMenuBar);
        return;
    }
    if (window)
        window->orderOut();
    scheduleRehideAfterDismiss("close");
}

// The views reach this through the closure that host gives them. It does not defer after a recent
// activation as close does, so a dismissal from inside the window takes effect at once unless a
// move is running.
void SearchWindowController::dismissFromView() {
    if (isMoveInProgress)
        return;
    if (window)
        window->orderOut();
    scheduleRehideAfterDismiss("close");
}

void SearchWindowController::transition(Mode mode) {
    // Read before the window is dropped, since afterwards the answer would be false and nothing
    // would be presented again.
    const bool wasVisible = isWindowVisible();
    if (window) {
        window->orderOut();
        window->setContentView(nullptr);
    }
    window.reset();
    // With the mode cleared, presentWindow finds nothing to reset and builds the new window
    // directly. No rehide is scheduled here, because a visible window is replaced and browsing
    // goes on.
    currentMode.reset();
    kSearchWindowControllerLog.info(
        "transition requested to mode=%{public}s fromVisible=%{bool,public}d",
        searchWindowModeText(mode), wasVisible);
    if (wasVisible)
        presentWindow(mode, std::nullopt);
}

void SearchWindowController::resetWindow() {
    const bool wasVisible = isWindowVisible();
    if (window) {
        window->orderOut();
        window->setContentView(nullptr);
    }
    window.reset();
    currentMode.reset();
    kSearchWindowControllerLog.info("resetWindow invoked (wasVisible=%{bool,public}d)", wasVisible);
    // A visible window that is dropped counts as a dismissal and takes the rehide path. If nothing
    // was visible there is nothing to dismiss, and only the session flag is cleared.
    if (wasVisible)
        scheduleRehideAfterDismiss("resetWindow");
    else
        isBrowseSessionActive = false;
}

// Called as the window's delegate, for example when the title bar's close button is used. Ordering
// a window out does not count as closing it, so close and dismissFromView schedule their own
// rehide.
void SearchWindowController::windowWillClose(appkit::Window&) {
    if (isMoveInProgress)
        return;
    scheduleRehideAfterDismiss("windowWillClose");
}

// Changes the user's setting, not just this window: opening the icon panel with both settings off
// leaves alwaysHiddenSectionEnabled on. It is written only when it is off, which spares needless
// changes.
void SearchWindowController::enableAlwaysHiddenSectionIfNeeded(Mode mode) {
    if (mode != Mode::findIcon)
        return;
    auto manager = MenuBarManager::shared();
    const TovelinSettings& settings = manager->settings.peek();
    if (settings.useSecondMenuBar || settings.alwaysHiddenSectionEnabled)
        return;
    manager->settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
}

// ---- The two windows --------------------------------------------------------------------------

void SearchWindowController::host(appkit::Window& target, bool isSecondMenuBar,
                                  const std::optional<std::string>& searchText) {
    // The controller owns the window, the window its content view, and the view this closure. A
    // strong pointer here would close the circle and keep all of them alive for good, so both
    // closure and delegate get a weak one.
    std::weak_ptr<SearchWindowController> weak = weak_from_this();
    auto dismiss = [weak] {
        if (auto self = weak.lock())
            self->dismissFromView();
    };
    auto root =
        ui::view(MenuBarSearchView(isSecondMenuBar, SearchService::shared(), searchText, dismiss))
            .colorScheme(ui::ColorScheme::dark);
    target.setContentView(std::make_shared<ui::HostingView>(std::move(root)));
    target.setDelegate(weak);
}

std::shared_ptr<appkit::Window> SearchWindowController::makeIconPanelWindow(
    const std::optional<std::string>& searchText) {
    auto w = appkit::Window::make({{0, 0}, kIconPanelSize}, appkit::WindowStyle::titled |
                                                                appkit::WindowStyle::closable |
                                                                appkit::WindowStyle::resizable);
    w->setTitle("Icon Panel");
    w->setTitlebarSeparatorShown(true);
    w->setBackgroundColor(ui::Color::windowBackground());
    w->setLevel(appkit::WindowLevel::floating);
    w->setHasShadow(true);
    w->setMovableByWindowBackground(true);
    // Closing must not release the window, because the controller's shared pointer still refers to
    // it and a later show reuses it.
    w->setReleasedWhenClosed(false);
    host(*w, false, searchText);
    return w;
}

std::shared_ptr<appkit::Window> SearchWindowController::makeSecondMenuBarPanel() {
    auto panel = std::make_shared<KeyablePanel>(platform::Rect{{0, 0}, kSecondMenuBarSize},
                                                appkit::WindowStyle::resizable);
    // A clear, non-opaque window without a title bar leaves the visible shape of the strip to its
    // content.
    panel->setBackgroundColor(ui::Color::clear());
    panel->setOpaque(false);
    panel->setLevel(appkit::WindowLevel::floating);
    panel->setCollectionBehavior(kSecondMenuBarCollectionBehavior);
    panel->setHasShadow(true);
    panel->setMovableByWindowBackground(true);
    // A panel can otherwise vanish as soon as another application becomes active; the strip has to
    // remain until it is dismissed.
    panel->setHidesOnDeactivate(false);
    panel->setAnimationBehavior(appkit::AnimationBehavior::utilityWindow);
    // The upper limits match the caps in positionWindow and should change with them. The lower
    // width differs: a user can shrink the strip to 180, while placement starts from at least 200.
    panel->setMinSize({180, 80});
    panel->setMaxSize({800, 500});
    panel->setAcceptsMouseMovedEvents(true);
    host(*panel, true, std::nullopt);
    return panel;
}

// ---- Placement ----------------------------------------------------------------------------------

void SearchWindowController::positionWindow(appkit::Window& target, Mode mode, bool fitContent) {
    if (mode == Mode::findIcon) {
        auto screen = appkit::Screen::main();
        if (!screen)
            return;
        const platform::Rect visible = screen->visibleFrame();
        const platform::Size size = target.frame().size;
        target.setFrameOrigin({visible.midX() - size.width / 2, visible.maxY() - size.height - 20});
        return;
    }
    // The strip stands under the menu bar that shows the main icon, which with a Space per
    // display need not be the main screen's.
    auto screen = mainIconScreen();
    if (!screen)
        return;
    const platform::Rect visible = screen->visibleFrame();
    auto content = target.contentView();
    // Layout has to run before the fitting size is read, or the size would describe the content as
    // it was before its last change.
    if (fitContent && content)
        content->layoutSubtreeIfNeeded();
    platform::Size desired = fitContent && content ? content->fittingSize() : target.frame().size;
    // The cap is applied after the floor, so on a very narrow screen the screen wins. On a 1440
    // point wide screen, a desired size of 950 by 60 becomes 800 by 80.
    double width = desired.width <= 200 ? 200 : desired.width;
    width = std::min(width, std::min(visible.width() - 20, 800.0));
    const double height = std::clamp(desired.height, 80.0, 500.0);
    // The strip's right edge lines up with the main icon's, and the left edge stays 10 points
    // inside the screen. With a width of 400, an anchor of 1300 gives x = 900; an anchor of 300
    // would give -100 and is moved to 10.
    const double anchor = mainIconRightEdge().value_or(visible.maxX() - 10);
    const double x = std::max(visible.minX() + 10, anchor - width);
    // The top edge 4 points below the menu bar: the visible frame's top on every screen.
    const double y = visible.maxY() - height - 4;
    target.setFrame({x, y, width, height}, true);
}

// Repeats the origin formulas of positionWindow, so the two must change together. It starts from
// the window's actual size and the screen the window is on, and moves nothing. The result is none
// without a window, a mode or a screen.
std::optional<platform::Point> SearchWindowController::expectedOrigin() const {
    if (!window || !currentMode)
        return std::nullopt;
    auto screen = window->screen();
    if (!screen)
        screen = appkit::Screen::main();
    if (!screen)
        return std::nullopt;
    const platform::Rect visible = screen->visibleFrame();
    const platform::Size size = window->frame().size;
    if (*currentMode == Mode::findIcon)
        return platform::Point{visible.midX() - size.width / 2, visible.maxY() - size.height - 20};
    const double anchor = mainIconRightEdge().value_or(visible.maxX() - 10);
    return platform::Point{std::max(visible.minX() + 10, anchor - size.width),
                           visible.maxY() - size.height - 4};
}

}  // namespace tovelin
