/*
 * Turns a scenario into the current desktop, or clears it again. A load error returns before
 * anything is installed. The scenario's desktop root goes into a copy of the process context,
 * installed before the desktop is built. The mouse source looks the desktop up at each read, so
 * after stopDesktop it gives a default point.
 */
#include "platform/desktop/DesktopStart.h"

#include "platform/appkit/Event.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::desktop {

Result<Scenario> loadScenario(const std::optional<std::string>& path) {
    if (!path)
        return Scenario::defaultDesktop();
    return Scenario::load(*path);
}

Result<std::shared_ptr<Desktop>> startDesktop(const std::optional<std::string>& scenarioPath) {
    auto scenario = loadScenario(scenarioPath);
    if (!scenario)
        return fail(scenario.error());
    if (scenario->desktopRoot) {
        auto context = std::make_shared<ProcessContext>(*ProcessContext::current());
        context->desktopRoot = context->path(*scenario->desktopRoot);
        ProcessContext::install(context);
    }
    auto desktop = Desktop::make(*scenario);
    Desktop::install(desktop);
    appkit::setMouseLocationSource([] {
        auto d = Desktop::current();
        return d ? d->pointerLocation() : Point{};
    });
    return desktop;
}

void stopDesktop() {
    Desktop::install(nullptr);
}

}  // namespace tovelin::platform::desktop
