#include "browse/SearchWindowController.h"

#include "platform/foundation/Logger.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "SearchWindowController"};

}  // namespace

std::shared_ptr<SearchWindowController> SearchWindowController::shared() {
    return platform::Registry::instance<SearchWindowController>(
        [] { return std::make_shared<SearchWindowController>(); });
}

void SearchWindowController::toggle(Mode mode) {
    ++toggleCount;
    if (shownMode) {
        shownMode.reset();
        isBrowseSessionActive = false;
        kLog.info("Browse window dismissed");
        return;
    }
    shownMode = mode;
    isBrowseSessionActive = true;
    kLog.info("Browse window shown (%{public}s)",
              mode == Mode::secondMenuBar ? "secondMenuBar" : "iconPanel");
}

void SearchWindowController::show(Mode mode, std::optional<std::string> searchText) {
    ++showCount;
    lastShowRequest = ShowRequest{mode, std::move(searchText)};
    shownMode = mode;
    isBrowseSessionActive = true;
    kLog.info("Browse window shown (%{public}s)",
              mode == Mode::secondMenuBar ? "secondMenuBar" : "iconPanel");
}

}  // namespace tovelin
