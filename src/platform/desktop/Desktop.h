#pragma once
// The simulated desktop: one world of screens, a menu bar, running applications with their status
// items and windows, and the pointer. The facades in appkit/, ax/, events/ and system/ are the
// framework-shaped doors onto it; tests also drive it directly (launch an application, resize a
// screen, suppress an item, drop a dragged item on a point).
//
// The layers, from the bottom up; each includes only those below it:
// 1. Plain values: platform/geometry (points, rectangles, the coordinate conversion),
//    events/EventTypes.h (Quartz event values), ax/Element.h, ax/AXError.h and ax/Attributes.h
//    (Accessibility elements, values, codes and names), system/WorkspaceNotifications.h. They
//    include no facade and nothing of the world.
// 2. The world, this folder: the Desktop (its sources split by what they model: screens,
//    processes and windows, the menu bar and its status items, the status items' preferences;
//    World.h is their shared inside), its Accessibility side (AccessibilityWorld: state, cost,
//    faults and messages; AccessibilityTrees: the trees), its input side (InputWorld), the scenario
//    it starts from and the layout rules (MenuBarLayout). It includes only layer 1, the foundation
//    and the runtime, and never calls a facade.
// 3. The facades (appkit, ax, events, system): each stands for one framework; their sources call
//    into the world, their headers include nothing of it and name none of its types in their
//    public interface (handles hold a forward-declared world privately).
// 4. Start (platform/start): builds a world from a scenario, makes it current and connects it to
//    the facades (the application's event queue, the system stores). Only src/main and the
//    tests' fixtures start a desktop; the system's code reaches the platform through layer 3.
//
// It behaves as the other processes of a real machine, never as main-loop work:
// - Changes take effect when they are made, in the calling thread, and are stamped with the
//   runtime clock. Frames are evaluated when read: after every layout change (a drop, a length,
//   an item shown, hidden, added or removed, a launch or quit, a screen change) the items slide
//   linearly to their slots over the settle time, so a caller polling a frame on a blocked main
//   thread sees it move; a dragged item follows the pointer.
// - It is a screen's world: the pointer stays within the screens, and what is off every screen
//   (or under the camera housing, or the front application's menus) is off-screen in the window
//   list, never hit, clicked or picked up.
// - One mutex guards the world. It is never held while waiting or calling out: key-value
//   observations, notifications, callbacks and preference writes are collected under it and run
//   after it is released — observations synchronously in the changing thread, notifications on
//   the main loop, display-reconfiguration callbacks on a desktop thread.
// - Status items are entries of the world; the appkit objects are handles onto them, so any thread
//   reading a frame sees what the item's window shows.
// Every member may be called from any thread. One desktop is current for the process
// (`install`/`current`), as the window server is.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/desktop/ReadMostlyMutex.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/Image.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Time.h"
#include "platform/system/WorkspaceNotifications.h"

