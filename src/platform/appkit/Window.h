#pragma once
// Windows (NSWindow): a frame in global AppKit coordinates (bottom-left origin, y up) on the
// desktop's screens, a style, a level and collection behaviour, key and main status, and a content
// view — usually the view layer's hosting view (ui/HostingView.h), which shows a root view and
// answers the window's fitting size.
//
// A window is a window-server window of our process: from its first ordering front (or the first
// read of its number) it has an entry in the desktop's window list, owned by our pid, with its
// frame, level and title, on screen while the window is visible. Closing tells the delegate
// (`windowWillClose`), orders the window out and, when it is released when closed, tears its
// content down and drops it from the application's windows; otherwise it can be shown again with
// its content as it was. `orderOut` only hides: no close, no delegate call.
//
// Input reaches a window as events: `sendEvent` takes a key event (to `keyDown`) or a mouse,
// scroll or move event whose location is in the window's content (top-left origin, y down),
// and hands it to the content view; the application routes the window server's events here
// (Application::sendEvent). The content view hears when the window comes on screen and goes.
//
// Windows are shared-owned (`Window::make`, or `std::make_shared` of a subclass) and belong to the
// main thread. The application keeps visible windows alive, as the window server does.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"
#include "platform/geometry/Geometry.h"
#include "platform/ui/Types.h"

namespace tovelin::platform::desktop {
class Desktop;
struct WindowSpec;
}  // namespace tovelin::platform::desktop

namespace tovelin::platform::appkit {

class Window;

/// A window's number in the window server's list.
using WindowNumber = std::uint32_t;

/// Style-mask bits with AppKit's values.
namespace WindowStyle {
inline constexpr std::uint64_t borderless = 0;
inline constexpr std::uint64_t titled = 1u << 0;
inline constexpr std::uint64_t closable = 1u << 1;
inline constexpr std::uint64_t miniaturizable = 1u << 2;
inline constexpr std::uint64_t resizable = 1u << 3;
inline constexpr std::uint64_t utilityWindow = 1u << 4;
inline constexpr std::uint64_t docModalWindow = 1u << 6;
inline constexpr std::uint64_t nonactivatingPanel = 1u << 7;
inline constexpr std::uint64_t unifiedTitleAndToolbar = 1u << 12;
inline constexpr std::uint64_t hudWindow = 1u << 13;
inline constexpr std::uint64_t fullScreen = 1u << 14;
inline constexpr std::uint64_t fullSizeContentView = 1u << 15;
}  // namespace WindowStyle

/// Window levels with AppKit's values.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int modalPanel = 8;
inline constexpr int mainMenu = 24;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
inline constexpr int screenSaver = 1000;
}  // namespace WindowLevel

/// Collection-behaviour bits with AppKit's values.
namespace CollectionBehavior {
inline constexpr std::uint64_t defaultBehavior = 0;
inline constexpr std::uint64_t canJoinAllSpaces = 1u << 0;
inline constexpr std::uint64_t moveToActiveSpace = 1u << 1;
inline constexpr std::uint64_t managed = 1u << 2;
inline constexpr std::uint64_t transient = 1u << 3;
inline constexpr std::uint64_t stationary = 1u << 4;
inline constexpr std::uint64_t participatesInCycle = 1u << 5;
inline constexpr std::uint64_t ignoresCycle = 1u << 6;
inline constexpr std::uint64_t fullScreenPrimary = 1u << 7;
inline constexpr std::uint64_t fullScreenAuxiliary = 1u << 8;
inline constexpr std::uint64_t fullScreenNone = 1u << 9;
}  // namespace CollectionBehavior

enum class BackingStore { buffered, retained, nonretained };
enum class TitleVisibility { visible, hidden };
enum class ToolbarStyle { automatic, expanded, preference, unified, unifiedCompact };
enum class AnimationBehavior { standard, none, documentWindow, utilityWindow, alertPanel };

