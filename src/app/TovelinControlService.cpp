#include "app/TovelinControlService.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "app/DuplicateInstanceHandoff.h"
#include "app/MenuBarManager.h"
#include "app/TovelinControlRequest.h"
#include "app/TovelinIntentRunner.h"
#include "app/TovelinIntents.h"
#include "app/TovelinURLCommand.h"
#include "automation/TovelinScriptCommand.h"
#include "automation/TovelinScriptDefinition.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Bundle.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/appkit/Screen.h"
#include "platform/control/ControlFolder.h"
#include "platform/control/ControlProtocol.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"
#include "platform/system/WindowList.h"

namespace tovelin {

namespace {

namespace appkit = platform::appkit;
namespace control = platform::control;

std::optional<std::int64_t> ownBuild() {
    return bundleBuildNumber(appkit::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion"));
}

nlohmann::json openURL(const std::string& url) {
    auto command = TovelinURLCommand::from(url);
    if (!command)
        return control::errorReply("Tovelin opens only tovelin: URLs, not “" + url + "”.");
    // Handed over as the system hands it over; an unknown command is still logged there.
    appkit::Application::shared()->openURLs({url});
    if (command->kind() == TovelinURLCommand::Kind::unknown)
        return control::errorReply("Tovelin does not know the URL command “" + command->command +
                                   "”.");
    return control::okReply();
}

// Other applications' icons a person can see in the menu bar now, read from the window server at
// the moment of asking: their status-item windows that are on screen (neither pushed past every
// screen's edge, nor under the camera housing or the front application's menus, nor transparent)
// and lie on a screen's menu-bar row. A window as wide as its screen at that level is a top-bar
// host's own bar, not an icon. Window bounds are top-left based and screen frames bottom-left
// based; only the horizontal extent matters for the menu bar's row.
int iconsInMenuBar() {
    auto list = platform::system::copyWindowInfo(platform::system::WindowListOption::onScreenOnly);
    const auto* windows = list ? list->ifArray() : nullptr;
    if (!windows)
        return 0;
    const int self = appkit::RunningApplication::current().processIdentifier();
    const auto screens = appkit::Screen::screens();
    int count = 0;
    for (const auto& window : *windows) {
        auto layer = window.find(platform::system::WindowKey::layer);
        auto owner = window.find(platform::system::WindowKey::ownerPID);
        auto bounds = window.find(platform::system::WindowKey::bounds);
        auto onScreen = window.find(platform::system::WindowKey::isOnscreen);
        auto alpha = window.find(platform::system::WindowKey::alpha);
        if (!layer || layer->asInt() != 25 || !owner || owner->asInt() == self || !bounds ||
            !onScreen || onScreen->asBool() != true)
            continue;
        if (alpha && alpha->asDouble() && *alpha->asDouble() <= 0)
            continue;
        auto x = bounds->find("X"), width = bounds->find("Width");
        if (!x || !width || !x->asDouble() || !width->asDouble())
            continue;
        double left = *x->asDouble(), right = left + *width->asDouble();
        for (const auto& screen : screens) {
            auto frame = screen.frame();
            if (right > frame.minX() && left < frame.maxX()) {
                if (*width->asDouble() < frame.width() * 0.9)
                    ++count;
                break;
            }
        }
    }
    return count;
}

nlohmann::json status() {
    auto manager = MenuBarManager::shared();
    bool hidden = manager->hidingService->state.peek() == HidingState::hidden;
    auto build = ownBuild();
    int pid = platform::ProcessContext::current()->processIdentifier;
    int inMenuBar = iconsInMenuBar();
    nlohmann::json members{{"pid", pid},
                           {"build", build ? nlohmann::json(*build) : nlohmann::json(nullptr)},
                           {"hidden", hidden},
                           {"iconsInMenuBar", inMenuBar}};
    members["output"] = "Tovelin is running: pid " + std::to_string(pid) + ", build " +
                        (build ? std::to_string(*build) : std::string("unknown")) + ", icons " +
                        (hidden ? "hidden" : "shown") + ", " + std::to_string(inMenuBar) +
                        " icons of other applications in the menu bar.";
    return control::okReply(std::move(members));
}

platform::Async<void> runIntent(std::string name, std::string parameter,
                                TovelinControlService::Respond respond) {
    if (!tovelinIntentNamed(name)) {
        std::string known;
        for (const auto& intent : tovelinIntents())
            known += (known.empty() ? "" : ", ") + intent.typeName;
        respond(control::errorReply("Tovelin has no intent named “" + name +
                                    "”. The intents are: " + known + "."));
        co_return;
    }
    auto result = co_await performTovelinIntent(std::move(name), std::move(parameter));
    if (!result) {
        respond(control::errorReply("Tovelin has no intent of that name."));
        co_return;
    }
    // The intent's dialog is what Shortcuts shows either way; a caller on a command line also
    // learns from the reply that nothing was done.
    if (result->failed) {
        respond(control::errorReply(result->dialog.value_or("The intent failed.")));
        co_return;
    }
    nlohmann::json members = nlohmann::json::object();
    if (result->dialog)
        members["output"] = *result->dialog;
    respond(control::okReply(std::move(members)));
}

// Each script command in flight holds a thread that waits for its work (and, performed on the
// main thread, one more nested run of the loop). Past a few, a new one is refused rather than
// holding threads or nesting the loop without bound. Any thread.
constexpr int kScriptCommandsAtOnce = 4;
std::atomic<int> scriptCommandsInFlight{0};

}  // namespace

nlohmann::json TovelinControlService::runScriptCommand(const std::vector<std::string>& operands) {
    auto description = scriptCommandFromOperands(operands);
    if (!description)
        return control::errorReply(description.error());
    if (scriptCommandsInFlight.fetch_add(1) >= kScriptCommandsAtOnce) {
        --scriptCommandsInFlight;
        return control::errorReply(
            "Tovelin is busy with other script commands. Try again when they have finished.");
    }
    auto reply = performTovelinScriptCommand(std::move(*description));
    --scriptCommandsInFlight;
    if (reply.errorNumber != 0) {
        auto failed = control::errorReply(reply.errorString.value_or("The script command failed."));
        failed["errorNumber"] = reply.errorNumber;
        if (reply.errorNumber == kScriptCommandNotReadyErrorNumber)
            failed["notReady"] = true;
        return failed;
    }
    nlohmann::json members = nlohmann::json::object();
    if (const auto* flag = std::get_if<bool>(&reply.result)) {
        members["result"] = *flag;
        members["output"] = *flag ? "true" : "false";
    } else if (const auto* text = std::get_if<std::string>(&reply.result)) {
        members["result"] = *text;
        members["output"] = *text;
    }
    return control::okReply(std::move(members));
}

nlohmann::json TovelinControlService::identity() {
    auto context = platform::ProcessContext::current();
    auto build = ownBuild();
    nlohmann::json identity{
        {"pid", context->processIdentifier},
        {"bundleIdentifier", context->mainBundle.bundleIdentifier},
        {"bundlePath", context->mainBundle.bundlePath},
        {"name", "Tovelin"},
        {"launchDate", platform::wallNow().sinceReferenceDate},
    };
    if (build)
        identity["build"] = *build;
    return identity;
}

platform::Result<std::unique_ptr<control::ControlServer>> TovelinControlService::start() {
    auto folder = control::prepareControlFolder();
    if (!folder)
        return platform::fail(folder.error());
    control::ControlServerOptions options;
    options.folder = *folder;
    options.processIdentifier = platform::ProcessContext::current()->processIdentifier;
    options.identity = identity();
    return control::ControlServer::start(
        std::move(options), [](const nlohmann::json& request, control::ControlResponder respond) {
            handle(request, std::move(respond));
        });
}

void TovelinControlService::handle(const nlohmann::json& request, Respond respond) {
    auto parsed = TovelinControlRequest::fromJson(request);
    if (!parsed) {
        respond(control::errorReply(parsed.error()));
        return;
    }
    switch (parsed->kind) {
        case TovelinControlRequest::Kind::activate:
            appkit::Application::shared()->activate(
                (parsed->activationOptions &
                 appkit::ApplicationActivationOptions::activateIgnoringOtherApps) != 0);
            respond(control::okReply());
            return;
        case TovelinControlRequest::Kind::terminate:
            respond(control::okReply());
            // After this turn, so the reply is on its way before the application ends.
            if (auto* loop = platform::MainLoop::current())
                loop->post([] { appkit::Application::shared()->terminate(); });
            return;
        case TovelinControlRequest::Kind::open:
            respond(openURL(parsed->url));
            return;
        case TovelinControlRequest::Kind::status:
            respond(status());
            return;
        case TovelinControlRequest::Kind::intent:
            platform::spawn(runIntent, parsed->intentName, parsed->text.value_or(""), respond);
            return;
        case TovelinControlRequest::Kind::run:
            // On a thread of its own: a command that waits blocks only that thread, so the rest of
            // the application goes on, and each command's reply leaves when its own work ends,
            // whatever arrived after it. Its main-thread work hops here.
            platform::background(
                [arguments = parsed->arguments, respond] { respond(runScriptCommand(arguments)); });
            return;
    }
}

}  // namespace tovelin
