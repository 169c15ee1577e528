#pragma once
// Open panels (NSOpenPanel): a save panel's configuration plus what may be chosen (files,
// folders, several at once). `runModal` is a modal session: OK with the chosen paths in `urls`
// (in the order they were chosen; `url` is the first), or cancel. A confirmation with more paths
// than the panel allows, or with none, is a failure of the session. Main thread.
#include <string>
#include <vector>

#include "platform/appkit/SavePanel.h"

namespace tovelin::platform::appkit {

class OpenPanel : public SavePanel {
  public:
    bool allowsMultipleSelection = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool resolvesAliases = true;

    int runModal() override;
    const std::vector<std::string>& urls() const { return urls_; }

  private:
    std::vector<std::string> urls_;
};

}  // namespace tovelin::platform::appkit
