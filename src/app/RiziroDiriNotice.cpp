/*
 * Decides whether the program shows its macOS 27 notice and builds the notice window. The names it
 * lists come from the settings file: each pin is cut down to a bundle identifier, located on disk
 * and turned into a bundle name. The window's button tries the menu-bar settings pane first and
 * the System Settings application second, and the view keeps the outcome in two state values that
 * choose its warning and button label. When the process ends, the delegate unregisters the login
 * item.
 */
#include "app/RiziroDiriNotice.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace {

constexpr std::string_view kSystemMenuExtraPrefix = "com.apple.menuextra.";

// "file:///Applications/Foo%20Bar.app/" (or the plain path) gives "Foo Bar".
std::string bundleName(const std::string& urlOrPath) {
    const auto url = platform::URL::parse(urlOrPath);
    // Input that does not parse as a URL, or has another scheme, is taken as a path unchanged.
    std::string path = url && url->scheme() == "file" ? url->path() : urlOrPath;
    // A trailing slash would leave nothing after the last '/', and so an empty name. The size
    // check keeps a lone "/" from being emptied.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // With no '/' in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name.
    std::string name = path.substr(path.rfind('/') + 1);
    // Cuts at the last dot only: "Foo 2.1.app" becomes "Foo 2.1". A dot in first place is kept,
    // since cutting there would leave an empty name.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

}  // namespace

bool shouldShowMacOS27Notice(const std::map<std::string, std::string>& environment,
                             const platform::OperatingSystemVersion& version) {
    // Tested first, so the test harness suppresses the notice whatever the version or the flag
    // says.
    if (environment.count("XCTestConfigurationFilePath") != 0) {
        return false;
    }
    if (version.majorVersion >= 27) {
        return true;
    }
    // Reached only below version 27, so the variable can turn the notice on but cannot turn it off
    // on 27 or later.
    const auto flag = environment.find("TOVELIN_SHOW_MACOS27_NOTICE");
    return flag != environment.end() && flag->second == "1";
}

bool shouldShowMacOS27Notice() {
    const auto context = platform::ProcessContext::current();
    return shouldShowMacOS27Notice(context->environment, context->operatingSystemVersion);
}

