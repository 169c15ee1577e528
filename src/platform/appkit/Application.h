#pragma once
// The application object (NSApplication.shared): activation policy, activation, termination with
// the delegate's answer, the Dock tile's badge, the beep, the appearance, the current event, the
// windows with their key and main window, the main menu and its key equivalents, the responder
// chain's actions ("paste:") and the modal sessions' answers (ApplicationModal.h).
//
// It is our process on the simulated desktop: the activation policy is our process's (a change the
// desktop makes behind the program's back is read at once), activating brings our process to the
// front, `isActive` is whether it is front. Without a desktop these are kept here.
//
// `shared()` makes the object on first use (`sharedIfExists()` tells whether it exists yet, for
// callers that must not make it); `resetShared()` gives a test a fresh one (windows closed,
// monitors, the pasteboard and the modal answers cleared). Main thread.
//
// Events the window server delivers to our process arrive at `sendEvent` (the application
// becomes the desktop's event sink when its first window shows): keys go to the key window (else
// the local monitors and the main menu's key equivalents), mouse, scroll and move events to our
// window under the pointer, in its content's coordinates (a drag and the up that ends it to the
// window that took the down; a window the pointer leaves hears it go), and what no window of
// ours takes only to the local monitors.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/ApplicationModal.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/Image.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::platform::appkit {

class Application;
class Window;
class Pasteboard;

/// The delegate's answer to a termination request.
enum class TerminateReply { terminateCancel = 0, terminateNow = 1, terminateLater = 2 };

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching(Application&) {}
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual TerminateReply applicationShouldTerminate(Application&) {
        return TerminateReply::terminateNow;
    }
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationOpenURLs(Application&, const std::vector<std::string>&) {}
    virtual std::shared_ptr<Menu> applicationDockMenu(Application&) { return nullptr; }
    virtual bool applicationShouldHandleReopen(Application&, bool hasVisibleWindows) {
        (void)hasVisibleWindows;
        return true;
    }
    virtual bool applicationShouldTerminateAfterLastWindowClosed(Application&) { return false; }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationDidResignActive(Application&) {}
};

/// The Dock tile: its badge label.
struct DockTile {
    std::optional<std::string> badgeLabel;
};

class Application : public std::enable_shared_from_this<Application> {
  public:
    static constexpr const char* didBecomeActiveNotification =
        "NSApplicationDidBecomeActiveNotification";
    static constexpr const char* didResignActiveNotification =
        "NSApplicationDidResignActiveNotification";
    static constexpr const char* willTerminateNotification =
        "NSApplicationWillTerminateNotification";
    static constexpr const char* didFinishLaunchingNotification =
        "NSApplicationDidFinishLaunchingNotification";

    static std::shared_ptr<Application> shared();
    static std::shared_ptr<Application> sharedIfExists();
    /// Closes every window and drops the application object, its monitors, pasteboard and
    /// modal answers: the next shared() is a fresh one.
    static void resetShared();