namespace tovelin::platform::desktop {

using ItemId = std::uint64_t;
using Pid = int;
using WindowNumber = std::uint32_t;

/// The window level of status-item windows (the status-bar level).
inline constexpr int kStatusWindowLayer = 25;
/// The window level of the desktop picture: a desktop element.
inline constexpr int kDesktopWindowLayer = -2147483623;

/// Display-reconfiguration flag bits, as the window server reports them.
namespace DisplayChange {
inline constexpr std::uint32_t begin = 1u << 0;
inline constexpr std::uint32_t moved = 1u << 1;
inline constexpr std::uint32_t setMain = 1u << 2;
inline constexpr std::uint32_t setMode = 1u << 3;
inline constexpr std::uint32_t added = 1u << 4;
inline constexpr std::uint32_t removed = 1u << 5;
inline constexpr std::uint32_t enabled = 1u << 8;
inline constexpr std::uint32_t disabled = 1u << 9;
inline constexpr std::uint32_t mirror = 1u << 10;
inline constexpr std::uint32_t unmirror = 1u << 11;
inline constexpr std::uint32_t desktopShapeChanged = 1u << 12;
}  // namespace DisplayChange

/// Status-item behaviour flags.
namespace StatusItemBehavior {
inline constexpr unsigned removalAllowed = 1u << 1;
inline constexpr unsigned terminationOnRemoval = 1u << 2;
}  // namespace StatusItemBehavior

/// NSStatusItem's two special lengths.
inline constexpr double kVariableLength = -1;
inline constexpr double kSquareLength = -2;

/// A screen as the world holds it, with what follows from its description.
struct ScreenState {
    std::uint64_t uid = 0;  // stable for the screen's life in this desktop
    ScreenSpec spec;
    Rect frame;
    Rect visibleFrame;
    double menuBarHeight = 24;
    /// Every screen has a menu bar when the displays have separate Spaces; only the primary when
    /// they share one. A screen without one keeps its whole height as its visible frame.
    bool hasMenuBar = true;
    double safeAreaTop = 0;
    std::optional<Rect> housing;  // the camera housing's part of the menu bar band
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    /// The menu bar band at the top of the frame.
    Rect menuBarFrame() const {
        return {frame.minX(), frame.maxY() - menuBarHeight, frame.width(), menuBarHeight};
    }
};

/// The workspace's notification names (the facade's, which the world posts).
namespace WorkspaceNotification = system::WorkspaceNotification;

struct ProcessInfo {
    Pid pid = 0;
    std::string id;  // the scenario's name for it
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundlePath;
    std::optional<std::string> executablePath;
    int activationPolicy = 0;
    Date launchDate;
    /// One object per process: the same for every read (identity matters to callers).
    std::shared_ptr<const Image> icon;
    bool isTerminated = false;
    bool isActive = false;  // the front application
    bool isSelf = false;
    bool refusesToQuit = false;
    bool hasExtrasMenuBar = true;
    bool topBarHost = false;
    std::vector<std::string> menus;
    JsonBox accessibility;
};

/// What one of our items' windows shows, as the window server has it: its button's image (none:
/// none), title and alpha; the buttons keep it current. Other applications' items leave it
/// empty (what they show is theirs to draw; their title says what it is).
struct StatusItemContent {
    std::shared_ptr<const Image> image;
    std::string title;
    double alpha = 1;
};

/// A status item as read at this instant.
struct StatusItemInfo {
    ItemId id = 0;
    Pid owner = 0;
    WindowNumber windowNumber = 0;
    double length = kVariableLength;
    double width = 0;  // the window's width
    Rect frame;        // AppKit coordinates, settling included
    Rect targetFrame;  // where it settles
    bool isSettling = false;
    bool visible = true;
    bool suppressed = false;
    bool fixed = false;
    bool occluded = false;   // under the housing or the front application's menus
    bool inMenuBar = false;  // visible and not suppressed: it has a slot
    bool inTopBar = false;   // an item of a top-bar host, in that application's own bar
    bool onScreen = false;   // shown on a screen, not occluded: what the window list says
    bool isDragged = false;  // picked up by a Command-drag: it follows the pointer
    unsigned behavior = 0;
    /// The name it is saved under: its owner's or, without one, the default "Item-<n>".
    std::optional<std::string> autosaveName;
    bool hasDefaultAutosaveName = false;
    std::optional<double> sortKey;
    std::optional<std::string> identifier;
    std::string title;
    std::string description;
    bool accessible = true;
    bool menuOpen = false;
    std::vector<std::string> menu;
    JsonBox accessibility;
    std::uint64_t creationOrder = 0;
    StatusItemContent content;
};

/// A window-list entry, typed. Bounds are in event coordinates (top-left origin, y down).
struct WindowInfo {
    WindowNumber number = 0;
    Pid ownerPid = 0;
    std::string ownerName;
    int layer = 0;
    double alpha = 1;
    Rect bounds;
    bool onScreen = true;
    std::string name;
    bool desktopElement = false;
    bool fullScreen = false;
    bool ignoresMouse = false;         // click-through: the pointer's events pass it by
    std::optional<ItemId> statusItem;  // the item this window shows
};

/// What a reader of the window list's owners, layers, alphas and bounds takes of one window: no
/// names, so that a list of hundreds is read without a string per window.
struct WindowListHead {
    WindowNumber number = 0;
    Pid ownerPid = 0;
    int layer = 0;
    double alpha = 1;
    Rect bounds;  // event coordinates
};

/// What a drop of a dragged status item did.
struct DropOutcome {
    bool moved = false;    // false: the item went back to its slot (or left the bar)
    bool removed = false;  // dragged off every menu bar, it left the bar (not visible any more)
    std::size_t fromSlot = 0;
    std::size_t toSlot = 0;
    /// (key, value) written to the owner's application domain.
    std::vector<std::pair<std::string, double>> writtenPositions;
};

/// A mouse-up or mouse-down reaching a status item.
struct StatusItemClick {
    bool rightButton = false;
    bool mouseUp = true;
    std::uint64_t modifierFlags = 0;
};

/// Ends a registration (observation, callback, handler) when destroyed or reset.
class Registration {
  public:
    Registration() = default;
    explicit Registration(std::function<void()> end) : end_(std::move(end)) {}
    Registration(Registration&& o) noexcept : end_(std::move(o.end_)) { o.end_ = nullptr; }
    Registration& operator=(Registration&& o) noexcept {
        if (this != &o) {
            reset();
            end_ = std::move(o.end_);
            o.end_ = nullptr;
        }
        return *this;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { reset(); }
    void reset() {
        if (end_) {
            auto end = std::move(end_);
            end_ = nullptr;
            end();
        }
    }
    bool isActive() const { return static_cast<bool>(end_); }
    /// Hands the end over to a token of the caller's (a facade's); this one then ends nothing.
    std::function<void()> release() {
        auto end = std::move(end_);
        end_ = nullptr;
        return end;
    }

  private:
    std::function<void()> end_;
};

/// How the window-list call answers.
enum class WindowListFault { none, fails, notAList };

/// A request to open an application bundle, as the workspace received it.
struct OpenApplicationRequest {
    std::string path;
    std::vector<std::string> arguments;
    bool activates = true;
};

struct PreferenceWrite;

class Desktop : public std::enable_shared_from_this<Desktop> {
  public:
    struct Options {
        /// Where preferred positions and visibility flags go; the system store when null.
        std::shared_ptr<StatusItemPreferences> preferences;
    };

