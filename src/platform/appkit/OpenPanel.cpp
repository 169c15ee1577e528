/*
 * Copies the panel's settings into a modal session, runs it and turns its outcome into a response
 * code and the stored paths.
 */
#include "platform/appkit/OpenPanel.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"

namespace tovelin::platform::appkit {

int OpenPanel::runModal() {
    PanelContent content;
    content.title = title;
    content.message = message;
    content.prompt = prompt;
    content.nameFieldStringValue = nameFieldStringValue;
    content.directory = directoryURL;
    content.allowedContentTypes = allowedContentTypes;
    content.allowsMultipleSelection = allowsMultipleSelection;
    content.canChooseFiles = canChooseFiles;
    content.canChooseDirectories = canChooseDirectories;
    content.canCreateDirectories = canCreateDirectories;
    ModalSession session(ModalKind::openPanel, title, std::move(content));
    Application::shared()->modals().run(session);
    // Results of an earlier run are dropped before the outcome is examined, so a cancelled run
    // leaves none behind.
    urls_.clear();
    url_.reset();
    // An empty list counts as cancel, which also guarantees that front() below has an element.
    if (session.outcome().cancelled || session.outcome().paths.empty())
        return ModalResponse::cancel;
    urls_ = session.outcome().paths;
    url_ = urls_.front();
    return ModalResponse::OK;
}

}  // namespace tovelin::platform::appkit