    void setDelegate(std::weak_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    // MARK: Launch and termination

    /// The delegate's will- and did-finish-launching (once).
    void finishLaunching();
    bool isRunning() const { return launched_; }
    /// Asks the delegate; with terminate-now runs applicationWillTerminate, posts the
    /// will-terminate notification and ends the run (the termination handler, by default the
    /// loop's quit). Terminate-later waits for replyToApplicationShouldTerminate.
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminated() const { return terminated_; }
    void setTerminationHandler(std::function<void()> handler) {
        terminationHandler_ = std::move(handler);
    }
    /// URLs opened with the application ("tovelin://…"): handed to the delegate.
    void openURLs(const std::vector<std::string>& urls);
    /// The Dock icon clicked while running: the delegate's reopen answer.
    bool reopen();
    /// The last window closed: terminates when the delegate says so.
    void lastWindowDidClose();

    // MARK: Activation

    ApplicationActivationPolicy activationPolicy() const;
    /// True (the platform's answer); takes effect at once.
    bool setActivationPolicy(ApplicationActivationPolicy policy);
    /// Something else changes our policy behind the program's back (tests).
    void changeActivationPolicyExternally(ApplicationActivationPolicy policy);
    void activate(bool ignoringOtherApps = false);
    void deactivate();
    bool isActive() const;
    /// Cooperative activation: lets `pid`'s application come forward when it asks next. The
    /// desktop always lets applications activate, so it is only remembered.
    void yieldActivation(int pid) { activationYieldedTo_ = pid; }
    std::optional<int> activationYieldedTo() const { return activationYieldedTo_; }
    void hide();
    bool isHidden() const { return hidden_; }

    // MARK: Look and sound

    DockTile& dockTile() { return dockTile_; }
    /// NSBeep / NSSound.beep(): counted.
    void beep() { ++beeps_; }
    int beepCount() const { return beeps_; }
    /// The application's appearance name (none: the system's).
    const std::optional<std::string>& appearance() const { return appearance_; }
    void setAppearance(std::optional<std::string> name);
    /// Its own, else the system's (which a test can set).
    std::string effectiveAppearance() const;
    void setSystemAppearance(std::string name) { systemAppearance_ = std::move(name); }
    /// The best match among `names` for the effective appearance (dark names for a dark one).
    std::optional<std::string> bestMatchingAppearance(const std::vector<std::string>& names) const;
    std::shared_ptr<const Image> applicationIconImage() const { return iconImage_; }
    void setApplicationIconImage(std::shared_ptr<const Image> image) {
        iconImage_ = std::move(image);
    }

    // MARK: Events, windows, menus

    std::optional<Event> currentEvent() const { return Event::current(); }
    /// An event the window server delivered to us, its location in global AppKit coordinates.
    /// True when a window took it.
    bool sendEvent(const Event& event);
    /// Every window not released, in creation order.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    std::shared_ptr<Window> mainWindow() const { return mainWindow_.lock(); }
    const std::shared_ptr<Menu>& mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }
    /// Sends an action up the responder chain from the key window (`to` none): true when
    /// something handled it ("paste:" into the focused text field).
    bool sendAction(const std::string& action);
    /// A key press with no window to take it: the main menu's key equivalents.
    bool performKeyEquivalent(const Event& event);

    ModalAnswers& modals() { return modals_; }
    std::shared_ptr<Pasteboard> generalPasteboard();

    // Internal: windows report themselves.
    void registerWindow(const std::shared_ptr<Window>& window);
    void windowBecameVisible(const std::shared_ptr<Window>& window);
    void windowBecameHidden(const std::shared_ptr<Window>& window);
    void windowReleased(const Window* window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void setMainWindow(const std::shared_ptr<Window>& window);
    void clearKeyWindow(const Window* window);

  private:
    std::optional<int> activationYieldedTo_;
    Application() = default;
    void postNotification(const char* name);
    void observeActivation();
    /// Tells the delegate and the default centre when we came to the front or left it, once per
    /// change, whether we asked for it or the desktop did.
    void activationChanged(bool front);
    void installEventSink();
    std::shared_ptr<Window> windowAt(Point screenPoint) const;

    std::weak_ptr<ApplicationDelegate> delegate_;
    bool launched_ = false;
    bool terminated_ = false;
    bool terminationPending_ = false;
    std::function<void()> terminationHandler_;
    ApplicationActivationPolicy policy_ = ApplicationActivationPolicy::regular;
    bool active_ = false;
    bool reportedActive_ = false;
    ObserverToken activationObserver_;
    bool hidden_ = false;
    std::optional<int> previousFront_;
    DockTile dockTile_;
    int beeps_ = 0;
    std::optional<std::string> appearance_;
    std::string systemAppearance_ = "NSAppearanceNameAqua";
    std::shared_ptr<const Image> iconImage_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::vector<std::shared_ptr<Window>> visibleWindows_;  // the window server keeps them
    std::weak_ptr<Window> keyWindow_, mainWindow_;
    std::weak_ptr<Window> mouseCapture_, pointerWindow_;
    std::weak_ptr<void> sinkDesktop_;
    std::shared_ptr<Menu> mainMenu_;
    ModalAnswers modals_;
    std::shared_ptr<Pasteboard> pasteboard_;
};

}  // namespace tovelin::platform::appkit