    /// Builds the world a scenario describes. Read the spacing and padding from the host domain
    /// ("NSStatusItemSpacing", "NSStatusItemSelectionPadding") when set there.
    static std::shared_ptr<Desktop> make(const Scenario& scenario, Options options = {});
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    /// The process's desktop, or null.
    static std::shared_ptr<Desktop> current();
    /// Makes `desktop` current; returns the one it replaces.
    static std::shared_ptr<Desktop> install(std::shared_ptr<Desktop> desktop);
    /// How many installs there were: while it stays the same, so does the current desktop.
    static std::uint64_t installCount();

    const std::string& scenarioName() const;
    const nlohmann::json& systemState() const;
    std::shared_ptr<StatusItemPreferences> preferences() const;

    // ---- Screens --------------------------------------------------------------------------
    /// In system order; the first is the primary.
    std::vector<ScreenState> screens() const;
    std::optional<ScreenState> screen(std::uint64_t uid) const;
    std::optional<ScreenState> screenWithDisplay(std::uint32_t displayID) const;
    /// The screen with the key window's focus (settable); without one, the screen whose menu bar
    /// is active (the primary until a click made another display's active).
    std::optional<ScreenState> mainScreen() const;
    /// The screen whose menu bar carries the status items: with separate Spaces ("spans-displays"
    /// false in "com.apple.spaces", the default) the active screen — the one of the last click or
    /// key window, the primary until then; with one Space across the displays, the primary.
    std::optional<ScreenState> statusItemScreen() const;
    /// Whether the displays share one Space (read from "com.apple.spaces" at start, as the
    /// setting takes effect at login).
    bool spansDisplays() const;
    /// The primary screen's top edge: the reference of the coordinate conversion (0 without
    /// screens).
    double primaryMaxY() const;
    Point toEventPoint(Point appKit) const;
    Point toAppKitPoint(Point event) const;
    Rect toEventRect(const Rect& appKit) const;
    Rect toAppKitRect(const Rect& event) const;
    /// Where the pointer can be nearest this point (event coordinates): within the union of the
    /// screens, whose right and bottom edges it stays a point inside. Unchanged without screens.
    Point clampToScreens(Point eventPoint) const;

