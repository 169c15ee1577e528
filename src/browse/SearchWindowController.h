#pragma once
// The owner of the one browse window, in either of its modes (the Icon Panel or the second menu
// bar), with its idle close and the rehide when it is dismissed. One process-wide instance,
// created on first use. `isBrowseSessionActive` is set while the browse window is shown and
// cleared when it is dismissed or torn down; the manager reads it before it re-hides on an
// application change, and the fire-time guard of auto-rehide reads it with `isMoveInProgress` and
// the window's visibility.
//
// This header holds what the manager, the main icon and the shell use today: the flags, `toggle`,
// which shows the window in a mode (or dismisses the one shown), and `show` with a search text,
// which it records; the window's content joins it with the search and activation. Main thread.
#include <memory>
#include <optional>
#include <string>

namespace tovelin {

class SearchWindowController {
  public:
    /// The two faces of the browse window.
    enum class Mode { iconPanel, secondMenuBar };

    static std::shared_ptr<SearchWindowController> shared();
    virtual ~SearchWindowController() = default;

    /// Dismisses the window when it is shown, else shows it in `mode`. (Callers without a mode of
    /// their own pass the second menu bar when `useSecondMenuBar` is set, else the Icon Panel.)
    virtual void toggle(Mode mode);
    bool isWindowVisible() const { return shownMode.has_value(); }
    /// Shows the window in `mode` (the one shown switches to it) with the search field holding
    /// `searchText` (empty when none).
    virtual void show(Mode mode, std::optional<std::string> searchText);

    bool isBrowseSessionActive = false;
    /// A move started from the browse window runs.
    bool isMoveInProgress = false;
    /// The mode of the window shown; none while it is not shown.
    std::optional<Mode> shownMode;
    /// How many times the window was toggled, for those who watch it.
    int toggleCount = 0;
    /// What the last show asked for, and how many times it was asked.
    struct ShowRequest {
        Mode mode;
        std::optional<std::string> searchText;
    };
    std::optional<ShowRequest> lastShowRequest;
    int showCount = 0;
};

}  // namespace tovelin
