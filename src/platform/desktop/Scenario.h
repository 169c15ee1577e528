#pragma once
// A scenario: the description a simulated desktop starts from — screens, applications with their
// status items and windows, bundles and their information dictionaries, the menu bar's order and
// metrics, and the system state later facilities read (power sources, Wi-Fi, hot keys, Focus files,
// the hardware model, keychain items; kept verbatim in `system` until their facilities take them).
// docs/scenario.md describes the JSON form; `Scenario::defaultDesktop()` is the built-in one
// `tovelin` starts on. Tests build theirs in code or from a few lines of JSON.
//
// Plain data; loading never throws: a malformed file is an error naming what was wrong.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events/EventTypes.h"
#include "platform/foundation/JsonBox.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::desktop {

/// Where the Spaces setting lives: "spans-displays" of "com.apple.spaces".
inline constexpr const char* kSpacesDomain = "com.apple.spaces";
inline constexpr const char* kSpansDisplaysKey = "spans-displays";

/// NSApplication activation policies as the platform numbers them.
enum class ActivationPolicy : int { regular = 0, accessory = 1, prohibited = 2 };

struct ScreenSpec {
    std::uint32_t displayID = 1;
    /// The value under "NSScreenNumber": the display number unless set; nullopt when the entry is
    /// missing, or a value of another type.
    std::optional<PropertyList> screenNumber;
    bool screenNumberMissing = false;
    Rect frame{0, 0, 1512, 982};  // AppKit coordinates
    double backingScale = 2;
    bool builtIn = false;
    std::string name = "Display";
    /// The camera housing as an x range relative to the screen's left edge (minX, width).
    std::optional<std::pair<double, double>> cameraHousing;
    /// Top safe-area inset; 32 on a screen with a housing unless set, else 0.
    std::optional<double> safeAreaTop;
    /// Menu bar band height; 37 with a housing, else 24, unless set.
    std::optional<double> menuBarHeight;
    /// Part of the frame the Dock takes at the bottom (visible frame).
    double dockHeight = 0;
};

struct WindowSpec {
    std::string title;
    Rect frame{100, 100, 800, 600};  // AppKit coordinates
    int layer = 0;
    double alpha = 1;
    bool onScreen = true;
    bool fullScreen = false;
    /// Click-through: the window server hands the pointer's events to what lies below it.
    bool ignoresMouse = false;
    /// A window at a desktop-element layer (the desktop picture) is left out when the caller asks
    /// to exclude desktop elements.
    bool desktopElement = false;
};

/// A status item as the scenario places it in the menu bar.
struct StatusItemSpec {
    std::string owner;                      // the application's id (see ApplicationSpec::id)
    std::optional<std::string> identifier;  // its Accessibility identifier, when it has one
    std::string title;
    std::string description;
    double width = 24;   // window width in points
    bool fixed = false;  // a system item pinned at the right end (clock, Control Center)
    std::optional<std::string> autosaveName;
    /// Stored preferred position; with an autosave name it is written to the owner's domain.
    std::optional<double> position;
    bool visible = true;
    bool suppressed = false;  // the system keeps it off the menu bar (parked at the origin)
    /// False for an icon that exists only as a window (the owner exposes no element for it).
    bool accessible = true;
    /// The user may drag it off the menu bar (its behaviour allows removal).
    bool removable = false;
    std::vector<std::string> menu;  // the items of the menu a click opens
    JsonBox accessibility;          // attributes for the AX facade
    /// A fault: synthesized Command-drags of this item at these taps never pick it up.
    std::set<events::EventTapLocation> ignoresCommandDragsAt;
};

