#pragma once
// The three walkthrough pages of the welcome pager, between the action page and the promise:
// `DontSkipPage` asks the user to read on, `BrowseIconsPage` shows the two layouts of the browse
// window and the shortcut that opens it, `ZoneGuidePage` names the settings section where the
// layout is chosen and explains the three zones and Command-dragging in the menu bar itself.
//
// They only show text and pictures: no state, no setting read or written, no controls (the pager
// owns Back and Next). Zone rows are told apart by their position, so two rows may share a title.
// Main thread.
#include <string>
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

struct DontSkipPage {
    ui::Node body(ui::Scope&) const;
    bool operator==(const DontSkipPage&) const = default;
};

struct BrowseIconsPage {
    ui::Node body(ui::Scope&) const;
    bool operator==(const BrowseIconsPage&) const = default;
};

struct ZoneGuidePage {
    struct ZoneRow {
        std::string title;
        std::string detail;
        std::string icon;
        ui::Color accent;
        bool operator==(const ZoneRow&) const = default;
    };
    /// Visible, Hidden and Always Hidden.
    static std::vector<ZoneRow> defaultRows();

    std::vector<ZoneRow> rows = defaultRows();
    ui::Node body(ui::Scope&) const;
    bool operator==(const ZoneGuidePage&) const = default;
};

}  // namespace tovelin
