// The crowded desktop: more icons than one screen's menu bar can show, of owners that make a
// scanner's and a mover's life hard.
#include "platform/desktop/Scenario.h"

#include <nlohmann/json.hpp>

namespace tovelin::platform::desktop {

namespace {

ApplicationSpec application(const std::string& bundle, const std::string& name, int pid) {
    ApplicationSpec a;
    a.id = bundle;
    a.bundleIdentifier = bundle;
    a.name = name;
    a.pid = pid;
    a.bundlePath = "/Applications/" + name + ".app";
    a.executablePath = *a.bundlePath + "/Contents/MacOS/" + name;
    return a;
}

// The owner has to equal an application's id: Desktop::make pairs the two by that string and
// creates nothing for an item without a match.
StatusItemSpec item(const std::string& owner, std::optional<std::string> identifier,
                    const std::string& title, double width) {
    StatusItemSpec s;
    s.owner = owner;
    s.identifier = std::move(identifier);
    s.title = title;
    s.width = width;
    return s;
}

}  // namespace

Scenario Scenario::crowdedDesktop(int items) {
    Scenario s;
    s.name = "crowded";
    ScreenSpec laptop;
    laptop.displayID = 1;
    laptop.frame = Rect{0, 0, 1512, 982};
    laptop.builtIn = true;
    laptop.name = "Built-in Retina Display";
    laptop.cameraHousing = std::pair{662.0, 188.0};
    ScreenSpec external;
    external.displayID = 2;
    // Starts at x = 1512, the laptop's right edge, so the two screens touch without overlapping.
    external.frame = Rect{1512, 0, 1920, 1080};
    external.name = "External Display";
    s.screens = {laptop, external};

    ApplicationSpec cc = application("com.apple.controlcenter", "ControlCenter", 310);
    ApplicationSpec ui = application("com.apple.systemuiserver", "SystemUIServer", 311);
    s.applications = {cc, ui};
    StatusItemSpec clock = item(cc.id, "com.apple.menuextra.clock", "Mon 09:41", 118);
    clock.fixed = true;
    StatusItemSpec control = item(cc.id, "com.apple.menuextra.controlcenter", "", 30);
    control.fixed = true;
    control.description = "Control Center";
    s.menuBar = {clock, control, item(ui.id, "com.apple.menuextra.spotlight", "", 28)};

    // The first half of the applications gets 3 icons and the second half 2, so two fifths of
    // `items` applications give about `items` icons: 40 makes 16 applications and 8 * 3 + 8 * 2 =
    // 40 icons. Integer division can leave fewer: 7 makes 2 applications and 5 icons.
    const int apps = items * 2 / 5;
    for (int i = 0; i < apps; ++i) {
        const std::string name = "App" + std::to_string(i);
        ApplicationSpec app = application("com.bench.app" + std::to_string(i), name, 1000 + i);
        // Two applications near the end have icons without an Accessibility element. The
        // application's flag and its icons' flag are separate fields, so both are set from this
        // one value.
        const bool windowOnly = i == apps - 3 || i == apps - 2;
        app.hasExtrasMenuBar = !windowOnly;
        s.applications.push_back(app);
        const int icons = i < apps / 2 ? 3 : 2;
        for (int k = 0; k < icons; ++k) {
            std::optional<std::string> identifier = app.id + ".item-" + std::to_string(k);
            // Applications 0, 10, 20 and so on give their icons one identifier, so an identifier
            // alone does not tell those icons apart.
            if (i % 10 == 0)
                identifier = app.id + ".shared";
            // Widths run from 20 to 36 in steps of 4: application 3's icon 1 gets 20 + 4 % 5 * 4 =
            // 36.
            StatusItemSpec spec =
                item(app.id, identifier, name + " " + std::to_string(k), 20 + (i + k) % 5 * 4);
            spec.accessible = !windowOnly;
            if (i == apps - 4 && k == 0)
                spec.accessibility = {{"hitTestOnly", true}};
            s.menuBar.push_back(spec);
        }
    }
    return s;
}

}  // namespace tovelin::platform::desktop