    /// Adds a screen at `index` (the end when absent); false when its display is already there.
    bool addScreen(const ScreenSpec& spec, std::optional<std::size_t> index = std::nullopt);
    bool removeScreen(std::uint32_t displayID);
    /// Moves or resizes a screen (its housing keeps its place relative to the left edge).
    bool setScreenFrame(std::uint32_t displayID, const Rect& frame);
    /// Replaces the whole arrangement; the first screen is the primary, and every frame moves by
    /// what puts the primary's origin at (0, 0), as the system's global coordinates do.
    void arrangeScreens(const std::vector<ScreenSpec>& screens);
    /// The key window's screen; with separate Spaces its menu bar becomes the active one.
    void setMainScreen(std::optional<std::uint32_t> displayID);
    /// Makes a screen the active one (what a click there does); false when it has no such
    /// display or the displays share one Space.
    bool setStatusItemScreen(std::uint32_t displayID);
    /// A click at this point (event coordinates) makes its screen the active one.
    void activateScreenAt(Point eventPoint);
    /// Every screen change posts the screen-parameters notification
    /// ("NSApplicationDidChangeScreenParametersNotification") to the loop's default centre, on the
    /// loop, and calls the display-reconfiguration callbacks on a desktop thread: (display, begin)
    /// for each display concerned, then (display, flags).
    Registration addReconfigurationCallback(
        std::function<void(std::uint32_t display, std::uint32_t flags)> callback);
    /// Makes the next registration fail with this error (0: succeed).
    void setReconfigurationRegistrationError(int error);
    int reconfigurationRegistrationError() const;

    // ---- Applications ----------------------------------------------------------------------
    /// Running applications in system order (launch order), ours included.
    std::vector<ProcessInfo> runningApplications() const;
    /// A running application; none after it quit.
    std::optional<ProcessInfo> process(Pid pid) const;
    /// Any application this desktop knew, quit ones included (their handles read it).
    std::optional<ProcessInfo> processRecord(Pid pid) const;
    /// Runs `read` on that record in place, under the lock, without copying it; false (and
    /// `read` not run) when this desktop never knew the process. `read` must not call the desktop.
    bool readProcessRecord(Pid pid, const std::function<void(const ProcessInfo&)>& read) const;
    /// Runs `read` on every running application's record in system order, as
    /// `readProcessRecord` does: the running applications without a copy of each record.
    void readRunningApplications(const std::function<void(const ProcessInfo&)>& read) const;
    std::optional<Pid> pidOf(const std::string& applicationId) const;
    Pid selfPid() const;
    std::optional<Pid> frontmostPid() const;
    /// Launches an application with these status items; posts the launch notification. Returns
    /// its pid (a fresh one when the description has none or a taken one).
    Pid launch(const ApplicationSpec& spec, const std::vector<StatusItemSpec>& items = {});
    /// The application quits at once (its items and windows go); posts the terminate
    /// notification. False when it is not running.
    bool quit(Pid pid);
    /// The polite request: true when it was delivered; the application quits unless it refuses.
    bool requestTerminate(Pid pid);
    /// Brings an application to the front; posts the activation notification.
    bool activate(Pid pid);
    void setRefusesToQuit(Pid pid, bool refuses);
    void setActivationPolicy(Pid pid, int policy);
    /// The bundle at a path; none when there is none or it cannot be opened.
    std::optional<BundleSpec> bundle(const std::string& path) const;
    /// Runs `read` on the bundle at a path in place, under the shared lock, without copying it;
    /// false (and `read` not run) when there is none or it cannot be opened. `read` must not call
    /// the desktop.
    bool readBundle(std::string_view path,
                    const std::function<void(const BundleSpec&)>& read) const;
    /// The text under `key` in the information dictionary of the bundle at a path (none inside
    /// when the key is missing or holds no text); none when there is no bundle or it cannot be
    /// opened.
    std::optional<std::optional<std::string>> bundleInfoString(std::string_view path,
                                                               std::string_view key) const;
    void addBundle(const BundleSpec& bundle);
    /// The path of the application bundle with this identifier, when one is known.
    std::optional<std::string> bundlePathFor(const std::string& bundleIdentifier) const;

