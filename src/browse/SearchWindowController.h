#pragma once
// The owner of the one browse window, in either of its modes: the Icon Panel (a titled floating
// window, 420 x 520, "Icon Panel") or the second menu bar (a borderless floating strip on every
// Space, right under the menu bar and right-aligned to the main icon). Both are real windows of
// our process: they stand in the desktop's window list and the display draws them. The window
// hosts the browse root view (`MenuBarSearchView`) and is kept when it is closed, so the next
// show in the same mode reuses it; only `transition` and `resetWindow` drop it.
//
// A browse session begins with every show (`isBrowseSessionActive`): hover reveals are suspended,
// the pending auto-rehide is cancelled and the visibility policy holds the icons open. It ends
// when the window is dismissed (`scheduleRehideAfterDismiss`), which resumes hover and schedules
// the rehide with a forced fallback. The window closes itself after a period without use (the
// idle close, voided by a generation and deferred while the pointer is inside or an activation
// from the second menu bar runs). `isMoveInProgress` is the move engine's: while a move runs the
// window is left alone.
//
// One process-wide instance, `shared()`, made on first use; main thread. The timers are main-loop
// tasks that hold the controller weakly; a newer show or session end cancels them through their
// handles. `show` and `toggle` are virtual so that tests can stand in for the window.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "browse/SecondMenuBarDiagnostics.h"
#include "platform/appkit/Window.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin {

/// The browse window's two modes.
enum class SearchWindowMode { findIcon, secondMenuBar };
/// "findIcon", "secondMenuBar", or "nil" for none.
std::string_view searchWindowModeText(std::optional<SearchWindowMode> mode);

