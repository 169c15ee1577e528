/*
 * Builds the simulated desktop from a scenario and makes it, with its system services, the current
 * one of the process. startDesktop loads the scenario, installs an adjusted process context if the
 * scenario asks for one, creates the desktop and hands it to makeCurrent. That installs the
 * desktop and fresh services, loads the scenario's system sections into them and schedules timed
 * events on the current main loop. The order matters: the desktop's preference path is read from
 * the context installed just before, and services exist before their data is loaded. Errors come
 * back as results, and startDesktop takes the desktop down again when makeCurrent fails.
 */
#include "platform/start/DesktopStart.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/appkit/Event.h"
#include "platform/desktop/FocusWorld.h"
#include "platform/desktop/HotKeyWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/PowerWorld.h"
#include "platform/desktop/WiFiWorld.h"
#include "platform/display/SnapshotRenderer.h"
#include "platform/display/WindowSnapshot.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/Keychain.h"
#include "platform/system/LocalAuthentication.h"
#include "platform/system/LoginItem.h"
#include "platform/system/ScreenCapture.h"
#include "platform/system/ShortcutRegistry.h"
#include "platform/system/SoftwareUpdate.h"
#include "platform/system/UserNotifications.h"

namespace tovelin::platform::start {

using desktop::Desktop;
using desktop::Scenario;

Result<Scenario> loadScenario(const std::optional<std::string>& path) {
    if (!path)
        return Scenario::defaultDesktop();
    return Scenario::load(*path);
}

namespace {

// "27", "26.1", "15.0.2".
std::optional<OperatingSystemVersion> parseVersion(const std::string& text) {
    OperatingSystemVersion version;
    // Parts the text leaves out keep their defaults: "26.1" sets major and minor and returns when
    // no further dot is found.
    int* parts[] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
    std::size_t position = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = text.find('.', position);
        std::string piece = text.substr(position, end == std::string::npos ? end : end - position);
        // One to four digits only, so std::stoi can neither throw nor overflow. "26." fails here
        // too, since the piece after the dot is empty.
        if (piece.empty() || piece.size() > 4 ||
            piece.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        *parts[i] = std::stoi(piece);
        if (end == std::string::npos)
            return version;
        position = end + 1;
    }
    return std::nullopt;
}

// The process context with what the scenario says of our own process and system; none when it
// says nothing.
Result<std::optional<ProcessContext>> contextFor(const Scenario& scenario,
                                                 const ProcessContext& current) {
    // An empty optional tells startDesktop to leave the installed context alone; it is a success,
    // not an error.
    if (!scenario.desktopRoot && !scenario.selfBundlePath && scenario.selfInfoDictionary->empty() &&
        !scenario.operatingSystemVersion)
        return std::optional<ProcessContext>{};
    ProcessContext context = current;
    if (scenario.desktopRoot)
        context.desktopRoot = context.path(*scenario.desktopRoot);
    if (scenario.selfBundlePath)
        context.mainBundle.bundlePath = *scenario.selfBundlePath;
    // Merged key by key: the scenario's values replace those of the same name, and the bundle's
    // other entries stay.
    for (const auto& [key, value] : scenario.selfInfoDictionary->items())
        context.mainBundle.infoDictionary[key] = value;
    if (scenario.operatingSystemVersion) {
        auto version = parseVersion(*scenario.operatingSystemVersion);
        // A malformed version fails the whole start, before any context or desktop has been
        // installed.
        if (!version)
            return fail(makeError("Scenario", 1,
                                  "scenario.operatingSystemVersion: expected a version such as "
                                  "\"26.1\""));
        context.operatingSystemVersion = *version;
    }
    return std::optional<ProcessContext>{std::move(context)};
}

/// The scenario's faults of the menu bar: drops landing slots off, and the items whose
/// synthesized Command-drags a tap ignores. The desktop made the scenario's menu-bar items first,
/// in the order they are listed, so the n-th item created is the n-th listed.
void applyScenarioFaults(Desktop& desktop, const Scenario& scenario) {
    if (scenario.dropSlotOffset != 0)
        desktop.setDropSlotOffset(scenario.dropSlotOffset);
    std::vector<desktop::StatusItemInfo> items = desktop.statusItems();
    // The pairing below goes by position, so the items must be in creation order, whatever order
    // statusItems() returns them in.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.creationOrder < b.creationOrder; });
    auto input = desktop::InputWorld::of(desktop.shared_from_this());
    // Stops at the shorter of the two lists, so a listed entry without a created item is passed
    // over.
    for (std::size_t i = 0; i < scenario.menuBar.size() && i < items.size(); ++i) {
        if (!scenario.menuBar[i].ignoresCommandDragsAt.empty())
            input->ignoreCommandDragsOf(items[i].id, scenario.menuBar[i].ignoresCommandDragsAt);
    }
}

/// Schedules a world's timed changes on the current loop; a world gone by then is left be.
template <class World>
void scheduleChanges(const std::shared_ptr<World>& world) {
    // Without a current loop the changes are dropped and the caller is not told.
    MainLoop* loop = MainLoop::current();
    if (!loop)
        return;
    // The callbacks hold the world weakly, so a pending change does not keep it alive. Each
    // carries its own copy of the change.
    std::weak_ptr<World> weak = world;
    for (auto& [after, change] : world->scheduledChanges()) {
        loop->postAfter(seconds(after), [weak, change = change] {
            if (auto live = weak.lock())
                live->perform(change);
        });
    }
}

/// The machine's power sources, Wi-Fi and Focus modes from the scenario's system state.
Result<void> loadMachineState(const std::shared_ptr<Desktop>& desktop, const Scenario& scenario) {
    // Each section is optional. The first one that fails ends the loading with its name put before
    // the message, and sections loaded before it stay as they are.
    const nlohmann::json& system = *scenario.system;
    if (auto entry = system.find("powerSources"); entry != system.end()) {
        if (auto loaded = desktop::PowerWorld::of(desktop)->loadFromJson(*entry); !loaded)
            return fail(makeError("Scenario", 1, "system.powerSources: " + loaded.error().message));
    }
    if (auto entry = system.find("wifi"); entry != system.end()) {
        auto wifi = desktop::WiFiWorld::of(desktop);
        if (auto loaded = wifi->loadFromJson(*entry); !loaded)
            return fail(makeError("Scenario", 1, "system.wifi: " + loaded.error().message));
        // Only after a successful load, so a rejected section schedules nothing.
        scheduleChanges(wifi);
    }
    if (auto entry = system.find("eventMonitors"); entry != system.end()) {
        auto fails = entry->is_object() ? entry->find("failInstalls") : entry->end();
        // The object test comes first, so the lookup result is used only for a real object. The
        // count must be an unsigned integer: 1000000 passes, while 1000001, -1 and 2.5 are
        // refused. An object without failInstalls is accepted and changes nothing.
        if (!entry->is_object() ||
            (fails != entry->end() && (!fails->is_number_unsigned() || *fails > 1000000)))
            return fail(makeError("Scenario", 1,
                                  "system.eventMonitors: expected {\"failInstalls\": count}"));
        if (fails != entry->end())
            desktop::InputWorld::of(desktop)->failMonitorInstalls(fails->get<std::size_t>());
    }
    if (auto entry = system.find("hotKeys"); entry != system.end()) {
        if (auto loaded = desktop::HotKeyWorld::of(desktop)->loadFromJson(*entry); !loaded)
            return fail(makeError("Scenario", 1, "system.hotKeys: " + loaded.error().message));
    }
    if (auto entry = system.find("focus"); entry != system.end()) {
        auto focus = desktop::FocusWorld::of(desktop);
        if (auto loaded = focus->loadFromJson(*entry); !loaded)
            return fail(makeError("Scenario", 1, "system.focus: " + loaded.error().message));
        scheduleChanges(focus);
    }
    return {};
}

}  // namespace

Result<std::shared_ptr<Desktop>> startDesktop(const std::optional<std::string>& scenarioPath) {
    auto scenario = loadScenario(scenarioPath);
    if (!scenario)
        return fail(scenario.error());
    // Done before the desktop is made, because the preference path below is built from the current
    // context's desktopRoot.
    if (auto adjusted = contextFor(*scenario, *ProcessContext::current()); !adjusted)
        return fail(adjusted.error());
    else if (*adjusted)
        ProcessContext::install(std::make_shared<const ProcessContext>(std::move(**adjusted)));
    // Other applications' preference domains are files of the desktop's, so their items keep
    // their places and visibility from one run to the next.
    desktop::Desktop::Options options;
    options.preferences = desktop::makeSystemStatusItemPreferences(
        ProcessContext::current()->desktopRoot + "/Library/Preferences");
    auto desktop = Desktop::make(*scenario, options);
    if (auto installed = makeCurrent(desktop, *scenario); !installed) {
        // makeCurrent installs the desktop before it loads anything that can fail, so a failure
        // leaves it installed until this call.
        stopDesktop();
        return fail(installed.error());
    }
    return desktop;
}

Result<void> makeCurrent(const std::shared_ptr<Desktop>& desktop, const Scenario& scenario) {
    // Comes first, and nothing here undoes it on an error: a caller that gets a failure has to
    // call stopDesktop() itself.
    Desktop::install(desktop);
    // Looks the desktop up at each call instead of capturing it, so it follows whichever one is
    // installed and gives a default point when there is none.
    appkit::setMouseLocationSource([] {
        auto d = Desktop::current();
        return d ? d->pointerLocation() : Point{};
    });
    // What the window server sends to this application goes through its local monitors first.
    desktop::InputWorld::of(desktop)->setApplicationEventSink(
        [](const desktop::DeliveredEvent& delivered) {
            (void)appkit::Event::runLocalMonitors(
                events::appKitEvent(delivered.event, delivered.appKitLocation));
        });
    // Relies on the desktop having made its menu-bar items already, since the faults are matched
    // to them by creation order.
    applyScenarioFaults(*desktop, scenario);
    // The Spaces setting the scenario chose is the one the system reads.
    if (scenario.spansDisplays)
        (void)Preferences::current()->setValue(desktop::kSpansDisplaysKey,
                                               PropertyList(*scenario.spansDisplays),
                                               desktop::kSpacesDomain, Preferences::Host::any);
    // These two, and authentication below, are kept in local variables because the scenario's data
    // is loaded further down into the same instances that are installed here.
    auto keychain = std::make_shared<system::Keychain>();
    auto loginItem = std::make_shared<system::LoginItem>();
    system::Keychain::install(keychain);
    system::LoginItem::install(loginItem);
    auto authentication = std::make_shared<system::LocalAuthentication>();
    system::LocalAuthentication::install(authentication);
    system::UpdateFeeds::install(std::make_shared<system::UpdateFeeds>());
    system::UserNotificationCenter::install(std::make_shared<system::UserNotificationCenter>());
    system::ShortcutRegistry::install(std::make_shared<system::ShortcutRegistry>());
    // A window's capture is what the display draws of it. The renderer keeps its fonts loaded
    // between captures; captures run on the main thread, one at a time.
    auto renderer = std::make_shared<display::SnapshotRenderer>();
    // Both callbacks share ownership of one renderer, which lives as long as either of them is
    // installed.
    system::ScreenCapture::installRenderer([renderer](const appkit::Window& window, double scale) {
        return display::snapshotWindow(window, *renderer, scale);
    });
    system::ScreenCapture::installContentRenderer(
        [renderer](const appkit::Window& window, double scale) {
            return display::snapshotContent(window, *renderer, scale);
        });
    // The scenario's system events, at their times on the loop; a desktop gone by then is left be.
    if (MainLoop* loop = MainLoop::current()) {
        std::weak_ptr<Desktop> weak = desktop;
        for (const desktop::ScenarioEvent& event : scenario.events) {
            // The action is copied into the callback, because the scenario may be gone when the
            // timer fires; startDesktop's is a local variable. Without a current loop no events
            // are scheduled.
            loop->postAfter(seconds(event.after), [weak, action = event.action] {
                if (auto live = weak.lock())
                    live->performSystemEvent(action);
            });
        }
    }
    // From here on a step can fail. The services are already installed by then, so an error leaves
    // them in place, holding what was loaded so far.
    if (auto items = scenario.system->find("keychain"); items != scenario.system->end()) {
        if (auto loaded = keychain->preloadFromJson(*items); !loaded)
            return fail(makeError("Scenario", 1, "system.keychain: " + loaded.error().message));
    }
    if (auto item = scenario.system->find("loginItem"); item != scenario.system->end()) {
        if (auto loaded = loginItem->loadFromJson(*item); !loaded)
            return fail(makeError("Scenario", 1, "system.loginItem: " + loaded.error().message));
    }
    if (auto entry = scenario.system->find("authentication"); entry != scenario.system->end()) {
        if (auto loaded = authentication->loadFromJson(*entry); !loaded)
            return fail(
                makeError("Scenario", 1, "system.authentication: " + loaded.error().message));
    }
    // Loaded last, and its result is the result of the whole call.
    return loadMachineState(desktop, scenario);
}

void stopDesktop() {
    // Replaces only the installed desktop. The process context, the services and the callbacks set
    // by makeCurrent stay until something else is installed over them. Pending scenario events
    // hold the desktop weakly and do nothing once its last owner lets go.
    Desktop::install(nullptr);
}

}  // namespace tovelin::platform::start
