// The built-in desktops: the notched laptop `tovelin` starts on, and a bare one for tests.
#include "platform/desktop/Scenario.h"

#include <nlohmann/json.hpp>

namespace tovelin::platform::desktop {

namespace {

// Both built-in desktops share this screen, so they differ in geometry by the camera housing
// alone.
ScreenSpec laptopScreen(bool notched) {
    ScreenSpec s;
    s.displayID = 1;
    s.frame = Rect{0, 0, 1512, 982};
    s.backingScale = 2;
    s.builtIn = true;
    s.name = "Built-in Retina Display";
    // The numbers centre the housing: 662 + 188 + 662 = 1512, the width of the screen. Without a
    // notch the field stays unset.
    if (notched)
        s.cameraHousing = std::pair{662.0, 188.0};
    return s;
}

// Fills the id and the bundle identifier with the same string, so an item's owner can be written
// as a bundle identifier. The policy defaults to accessory; Finder passes regular instead.
ApplicationSpec app(std::string bundleId, std::string name, int pid, std::string bundlePath,
                    int policy = static_cast<int>(ActivationPolicy::accessory)) {
    ApplicationSpec a;
    a.id = bundleId;
    a.pid = pid;
    a.bundleIdentifier = bundleId;
    a.name = name;
    a.bundlePath = bundlePath;
    a.executablePath = bundlePath + "/Contents/MacOS/" + name;
    a.activationPolicy = policy;
    return a;
}

// The owner is matched against application ids when the desktop is made, so a misspelt one yields
// no icon. An icon without an identifier passes std::nullopt, which is not the same as an empty
// string.
StatusItemSpec defaultItem(std::string owner, std::optional<std::string> identifier,
                           std::string title, double width,
                           std::vector<std::string> menu = {"Open", "Settings…", "Quit"}) {
    StatusItemSpec s;
    s.owner = std::move(owner);
    s.identifier = std::move(identifier);
    s.title = std::move(title);
    s.width = width;
    s.menu = std::move(menu);
    return s;
}

// Reads the path, identifier and name without checking them, so the application must have all
// three set, as those from app() do. The path also serves as the key under which Desktop::make
// looks for an existing bundle.
BundleSpec bundleOf(const ApplicationSpec& a, std::string category, std::string version) {
    BundleSpec b;
    b.path = *a.bundlePath;
    b.bundleIdentifier = a.bundleIdentifier;
    b.infoDictionary = {{"CFBundleIdentifier", *a.bundleIdentifier},
                        {"CFBundleName", *a.name},
                        {"CFBundleVersion", version},
                        {"LSApplicationCategoryType", category}};
    return b;
}

// Control Center's clock and control item, fixed at the right end.
void addSystemItems(Scenario& s) {
    // The id given here is the owner name of both items below and of the battery and Wi‑Fi items
    // that defaultDesktop adds later, so the application has to stay in the list under exactly
    // this id.
    ApplicationSpec cc = app("com.apple.controlcenter", "Control Center", 310,
                             "/System/Library/CoreServices/ControlCenter.app");
    s.applications.push_back(cc);
    StatusItemSpec clock = defaultItem(cc.id, "com.apple.menuextra.clock", "Mon 1 Jan  09:41", 118,
                                       {"Open Date & Time Settings…"});
    // A fixed item takes up room in the bar but gets no position key in Desktop::make, so no
    // position is stored for it either.
    clock.fixed = true;
    StatusItemSpec control = defaultItem(cc.id, "com.apple.menuextra.controlcenter", "", 30,
                                         {"Wi‑Fi", "Bluetooth", "Focus", "Display", "Sound"});
    control.fixed = true;
    // The title is empty, so describeMenuBar prints this description in its place.
    control.description = "Control Center";
    // The bar is listed right to left, so the clock comes first to sit rightmost. For the same
    // reason this function has to run before a scenario adds other items.
    s.menuBar.push_back(clock);
    s.menuBar.push_back(control);
}

}  // namespace

// Names no front application, so Desktop::make puts its own process in front.
Scenario Scenario::minimal() {
    Scenario s;
    s.name = "minimal";
    s.screens.push_back(laptopScreen(false));
    // The middle of the screen: half of 1512 by half of 982.
    s.pointer = Point{756, 491};
    addSystemItems(s);
    return s;
}

// Adds applications, their bundles and their icons in separate lists that are joined by strings:
// an icon finds its application by id, and an application finds its bundle by path. The order of
// the icon list is the order on the bar; the order of the applications decides the launch order
// among those without a launch date.
Scenario Scenario::defaultDesktop() {
    Scenario s;
    s.name = "default";
    s.screens.push_back(laptopScreen(true));
    s.pointer = Point{756, 491};
    addSystemItems(s);
    const std::string cc = "com.apple.controlcenter";

    ApplicationSpec ui = app("com.apple.systemuiserver", "SystemUIServer", 311,
                             "/System/Library/CoreServices/SystemUIServer.app");
    ApplicationSpec spotlight =
        app("com.apple.Spotlight", "Spotlight", 312, "/System/Library/CoreServices/Spotlight.app");
    ApplicationSpec dock =
        app("com.apple.dock", "Dock", 313, "/System/Library/CoreServices/Dock.app");
    // The Dock's windows belong to the application's spec, so they are numbered and given the
    // Dock's pid when the desktop is made.
    dock.windows.push_back({"Dock", Rect{0, 0, 1512, 70}, 20, 1, true, false, false});
    dock.windows.push_back(
        {"Wallpaper-", Rect{0, 0, 1512, 982}, -2147483623, 1, true, false, true});
    ApplicationSpec finder =
        app("com.apple.finder", "Finder", 320, "/System/Library/CoreServices/Finder.app",
            static_cast<int>(ActivationPolicy::regular));
    finder.menus = {"Finder", "File", "Edit", "View", "Go", "Window", "Help"};
    finder.windows.push_back({"Recents", Rect{200, 250, 900, 560}, 0, 1, true, false, false});
    // These get no BundleSpec here. Desktop::make gives an application without one a plain bundle
    // holding its identifier and name, so they carry neither a version nor a category.
    s.applications.insert(s.applications.end(), {ui, dock, finder});
    // Looked up by id among the applications, so Finder must be in the list above; without a match
    // our own process would be in front.
    s.frontApplication = finder.id;

    // System menu extras that move like any other item; the two system hosts own them all.
    StatusItemSpec battery =
        defaultItem(cc, "com.apple.menuextra.battery", "", 34, {"Battery Settings…"});
    // The icons in this group have empty titles, so this text is what names them in
    // describeMenuBar.
    battery.description = "Battery 80%";
    StatusItemSpec wifi = defaultItem(cc, "com.apple.menuextra.wifi", "", 28, {"Wi‑Fi Settings…"});
    // The hyphen is the non-breaking one, here and in the menu titles, so a comparison with a
    // plain "Wi-Fi" does not match.
    wifi.description = "Wi‑Fi";
    StatusItemSpec search = defaultItem(ui.id, "com.apple.menuextra.spotlight", "", 28, {});
    search.description = "Spotlight";
    StatusItemSpec input =
        defaultItem(ui.id, "com.apple.menuextra.textinput", "", 30, {"U.S.", "ABC"});
    input.description = "Input Sources";
    // Follows the two fixed items, so the battery sits directly left of Control Center and the
    // input menu is the leftmost of the four.
    s.menuBar.insert(s.menuBar.end(), {battery, wifi, search, input});

    // One row per third-party application. The icons are listed separately further down, because
    // an application may have two of them, as StatMon does, or none in the menu bar, as TopBar
    // does.
    struct Third {
        const char* bundleId;
        const char* name;
        const char* category;
    };
    const Third third[] = {
        {"com.example.dropsync", "DropSync", "public.app-category.productivity"},
        {"com.example.quicknote", "QuickNote", "public.app-category.productivity"},
        {"com.example.safetunnel", "SafeTunnel", "public.app-category.utilities"},
        {"com.example.weatherly", "Weatherly", "public.app-category.weather"},
        {"com.example.clipkeep", "ClipKeep", "public.app-category.utilities"},
        {"com.example.statmon", "StatMon", "public.app-category.developer-tools"},
        {"com.example.focustimer", "FocusTimer", "public.app-category.productivity"},
        {"com.example.tunebar", "TuneBar", "public.app-category.music"},
        {"com.example.powerpal", "PowerPal", "public.app-category.utilities"},
        {"com.example.snapit", "SnapIt", "public.app-category.graphics-design"},
        {"com.example.lingo", "Lingo", "public.app-category.reference"},
        {"com.example.legacytray", "LegacyTray", "public.app-category.utilities"},
        {"com.example.keyvault", "KeyVault", "public.app-category.utilities"},
        {"com.example.daypeek", "DayPeek", "public.app-category.productivity"},
        {"com.example.topbar", "TopBar", "public.app-category.utilities"},
    };
    // The 15 rows take pids 401 to 415, clear of the system processes at 310 to 320.
    int pid = 401;
    for (const auto& t : third) {
        ApplicationSpec a =
            app(t.bundleId, t.name, pid++, std::string("/Applications/") + t.name + ".app");
        // `pid` has already moved on to the next row here, so the version is 101 more than the
        // application's own pid: DropSync has pid 401 and version 502.
        BundleSpec b = bundleOf(a, t.category, std::to_string(100 + pid));
        if (a.id == "com.example.legacytray") {
            // An old application: no element for its icon, a bundle that cannot be opened.
            a.hasExtrasMenuBar = false;
            b.opens = false;
        }
        // A number where the other bundles hold a string, so a reader of the category has to cope
        // with a value of the wrong type.
        if (a.id == "com.example.keyvault")
            b.infoDictionary["LSApplicationCategoryType"] = 7;
        // This application draws a bar of its own. Its items go into `barItems` instead of the
        // menu bar list, so they get no position key and nothing is stored for them in the
        // preferences.
        if (a.id == "com.example.topbar") {
            a.topBarHost = true;
            a.hasExtrasMenuBar = false;
            StatusItemSpec left = defaultItem(a.id, std::nullopt, "TopBar Clock", 60);
            StatusItemSpec right = defaultItem(a.id, std::nullopt, "TopBar CPU", 44);
            left.owner = right.owner = a.id;
            a.barItems = {right, left};
        }
        // Pushed after the special cases above, because the lists take copies: a change to `a` or
        // `b` from here on would be lost.
        s.applications.push_back(a);
        s.bundles.push_back(b);
    }

    // Third-party icons, right to left.
    s.menuBar.push_back(
        defaultItem("com.example.dropsync", "com.example.dropsync.status", "DropSync", 26));
    s.menuBar.push_back(
        defaultItem("com.example.quicknote", "com.example.quicknote.menu", "QuickNote", 24));
    s.menuBar.push_back(
        defaultItem("com.example.safetunnel", "com.example.safetunnel.vpn", "SafeTunnel", 28));
    s.menuBar.push_back(
        defaultItem("com.example.weatherly", "com.example.weatherly.temp", "12°", 44));
    // An icon whose owner gives it no identifier.
    s.menuBar.push_back(defaultItem("com.example.clipkeep", std::nullopt, "ClipKeep", 24));
    // Two icons of one application, with the same name.
    s.menuBar.push_back(
        defaultItem("com.example.statmon", "com.example.statmon-Item-0", "StatMon", 40));
    s.menuBar.push_back(
        defaultItem("com.example.statmon", "com.example.statmon-Item-1", "StatMon", 40));
    s.menuBar.push_back(
        defaultItem("com.example.focustimer", "com.example.focustimer.timer", "25:00", 48));
    s.menuBar.push_back(
        defaultItem("com.example.tunebar", "com.example.tunebar.player", "TuneBar", 26));
    s.menuBar.push_back(
        defaultItem("com.example.powerpal", "com.example.powerpal.gauge", "PowerPal", 30));
    s.menuBar.push_back(
        defaultItem("com.example.snapit", "com.example.snapit.capture", "SnapIt", 24));
    s.menuBar.push_back(
        defaultItem("com.example.lingo", "com.example.lingo.translate", "Lingo", 24));
    // An icon that exists only as a window: no Accessibility element.
    StatusItemSpec legacy = defaultItem("com.example.legacytray", std::nullopt, "LegacyTray", 22);
    // Marks the icon itself; `hasExtrasMenuBar` above marks its application. The two are
    // independent fields and have to be kept in step by hand.
    legacy.accessible = false;
    s.menuBar.push_back(legacy);
    s.menuBar.push_back(
        defaultItem("com.example.keyvault", "com.example.keyvault.lock", "KeyVault", 24));
    s.menuBar.push_back(
        defaultItem("com.example.daypeek", "com.example.daypeek.today", "DayPeek", 26));
    // A laptop with Touch ID; until a display puts the prompt in front of a person, the owner
    // answers it after a second.
    s.system["authentication"] = {{"password", true},
                                  {"biometry", "enrolled"},
                                  {"defaultAnswer", {{"outcome", "success"}, {"after", 1.0}}}};
    // Its battery runs on for seven hours, and it is on the office network.
    s.system["powerSources"] = nlohmann::json::array({{{"Name", "InternalBattery-0"},
                                                       {"Type", "InternalBattery"},
                                                       {"Power Source State", "Battery Power"},
                                                       {"Current Capacity", 82},
                                                       {"Max Capacity", 100},
                                                       {"Is Charging", false},
                                                       {"Time to Empty", 420}}});
    // Desktop::make copies the whole `system` object without interpreting it, and systemState()
    // hands it out as it stands.
    s.system["wifi"] = {{"interface", "en0"}, {"ssid", "Office"}};
    return s;
}

}  // namespace tovelin::platform::desktop