/// The appearance names the system knows.
namespace AppearanceName {
inline constexpr const char* aqua = "NSAppearanceNameAqua";
inline constexpr const char* darkAqua = "NSAppearanceNameDarkAqua";
inline constexpr const char* accessibilityHighContrastAqua =
    "NSAppearanceNameAccessibilityHighContrastAqua";
inline constexpr const char* accessibilityHighContrastDarkAqua =
    "NSAppearanceNameAccessibilityHighContrastDarkAqua";
inline constexpr const char* vibrantDark = "NSAppearanceNameVibrantDark";
inline constexpr const char* vibrantLight = "NSAppearanceNameVibrantLight";
/// True for the names above; an appearance of another name cannot be made.
bool isKnown(const std::string& name);
bool isDark(const std::string& name);
}  // namespace AppearanceName

/// The root of a window's content. The view layer's hosting view is one; a test may use its own.
class ContentView {
  public:
    virtual ~ContentView() = default;
    /// The size the content wants (a window sized to its content uses it).
    virtual Size fittingSize() = 0;
    /// The window's content area changed size.
    virtual void setFrameSize(Size size) = 0;
    /// The part of the content area the window's own chrome covers (the title bar of a window
    /// whose content runs under it): content stays clear of it unless it asks otherwise.
    virtual void setSafeAreaInsets(EdgeInsets) {}
    virtual Size frameSize() const = 0;
    virtual void layoutSubtreeIfNeeded() {}
    virtual void displayIfNeeded() {}
    /// Input that reached the window (the content runs the application's local monitors): a
    /// key, or a mouse, scroll or move event at a point in the content. True when taken.
    virtual bool keyDown(const Event&) { return false; }
    virtual bool handleEvent(const Event&) { return false; }
    /// The window came on screen or left it (ordered out, miniaturized, closed).
    virtual void setWindowVisible(bool) {}
    /// A responder-chain action ("paste:"); true when something handled it.
    virtual bool tryToPerform(const std::string&) { return false; }
    /// The window joined or left; what the content's dismiss action and key fallback do.
    virtual void attach(std::function<void()> dismiss,
                        std::function<bool(const Event&)> unhandledKey) {
        (void)dismiss;
        (void)unhandledKey;
    }
    /// The window the view is now the content of (empty when it leaves it): what `view.window`
    /// answers inside the content.
    virtual void setWindow(std::weak_ptr<Window>) {}
    /// The appearance the content is drawn in (the window's, or the content view's own).
    virtual void setEffectiveAppearance(const std::string&) {}
    /// The window is gone for good (released when closed, or destroyed).
    virtual void teardown() {}

    /// The content view's own appearance, when set.
    std::optional<std::string> appearance;
};

/// What a window's content view controller offers.
class ViewController {
  public:
    virtual ~ViewController() = default;
    virtual std::shared_ptr<ContentView> view() = 0;
    /// Whether the controller answers an action by name ("setSizingOptions:").
    virtual bool respondsTo(const std::string&) const { return false; }
};

class WindowDelegate {
  public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidBecomeMain(Window&) {}
    virtual void windowDidResignMain(Window&) {}
    virtual void windowDidResize(Window&) {}
    virtual void windowDidMove(Window&) {}
};

class Window : public std::enable_shared_from_this<Window> {
  public:
    /// The title bar's height of a titled window whose content does not extend under it.
    static constexpr double titleBarHeight = 28;

    static std::shared_ptr<Window> make(Rect contentRect, std::uint64_t styleMask,
                                        BackingStore backing = BackingStore::buffered,
                                        bool defer = false);
    Window(Rect contentRect, std::uint64_t styleMask, BackingStore backing = BackingStore::buffered,
           bool defer = false);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // MARK: Look and behaviour

