#pragma once
// What a browse tile says when its click reached nothing a person could see: the application has
// quit, the icon sits under the camera housing, or the front application's menus cover it. The
// notice opens as a popover on the tile at once, says why in a sentence, and offers the move to
// Visible where that brings the icon where it can be clicked. Both browse windows' tiles show it;
// the browse model keeps the one notice there is. Main thread.
#include <functional>
#include <string>

#include "browse/BrowsePanelModel.h"
#include "browse/SearchServiceSupport.h"
#include "menubar/scan/RunningApp.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct BrowseTileNotice {
    RunningApp app;
    std::string identity;
    std::string text;
    bool offersMoveToVisible = false;

    /// The notice for an icon listed in `zone` whose activation answered `problem`.
    static BrowseTileNotice of(const RunningApp& app, BrowseAppZone zone,
                               SearchServiceSupport::ActivationProblem problem);
    bool operator==(const BrowseTileNotice&) const = default;
};

/// Opens the notice as a popover on `tile`: closing it calls `dismiss`, its "Move to Visible"
/// button (when offered) `moveToVisible`.
void attachTileNotice(platform::ui::Node& tile, const BrowseTileNotice& notice,
                      std::function<void()> dismiss, std::function<void()> moveToVisible);

}  // namespace tovelin