    // ---- Workspace ------------------------------------------------------------------------
    /// The workspace's own notification centre. The desktop posts to it on the loop; the
    /// application a notification concerns travels as its pid under
    /// WorkspaceNotification::applicationKey.
    NotificationCenter& workspaceNotificationCenter();
    /// Posts a workspace notification by name (sleep, wake, space change, session, …), on the
    /// loop; with an application, its pid goes under the application key.
    void postWorkspaceNotification(const std::string& name, std::optional<Pid> application = {});
    /// The same with any user info (a malformed one included).
    void postWorkspaceNotification(const std::string& name, UserInfo userInfo);
    // ---- Power, Spaces and the session -------------------------------------------------------
    /// The Mac goes to sleep: "will sleep", then the displays sleep ("screens did sleep").
    void sleep();
    /// It wakes: "did wake", then the displays wake ("screens did wake").
    void wake();
    /// Only the displays sleep or wake (the display-sleep timer).
    void sleepScreens();
    void wakeScreens();
    /// The user moves to another Space ("active Space did change").
    void switchSpace();
    /// The user picks the light or dark appearance in System Settings: the global preference
    /// "AppleInterfaceStyle" becomes "Dark" (removed for light), then the distributed
    /// "AppleInterfaceThemeChangedNotification" is posted.
    void setDarkInterfaceStyle(bool dark);
    /// Fast user switching away from this session, and back to it.
    void resignSession();
    void activateSession();
    bool isAsleep() const;
    bool screensAreAsleep() const;
    bool isSessionActive() const;
    /// One of the scenario's events by its action name; false for an unknown one.
    bool performSystemEvent(const std::string& action);

    /// Opening a URL: recorded; answers what was chosen for it (success unless set).
    bool openURL(const std::string& url);
    void setOpenURLResult(bool succeeds);
    std::vector<std::string> openedURLs() const;
    /// Opening an application bundle: recorded; launches it (or finds it running) unless a
    /// failure was chosen or the bundle is unknown or cannot be opened.
    Result<Pid> openApplication(const OpenApplicationRequest& request);
    void setOpenApplicationFailure(std::optional<Error> failure);
    std::vector<OpenApplicationRequest> openApplicationRequests() const;
    /// The file viewer showing these items selected: recorded.
    void revealInFileViewer(const std::vector<std::string>& paths);
    std::vector<std::vector<std::string>> fileViewerSelections() const;
    bool accessibilityDisplayShouldReduceTransparency() const;
    void setAccessibilityDisplayShouldReduceTransparency(bool value);

    // ---- Status items ----------------------------------------------------------------------
    /// A new item of `owner` with a length and the default autosave name of its owner and order
    /// ("Item-0", "Item-1", …): as AppKit does, it takes the position and visibility stored under
    /// that name, else its place next to the system items.
    ItemId createStatusItem(Pid owner, double length);
    /// Another application's item at run time, placed by its description (its autosave name, else
    /// the default one, with what is stored under it; else its position; else next to the system
    /// items).
    std::optional<ItemId> addStatusItem(const StatusItemSpec& spec);
    void removeStatusItem(ItemId item);
    std::optional<StatusItemInfo> statusItem(ItemId item) const;
    /// Every item in packing order (right to left), items without a slot last.
    std::vector<StatusItemInfo> statusItems() const;
    std::vector<StatusItemInfo> statusItems(Pid owner) const;
    std::optional<ItemId> findStatusItem(const std::string& identifier) const;

