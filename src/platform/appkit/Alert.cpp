/*
 * Copies an alert's fields into the content of a modal session, runs it and translates the way it
 * ended into an AppKit response. The sheet variant goes the same way, only later, from the main
 * loop.
 */
#include "platform/appkit/Alert.h"

#include "platform/appkit/Application.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::appkit {

const char* alertStyleName(AlertStyle style) {
    switch (style) {
        case AlertStyle::warning:
            return "warning";
        case AlertStyle::informational:
            return "informational";
        case AlertStyle::critical:
            return "critical";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "warning";
}

std::size_t Alert::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    return buttons_.size() - 1;
}

int Alert::runModal() {
    // The platform's single default button when none was added.
    if (buttons_.empty())
        buttons_.push_back("OK");
    AlertContent content;
    content.messageText = messageText;
    content.informativeText = informativeText;
    content.style = alertStyleName(alertStyle);
    content.buttons = buttons_;
    if (accessoryTextField) {
        content.hasTextField = true;
        content.textFieldPlaceholder = accessoryTextField->placeholder;
        content.textFieldValue = accessoryTextField->stringValue;
    }
    ModalSession session(ModalKind::alert, messageText, std::move(content));
    Application::shared()->modals().run(session);
    // Copied back before the outcome is looked at, so the typed text is kept even when the session
    // was aborted.
    if (accessoryTextField)
        accessoryTextField->stringValue = session.alert()->textFieldValue;
    const auto& outcome = session.outcome();
    // The second button has index 1 and gives 1001, `alertSecondButtonReturn`. An ending without a
    // button gives `abort`.
    if (outcome.button)
        return ModalResponse::alertFirstButtonReturn + static_cast<int>(*outcome.button);
    return ModalResponse::abort;
}

void Alert::beginSheetModal(std::shared_ptr<Window> window, std::function<void(int)> completion) {
    (void)window;
    // The posted task works on its own copy, since the caller's alert may be gone when the loop
    // gets to it. Typed text therefore ends up in that copy.
    auto alert = std::make_shared<Alert>(*this);
    mainLoop().post([alert, completion = std::move(completion)] {
        int response = alert->runModal();
        if (completion)
            completion(response);
    });
}

}  // namespace tovelin::platform::appkit