std::vector<std::string> hiddenAppNamesFromSettingsFile(
    const std::optional<std::string>& settingsFile, const ApplicationLocator& locate) {
    // The argument of value_or is evaluated even when a settings file is given, so the process
    // context is consulted either way.
    const std::string path =
        settingsFile.value_or(platform::ProcessContext::current()->applicationSupportDirectory() +
                              "/Tovelin/settings.json");
    auto text = platform::FileSystem::current()->readFile(path);
    if (!text) {
        return {};
    }
    // The false turns exceptions off: malformed text gives a discarded value, which the next check
    // turns into an empty list.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return {};
    }
    const auto pins = json.find("alwaysHiddenPinnedItemIds");
    // One entry that is not a string voids the whole list. This check also lets get<std::string>()
    // below run without a type error. An empty array passes and gives no names.
    if (pins == json.end() || !pins->is_array() ||
        !std::all_of(pins->begin(), pins->end(), [](const auto& pin) { return pin.is_string(); })) {
        return {};
    }
    // A default-constructed locator tests false, and the shared workspace then does the lookup.
    const ApplicationLocator locator = locate ? locate : [](const std::string& bundleIdentifier) {
        return platform::system::Workspace::shared().urlForApplication(bundleIdentifier);
    };
    std::vector<std::string> names;
    for (const auto& pin : *pins) {
        const std::string identifier = pin.get<std::string>();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (identifier.rfind(kSystemMenuExtraPrefix, 0) == 0) {
            continue;
        }
        // A pin may carry a suffix after "::": "com.example.app::2" is looked up as
        // "com.example.app". Without the separator, find gives npos and substr keeps the whole
        // pin.
        const auto location = locator(identifier.substr(0, identifier.find("::")));
        if (!location) {
            continue;
        }
        std::string name = bundleName(*location);
        // Several pins of one application give one entry. The comparison is by name, so two
        // applications with the same bundle name also share one.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    // Sorting is by character code, so "Zoom" comes before "apple".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tovelin

#include "platform/foundation/Locale.h"
#include "platform/system/LoginItem.h"
#include "platform/ui/HostingView.h"

namespace tovelin {

namespace ui = platform::ui;
namespace appkit = platform::appkit;

bool openMenuBarSettings() {
    auto context = platform::ProcessContext::current();
    auto fallbackTest = context->environmentValue("TOVELIN_SETTINGS_FALLBACK_TEST");
    if (fallbackTest && *fallbackTest == "none")
        return false;
    auto workspace = platform::system::Workspace::shared();
    // Any value of the test variable skips the pane, so the fallback below can be exercised even
    // where the pane would open.
    if (!fallbackTest &&
        workspace.open("x-apple.systempreferences:com.apple.ControlCenter-Settings.extension"))
        return true;
    auto settingsApp = workspace.urlForApplication("com.apple.systempreferences");
    if (!settingsApp)
        return false;
    workspace.openApplication(*settingsApp, {}, {});
    return true;
}

ui::Node RiziroDiriNoticeView::body(ui::Scope& s) const {
    // Both values belong to the view's state and are written by the button's action below. They
    // start false, so the first showing has no warning and the plain button label.
    auto openFailed = s.state("openFailed", false);
    auto opened = s.state("opened", false);
    std::vector<ui::Node> rows;
    rows.push_back(ui::HStack(ui::ImageView("AppIcon", {48, 48}),
                              ui::Text("Tovelin can't hide icons on macOS 27")
                                  .font(ui::Font::system(20, ui::Font::Weight::semibold))));
    rows.push_back(
        ui::Text("macOS 27 changed how the menu bar works, and Tovelin can no longer "
                 "move or hide icons. macOS can now hide them itself."));
    rows.push_back(
        ui::Text("Open System Settings, choose Menu Bar, and switch off each app you "
                 "don't want to see. Its icon stays out of the menu bar until you "
                 "switch it back on."));
    if (!hiddenApps.empty())
        rows.push_back(ui::Text(
            "In Tovelin you kept these hidden: " + platform::formatList(hiddenApps) + "."));
    if (*openFailed)
        rows.push_back(ui::Text("System Settings didn't open. Open it from the Apple menu, then "
                                "choose Menu Bar.")
                           .foreground(ui::Color::yellow()));
    rows.push_back(
        ui::HStack(ui::Button(*opened ? "Open Menu Bar Settings Again" : "Open Menu Bar Settings",
                              [openFailed, opened] {
                                  // openFailed is set first because opened is derived from it. A
                                  // later failed attempt therefore brings the warning back and
                                  // returns the label to its first wording.
                                  openFailed.set(!openMenuBarSettings());
                                  opened.set(!*openFailed);
                              })
                       .keyboardShortcut(ui::Shortcut::defaultAction()),
                   ui::Button("Quit Tovelin", [] {
                       // Quitting ends the process through the application object, so the
                       // delegate's applicationWillTerminate still gets to unregister the login
                       // item.
                       appkit::Application::shared()->terminate();
                   }).keyboardShortcut(ui::Shortcut{ui::KeyEquivalent::character("q")})));
    rows.push_back(ui::MarkdownText(std::string("Want a hidden section you open with a click? [") +
                                    RiziroDiriNoticeDelegate::recommendedName + "](" +
                                    RiziroDiriNoticeDelegate::recommendedAddress +
                                    ") is free and open source."));
    rows.push_back(ui::Text(
        "Tovelin still works on macOS 26 and earlier. On this Mac it will stop opening at login."));
    // Only the width is fixed. The height follows the rows, two of which are optional, and
    // showNotice sizes the window to the result.
    return ui::VStack(std::move(rows)).padding(24).frame(ui::mod::Frame{.width = 500});
}

void RiziroDiriNoticeDelegate::showNotice() {
    // The settings file is read once, here, so the names do not change while the window is open.
    auto controller = std::make_shared<ui::HostingController>(
        ui::view(RiziroDiriNoticeView{hiddenAppNamesFromSettingsFile()}));
    // The 500 by 400 size is provisional and is replaced by the content's fitting size below.
    window = appkit::Window::make({0, 0, 500, 400},
                                  appkit::WindowStyle::titled | appkit::WindowStyle::closable);
    window->setContentViewController(controller);
    window->setTitle("Tovelin");
    // The window member holds a shared pointer to the window, so closing must not release it as
    // well.
    window->setReleasedWhenClosed(false);
    // Sized before centring, because center() places the window by its current size.
    window->setContentSize(controller->view()->fittingSize());
    window->center();
    window->makeKeyAndOrderFront();
    appkit::Application::shared()->activate(true);
}

// The result of unregistering is discarded, so a failure does not hold up the end of the process.
void RiziroDiriNoticeDelegate::applicationWillTerminate(appkit::Application&) {
    (void)platform::system::LoginItem::current()->unregisterItem();
}

}  // namespace tovelin
