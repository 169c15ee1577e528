/*
 * Runs the save panel as a modal session: the panel's fields are copied into a content record, the
 * shared application runs the session, and its outcome becomes a response code and `url_`.
 */
#include "platform/appkit/SavePanel.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"

namespace tovelin::platform::appkit {

int SavePanel::runModal() {
    PanelContent content;
    content.title = title;
    content.message = message;
    content.prompt = prompt;
    content.nameFieldStringValue = nameFieldStringValue;
    content.directory = directoryURL;
    content.allowedContentTypes = allowedContentTypes;
    content.canCreateDirectories = canCreateDirectories;
    ModalSession session(ModalKind::savePanel, title, std::move(content));
    Application::shared()->modals().run(session);
    // A path from an earlier run must not survive a cancelled one.
    url_.reset();
    if (session.outcome().cancelled || session.outcome().paths.empty())
        return ModalResponse::cancel;
    url_ = session.outcome().paths.front();
    return ModalResponse::OK;
}

}  // namespace tovelin::platform::appkit