    const std::string& title() const { return title_; }
    void setTitle(std::string title) {
        title_ = std::move(title);
        syncServerWindow();
    }
    TitleVisibility titleVisibility() const { return titleVisibility_; }
    void setTitleVisibility(TitleVisibility v) { titleVisibility_ = v; }
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool v) { titlebarTransparent_ = v; }
    bool titlebarSeparatorShown() const { return titlebarSeparator_; }
    void setTitlebarSeparatorShown(bool v) { titlebarSeparator_ = v; }
    std::uint64_t styleMask() const { return styleMask_; }
    /// Changing the style keeps the frame; the content area follows (full-size content).
    void setStyleMask(std::uint64_t mask);
    BackingStore backingType() const { return backing_; }
    int level() const { return level_; }
    void setLevel(int level) {
        level_ = level;
        syncServerWindow();
    }
    std::uint64_t collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(std::uint64_t b) { collectionBehavior_ = b; }
    ToolbarStyle toolbarStyle() const { return toolbarStyle_; }
    void setToolbarStyle(ToolbarStyle s) { toolbarStyle_ = s; }
    AnimationBehavior animationBehavior() const { return animationBehavior_; }
    void setAnimationBehavior(AnimationBehavior a) { animationBehavior_ = a; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool v) { opaque_ = v; }
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool v) { hasShadow_ = v; }
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a) {
        alpha_ = a;
        syncServerWindow();
    }
    std::optional<ui::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<ui::Color> c) { backgroundColor_ = std::move(c); }
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    /// A click-through window: the window server hands the pointer's events to what lies below.
    void setIgnoresMouseEvents(bool v) {
        ignoresMouse_ = v;
        syncServerWindow();
    }
    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    void setAcceptsMouseMovedEvents(bool v) { acceptsMouseMoved_ = v; }
    bool isMovable() const { return movable_; }
    void setMovable(bool v) { movable_ = v; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool v) { movableByBackground_ = v; }
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool v) { releasedWhenClosed_ = v; }
    bool isRestorable() const { return restorable_; }
    void setRestorable(bool v) { restorable_ = v; }
    const std::string& frameAutosaveName() const { return frameAutosaveName_; }
    void setFrameAutosaveName(std::string n) { frameAutosaveName_ = std::move(n); }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool v) { hidesOnDeactivate_ = v; }
    /// The window's own appearance name (none: the application's).
    const std::optional<std::string>& appearance() const { return appearance_; }
    void setAppearance(std::optional<std::string> name);
    /// The appearance the window is drawn in: its own, else the application's effective one.
    std::string effectiveAppearance() const;

    // MARK: Geometry

    Rect frame() const { return frame_; }
    void setFrame(Rect frame, bool display = true);
    void setFrameOrigin(Point origin);
    /// The content area in the window's own coordinates (under the title bar when full-size).
    Rect contentLayoutRect() const;
    /// What of the content area the title bar covers: its height on top when the content runs
    /// under it (full-size content), else nothing.
    EdgeInsets safeAreaInsets() const;
    Size contentSize() const;
    /// Resizes the content (within the content minimum and maximum), keeping the top-left corner.
    void setContentSize(Size size);
    Size contentMinSize() const { return contentMinSize_; }
    void setContentMinSize(Size s) { contentMinSize_ = s; }
    Size contentMaxSize() const { return contentMaxSize_; }
    void setContentMaxSize(Size s) { contentMaxSize_ = s; }
    /// Frame sizes (content sizes plus the title bar).
    Size minSize() const;
    void setMinSize(Size s);
    Size maxSize() const;
    void setMaxSize(Size s);
    Rect frameRectForContentRect(Rect content) const;
    Rect contentRectForFrameRect(Rect frame) const;
    /// Centres the window on the main screen's visible frame: exactly across, a little above the
    /// middle (a third of the free height above it, two thirds below).
    void center();
    /// The screen the window is on: the one its frame overlaps most; none off every screen.
    std::optional<Screen> screen() const;

    // MARK: Ordering and status

    void makeKeyAndOrderFront();
    void orderFront();
    /// Front even when the application is not active.
    void orderFrontRegardless();
    void orderOut();
    void makeKey();
    void makeMain();
    /// Closes: the delegate's windowWillClose, then ordered out (and released when so set).
    void close();
    /// The close button: asks the delegate's windowShouldClose first.
    void performClose();
    void miniaturize();
    void deminiaturize();
    bool isMiniaturized() const { return miniaturized_; }
    bool isVisible() const { return visible_; }
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKey() const;
    /// Whether a click on the window makes it key.
    virtual bool becomesKeyOnClick() const { return canBecomeKey(); }
    virtual bool canBecomeMain() const;
    /// The window-server number (an entry in the desktop's window list from now on).
    WindowNumber windowNumber();
    /// True once closed with isReleasedWhenClosed.
    bool isReleased() const { return released_; }
    bool wasOrderedFrontRegardless() const { return orderedFrontRegardless_; }

    // MARK: Content

    void setDelegate(std::weak_ptr<WindowDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WindowDelegate> delegate() const { return delegate_.lock(); }
    void setContentView(std::shared_ptr<ContentView> view);
    const std::shared_ptr<ContentView>& contentView() const { return contentView_; }
    void setContentViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& contentViewController() const { return controller_; }

    // MARK: Input (from the display or a test)

    /// A key press for this window: the content (local monitors, views), then the main menu's
    /// key equivalents. True when handled.
    virtual bool keyDown(const Event& event);
    /// An event for this window: keys as `keyDown`; a mouse, scroll or move event at
    /// `locationInWindow` in the content (top-left origin) to the content view, unless the
    /// window is hidden or ignores mouse events. True when taken.
    bool sendEvent(const Event& event);
    /// Shorthands for `sendEvent` with a mouse event at a point in the content.
    bool mouseDown(Point contentPoint, ModifierFlags flags = ModifierFlags::none);
    bool mouseDragged(Point contentPoint, ModifierFlags flags = ModifierFlags::none);
    bool mouseUp(Point contentPoint, ModifierFlags flags = ModifierFlags::none);
    bool rightMouseDown(Point contentPoint);
    void mouseMoved(Point contentPoint);
    /// A point of the screen (global AppKit coordinates) in the content's coordinates.
    Point contentPointFromScreen(Point screenPoint) const;
    bool tryToPerform(const std::string& action);

  protected:
    friend class Application;
    void becomeKey();
    void resignKey();

  private:
    void ensureServerWindow();
    void syncServerWindow();
    desktop::WindowSpec serverSpec() const;
    void contentSizeChanged();
    void setVisible(bool visible);
    std::uint64_t styleMask_;
    BackingStore backing_;
    std::string title_;
    TitleVisibility titleVisibility_ = TitleVisibility::visible;
    bool titlebarTransparent_ = false;
    bool titlebarSeparator_ = true;
    int level_ = WindowLevel::normal;
    std::uint64_t collectionBehavior_ = CollectionBehavior::defaultBehavior;
    ToolbarStyle toolbarStyle_ = ToolbarStyle::automatic;
    AnimationBehavior animationBehavior_ = AnimationBehavior::standard;
    bool opaque_ = true;
    bool hasShadow_ = true;
    double alpha_ = 1;
    std::optional<ui::Color> backgroundColor_;
    bool ignoresMouse_ = false;
    bool acceptsMouseMoved_ = false;
    bool movable_ = true;
    bool movableByBackground_ = false;
    bool releasedWhenClosed_ = true;
    bool restorable_ = true;
    std::string frameAutosaveName_;
    bool hidesOnDeactivate_ = false;
    std::optional<std::string> appearance_;
    Rect frame_;
    Size contentMinSize_{0, 0};
    Size contentMaxSize_{1e300, 1e300};
    bool visible_ = false;
    bool miniaturized_ = false;
    bool released_ = false;
    bool closing_ = false;
    bool orderedFrontRegardless_ = false;
    std::optional<WindowNumber> serverNumber_;
    std::weak_ptr<desktop::Desktop> serverDesktop_;
    std::weak_ptr<WindowDelegate> delegate_;
    std::shared_ptr<ContentView> contentView_;
    std::shared_ptr<ViewController> controller_;
};

}  // namespace tovelin::platform::appkit
