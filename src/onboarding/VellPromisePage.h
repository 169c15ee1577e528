#pragma once
// The welcome pager's statement of the product's philosophy, between the zone guide and the
// permission page: a title, a verse with its attribution and three pillar cards (Power, Love,
// Sound Mind) of three short promises each. Static: no state, no setting, no controls. The shared
// library's own promise view is a different screen and is not used here.
//
// A card's lines are identified by their text, so the lines of one card must all differ. Main
// thread.
#include <string>
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;

struct PillarCard {
    std::string icon;
    ui::Color color;
    std::string title;
    std::vector<std::string> lines;
    ui::Node body(ui::Scope&) const;
    bool operator==(const PillarCard&) const = default;
};

struct VellPromisePage {
    /// Power, Love and Sound Mind, left to right.
    static std::vector<PillarCard> pillars();
    ui::Node body(ui::Scope&) const;
    bool operator==(const VellPromisePage&) const = default;
};

}  // namespace tovelin