    void setLength(ItemId item, double length);
    /// The content width a variable-length item is as wide as (plus the selection padding).
    void setContentWidth(ItemId item, double width);
    void setBehavior(ItemId item, unsigned behavior);
    /// Sets the autosave name (none: the default one again) and, as AppKit does, takes the stored
    /// position (application domain, else the host domain under the host form of a name the
    /// application chose) and the stored visibility under it.
    void setAutosaveName(ItemId item, const std::optional<std::string>& name);
    /// Accessibility texts of an item (our own items' buttons keep them current).
    void setItemTexts(ItemId item, const std::optional<std::string>& identifier,
                      const std::string& title, const std::string& description);
    /// What the item's window shows (our own items' buttons keep it current).
    void setItemContent(ItemId item, StatusItemContent content);
    /// Changes visibility; observations run synchronously in this thread on a real change. As
    /// AppKit does, hiding writes "NSStatusItem Visible <name>" and "NSStatusItem VisibleCC
    /// <name>" false in the owner's domain, and showing removes them.
    void setVisible(ItemId item, bool visible);
    /// Alternates the visibility `flips` times, `interval` apart, on the loop (as the system does
    /// when it cannot decide).
    void flapVisibility(ItemId item, int flips, Duration interval);
    /// The system keeps the item off the menu bar: its window is parked at the origin, it leaves
    /// its slot and "NSStatusItem Visible <name>" is written false. Undone with false.
    void setSuppressed(ItemId item, bool suppressed);
    Registration observeVisibility(ItemId item, std::function<void(bool visible)> observer);

    /// Our own items: what a click on the item does (run on the loop).
    Registration onClick(ItemId item, std::function<void(const StatusItemClick&)> handler);
    /// A click reaching an item: our own items' handlers get it; another application's item is
    /// pressed (`pressStatusItem`). False when the item is out of sight (off every screen, under
    /// the camera housing or the front application's menus, or off the bar).
    bool clickStatusItem(ItemId item, const StatusItemClick& click);
    void closeMenus();

    // ---- How other applications answer a press of their items (DesktopReactions.cpp) -------
    /// What another application does when one of its status items is pressed, by a click or an
    /// Accessibility press, as its item's "reaction" says: "menu" (the default) opens its menu (a
    /// second press closes it; `keepMenuOpen`, the show-menu action, leaves an open one open),
    /// "window" brings up a window of its owner and focuses it, "nothing" does nothing. A hung
    /// application, and an item out of sight, answer nothing. True when something showed.
    bool pressStatusItem(ItemId item, bool keepMenuOpen = false);
    /// Changes what the item's owner does with a press from now on ("menu", "window" or
    /// "nothing"), as an application that stops reacting to its icon (a modal sheet, a stuck
    /// menu) does while it still answers everything else. False for an unknown item or reaction.
    bool setReaction(ItemId item, const std::string& reaction);
    /// A hung application (its scenario's accessibility "responds": false, or set here) takes
    /// clicks and does nothing with them; its Accessibility messages time out.
    void setResponding(Pid pid, bool responds);
    bool isResponding(Pid pid) const;
    /// The window a press of one of the application's items brought up and focused, while it
    /// stands.
    std::optional<WindowNumber> reactionWindow(Pid pid) const;

    /// Drops the item at the point (event coordinates): on the status-item bar it lands between
    /// the neighbours around the point's x (MenuBarLayout.h states the rule, ties and the camera
    /// housing included); off every menu bar an item whose behaviour allows removal leaves the bar
    /// (it is hidden as by `setVisible(false)`; with termination on removal another application
    /// quits); anywhere else it goes back. Writes the preferred positions of the moved item and
    /// of its owner's items whose slot changed, and lets every moved frame settle over the settle
    /// time. Ends the item's drag.
    DropOutcome dropStatusItem(ItemId item, Point eventPoint);
    /// A Command-drag picks the item up: from now on its frame follows the pointer (the grab point
    /// keeps its place in it) until it is dropped or put back. False when the item is fixed or out
    /// of sight.
    bool pickUpStatusItem(ItemId item, Point eventGrabPoint);
    std::optional<ItemId> draggedStatusItem() const;
    /// The dragged item goes back to its slot, sliding there over the settle time.
    void putBackStatusItem();
    /// A drop lands this many slots off (a fault; negative is rightwards).
    void setDropSlotOffset(int slots);
    Duration settleTime() const;
    void setSettleTime(Duration d);
    double statusItemSpacing() const;
    double selectionPadding() const;
    /// How often the menu bar was laid out: once per change, however often it is read (what a
    /// read costs does not grow with the items nobody asked for).
    std::uint64_t layoutPasses() const;

    /// The status item whose frame contains this point (event coordinates) and is in sight; none
    /// for a point off every screen.
    std::optional<ItemId> statusItemAt(Point eventPoint) const;