struct ApplicationSpec {
    /// How the scenario refers to the application: its own "id", else its bundle identifier, else
    /// its name.
    std::string id;
    std::optional<int> pid;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::optional<std::string> bundlePath;
    std::optional<std::string> executablePath;
    int activationPolicy = static_cast<int>(ActivationPolicy::accessory);
    std::optional<double> launchDate;  // seconds since 2001; the desktop's start when absent
    bool refusesToQuit = false;
    bool hasExtrasMenuBar = true;    // exposes "AXExtrasMenuBar"
    bool topBarHost = false;         // draws its own full-width bar; items in "AXMenuBar"
    std::vector<std::string> menus;  // titles of its menus when it is in front
    std::vector<WindowSpec> windows;
    std::vector<StatusItemSpec> barItems;  // a top-bar host's items, right to left in its bar
    JsonBox accessibility;
};

struct BundleSpec {
    std::string path;
    std::optional<std::string> bundleIdentifier;
    JsonBox infoDictionary;
    bool opens = true;  // false: opening the bundle fails
};

/// A system event the scenario schedules: `after` seconds from the start, one of "sleep", "wake",
/// "sleepScreens", "wakeScreens", "switchSpace", "resignSession", "activateSession".
struct ScenarioEvent {
    double after = 0;
    std::string action;
    bool operator==(const ScenarioEvent&) const = default;
};

struct Scenario {
    std::string name = "scenario";
    std::vector<ScreenSpec> screens;
    std::optional<std::uint32_t> menuBarScreen;  // display carrying the status items
    std::optional<std::uint32_t> mainScreen;
    /// Our own process in the desktop (its bundle comes from the process context).
    int selfPid = 4242;
    std::string selfName = "Tovelin";
    /// Where our own bundle lies and what its information dictionary adds to the process
    /// context's ("CFBundleVersion" …), when the scenario says.
    std::optional<std::string> selfBundlePath;
    JsonBox selfInfoDictionary;
    /// The operating system's version ("27.0"), when the scenario names one.
    std::optional<std::string> operatingSystemVersion;
    std::vector<ApplicationSpec> applications;
    /// The menu bar, right to left: fixed items first in their order, then the rest.
    std::vector<StatusItemSpec> menuBar;
    std::vector<BundleSpec> bundles;
    std::optional<std::string> frontApplication;  // an application id; ours when absent
    double statusItemSpacing = 8;  // "NSStatusItemSpacing" unless the host domain sets one
    double selectionPadding = 8;   // "NSStatusItemSelectionPadding" unless set
    double rightInset = 0;
    /// How long every layout change takes to reach the frames (a drop, a length, a launch or
    /// quit, a screen change).
    double settleTime = 0.04;
    Point pointer{0, 0};  // AppKit coordinates
    std::optional<std::string> desktopRoot;
    /// "spans-displays" of "com.apple.spaces" (kSpacesDomain, kSpansDisplaysKey): when set, the
    /// desktop goes by it and starting the desktop writes it there for the system to read;
    /// otherwise what is stored there counts (separate Spaces when nothing is).
    std::optional<bool> spansDisplays;
    /// System events to post at their times once the desktop is current, in order.
    std::vector<ScenarioEvent> events;
    /// A fault: every drop of a dragged item lands this many slots off (negative: rightwards).
    int dropSlotOffset = 0;
    /// Later system state, kept as written: "powerSources", "wifi", "hotKeys", "focus",
    /// "hardwareModel", "keychain", "accessibility", "loginItem", …
    JsonBox system;

    static Result<Scenario> fromJson(const nlohmann::json& json);
    static Result<Scenario> parse(std::string_view text);
    /// Reads a scenario file through the file-system facade.
    static Result<Scenario> load(const std::string& path);
    nlohmann::json toJson() const;

    /// A notched 1512 × 982 laptop screen at scale 2, the system items and fifteen third-party
    /// icons of varied kinds.
    static Scenario defaultDesktop();
    /// One plain 1512 × 982 screen, Control Center's clock and control item, nothing else.
    static Scenario minimal();
    /// The notched laptop and an external display right of it, the system items and `items`
    /// icons of two fifths as many applications (150 makes 60: 30 with three icons, 30 with
    /// two); every tenth application's icons share one identifier, two applications draw theirs
    /// as windows only, one icon answers hit tests only.
    static Scenario crowdedDesktop(int items = 150);
};

}  // namespace tovelin::platform::desktop
