#pragma once
// The owner of the one browse window, in either of its modes (the Icon Panel or the second menu
// bar), with its idle close and the rehide when it is dismissed. One process-wide instance,
// created on first use. `isBrowseSessionActive` is set while the browse window is shown and
// cleared when it is dismissed or torn down; the manager reads it before it re-hides on an
// application change.
//
// This header holds what the manager reads today; the window and its modes join it with the
// search and activation. Main thread.
#include <memory>

namespace tovelin {

class SearchWindowController {
  public:
    static std::shared_ptr<SearchWindowController> shared();
    virtual ~SearchWindowController() = default;

    bool isBrowseSessionActive = false;
};

}  // namespace tovelin