    // ---- Windows ---------------------------------------------------------------------------
    /// The window list front to back (layers descending, newest first within a layer).
    std::vector<WindowInfo> windowList(bool onScreenOnly, bool excludeDesktopElements) const;
    /// The same list, in the same order, as heads only.
    std::vector<WindowListHead> windowListHeads(bool onScreenOnly,
                                                bool excludeDesktopElements) const;
    /// The applications' own windows (no status-item windows), of one owner or all, front to back:
    /// what a read of one application's windows costs, without laying out the menu bar.
    std::vector<WindowInfo> applicationWindows(std::optional<Pid> owner = std::nullopt,
                                               bool onScreenOnly = false,
                                               bool excludeDesktopElements = true) const;
    /// One application window (not a status item's).
    std::optional<WindowInfo> window(WindowNumber number) const;
    WindowNumber addWindow(Pid owner, const WindowSpec& spec);
    void setWindowFrame(WindowNumber number, const Rect& appKitFrame);
    void setWindowOnScreen(WindowNumber number, bool onScreen);
    /// Replaces what the window list shows of a window: its title, frame, layer, alpha and
    /// on-screen flag.
    void updateWindow(WindowNumber number, const WindowSpec& spec);
    void removeWindow(WindowNumber number);
    /// Faults of the window-list call.
    void setWindowListFault(WindowListFault fault);
    WindowListFault windowListFault() const;
    /// Replaces one key of a window's dictionary (none removes it).
    void setWindowInfoOverride(WindowNumber number, const std::string& key,
                               std::optional<PropertyList> value);
    std::map<std::string, std::optional<PropertyList>> windowInfoOverrides(
        WindowNumber number) const;
    /// Every window's replaced keys, by window.
    std::map<WindowNumber, std::map<std::string, std::optional<PropertyList>>> windowInfoOverrides()
        const;

    // ---- Pointer ---------------------------------------------------------------------------
    Point pointerLocation() const;  // AppKit coordinates
    /// Moves the pointer, kept within the union of the screens; tracking areas of our own items'
    /// buttons see enter and exit (on the loop).
    void setPointerLocation(Point appKit);
    Registration addTrackingArea(ItemId item, std::function<void()> entered,
                                 std::function<void()> exited);

    /// A readable line per status item, right to left: what `tovelin` logs at start.
    std::vector<std::string> describeMenuBar() const;

    /// The world's inside (desktop/World.h, for the desktop's own sources).
    struct World;

    /// Runs `read` on the world's inside under the lock, once: for the desktop's own sources that
    /// answer from several parts of the world together (an Accessibility message), so that one
    /// answer costs one lock and sees one instant. Readers share the lock, so the many threads of
    /// a scan do not wait for one another; `read` may only read (the settled layout is made
    /// before, by one thread) and must not call the desktop.
    template <class F>
    decltype(auto) readWorld(F&& read) const {
        std::shared_lock lock(mutex_);
        while (!hasLayoutLocked()) {
            lock.unlock();
            makeLayout();
            lock.lock();
        }
        return std::forward<F>(read)(static_cast<const World&>(*world_));
    }

  private:
    Desktop();
    /// Whether the settled layout is made (lock held, shared or not).
    bool hasLayoutLocked() const;
    /// Makes the settled layout under the exclusive lock.
    void makeLayout() const;
    void deliver(std::vector<std::function<void()>>& deliveries);
    /// Takes what the item's owner stored under its autosave name: its position and, unless
    /// `positionOnly`, its visibility.
    void takeStoredValues(ItemId item, bool positionOnly = false);
    /// Makes preference writes collected under the lock (the store is outside the world).
    void write(const std::vector<PreferenceWrite>& writes);
    void collectWorkspace(const std::string& name, UserInfo userInfo,
                          std::vector<std::function<void()>>& out);

    /// Exclusive for every change and for the reads that may make the layout; shared by
    /// `readWorld`, `readProcessRecord`, `readRunningApplications` and `readBundle`.
    mutable ReadMostlyMutex mutex_;
    std::unique_ptr<World> world_;
    std::shared_ptr<NotificationCenter> workspaceCenter_;
};

}  // namespace tovelin::platform::desktop