class SearchWindowController : public platform::appkit::WindowDelegate,
                               public std::enable_shared_from_this<SearchWindowController> {
  public:
    using Mode = SearchWindowMode;

    static constexpr const char* windowDidShowNotification = "SearchWindowController.windowDidShow";
    static constexpr const char* iconMoveDidFinishNotification =
        "SearchWindowController.iconMoveDidFinish";
    static constexpr const char* setSearchTextNotification = "MenuBarSearchView.setSearchText";
    static constexpr const char* resetSearchNotification = "MenuBarSearchView.resetSearch";
    /// The prompt's reason when opening the window needs authentication.
    static constexpr const char* unlockReason = "Unlock hidden icons";

    /// Whether a request to show the window has already passed the authentication the settings
    /// require (the shell's URL and intent paths ask before they show).
    enum class ShowAuthorization { askWhenHidden, alreadyAuthorized };

    static std::shared_ptr<SearchWindowController> shared();
    ~SearchWindowController() override;

    // ---- Showing and dismissing ------------------------------------------------------------
    /// Shows the window in `mode` (none: the mode `useSecondMenuBar` selects), the Icon Panel's
    /// search field holding `searchText`. While the icons are hidden and the settings require
    /// authentication it asks first ("Unlock hidden icons"), unless the request was authorized
    /// already; a refusal shows nothing.
    virtual void show(std::optional<Mode> mode, std::optional<std::string> searchText,
                      ShowAuthorization authorization = ShowAuthorization::askWhenHidden);
    /// Dismisses the window when it is shown in the requested mode (unless a move runs), else
    /// shows it, after authentication when the settings require it.
    virtual void toggle(std::optional<Mode> mode = std::nullopt);
    /// Orders the window out and ends the session, unless a move runs; without `force` it waits
    /// while an activation from the second menu bar is recent.
    void close(bool force);
    /// Drops the window and, when it was visible, shows the other mode in its place.
    void transition(Mode mode);
    /// Drops the window; a visible one ends its session.
    void resetWindow();
    virtual bool isWindowVisible() const;
    /// What the root view's dismiss action does: order out and end the session (never defers).
    void dismissFromView();

    // ---- Session end, idle close and activation tracking ------------------------------------
    void scheduleRehideAfterDismiss(const std::string& reason);
    void schedulePanelIdleClose(Mode mode);
    void handlePanelIdleTimeout(Mode mode, std::int64_t generation, double delay);
    void noteBrowseActivationStarted();
    void noteBrowseActivationFinished();
    bool hasRecentSecondMenuBarActivation(platform::Date now) const;
    double rehideGraceInterval(std::optional<Mode> mode, platform::Date now) const;
    void scheduleForcedRehide(std::optional<Mode> mode, const std::string& reason, double delay);
    /// The rehide delay of a session end: the settings' delay (at least 1 s), or the activation
    /// grace when that is longer.
    static double sessionEndRehideDelay(double rehideDelay, double grace);
    /// How long the forced fallback waits after a session end whose rehide waits `delay`.
    static double forcedRehideWait(std::optional<Mode> mode, double delay);

    // ---- Relayout, diagnostics and snapshots -------------------------------------------------
    void scheduleSecondMenuBarRelayout();
    void relayoutSecondMenuBar();
    void recordSecondMenuBarRefresh(std::int64_t visibleCount, std::int64_t hiddenCount,
                                    std::int64_t alwaysHiddenCount, bool forced);
    SecondMenuBarDiagnostics currentSecondMenuBarDiagnostics() const;
    /// A PNG of the visible window's content, written to `path` when the snapshot path policy
    /// still allows it at the moment of writing (re-checked, folders made, then checked again).
    bool writeBrowsePanelSnapshot(const std::string& path);
    /// "browseWindowMode", "browseWindowFrame", "browseWindowAnchorValid",
    /// "browseWindowAnchorDeltaX", "browseWindowAnchorDeltaY".
    nlohmann::json browseWindowGeometrySnapshot() const;

    /// Places the window: the Icon Panel centred 20 points below the menu bar of the main
    /// screen; the second menu bar 4 points below the menu bar of the screen that shows the main
    /// icon, right-aligned to it, sized to its content when `fitContent`.
    void positionWindow(platform::appkit::Window& window, Mode mode, bool fitContent);

    // ---- Window delegate -------------------------------------------------------------------
    void windowWillClose(platform::appkit::Window&) override;
    void windowDidBecomeKey(platform::appkit::Window&) override {}
    void windowDidResignKey(platform::appkit::Window&) override {}

    // ---- State -------------------------------------------------------------------------------
    std::shared_ptr<platform::appkit::Window> window;
    std::optional<Mode> currentMode;
    platform::Task<void> panelIdleCloseTask;
    std::int64_t panelIdleCloseGeneration = 0;
    platform::Task<void> postDismissForceHideTask;
    platform::Task<void> secondMenuBarRelayoutTask;
    std::int64_t browseActivationInFlightCount = 0;
    std::optional<platform::Date> lastBrowseActivationFinishedAt;
    SecondMenuBarDiagnostics lastSecondMenuBarDiagnostics;
    /// Written only by the move task coordinator.
    bool isMoveInProgress = false;
    bool isBrowseSessionActive = false;

  protected:
    /// The show itself, once any authentication passed.
    void presentWindow(std::optional<Mode> mode, std::optional<std::string> searchText);

  private:
    std::shared_ptr<platform::appkit::Window> makeIconPanelWindow(
        const std::optional<std::string>& searchText);
    std::shared_ptr<platform::appkit::Window> makeSecondMenuBarPanel();
    /// The root view in a hosting view as the window's content, this controller its delegate.
    void host(platform::appkit::Window& target, bool isSecondMenuBar,
              const std::optional<std::string>& searchText);
    void enableAlwaysHiddenSectionIfNeeded(Mode mode);
    /// The mode `useSecondMenuBar` selects.
    Mode defaultMode() const;
    /// Where the window is expected for its current size (AppKit origin), or none.
    std::optional<platform::Point> expectedOrigin() const;
    std::string windowFrameText() const;
    void cancelTask(platform::Task<void>& task);
};

}  // namespace tovelin
