#pragma once
// The library's philosophy view: the title "Our Vell Philosophy", a verse with its attribution
// and three pillar cards (Power, Love, Sound Mind) whose lines the caller gives. The library
// offers it to applications built on it; this application's welcome window has a promise page of
// its own. Cards of different heights sit centred in their row and share its width equally. Each
// line is identified by its text, so the lines of one card must differ. Main thread.
#include <string>
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

struct VellPillarCard {
    std::string icon;
    platform::ui::Color color;
    std::string title;
    std::vector<std::string> lines;
    platform::ui::Color cardBg = platform::ui::Color::rgb(0.08, 0.10, 0.18);

    VellPillarCard(std::string icon, platform::ui::Color color, std::string title,
                   std::vector<std::string> lines);
    bool operator==(const VellPillarCard&) const = default;
    platform::ui::Node body(platform::ui::Scope&) const;
};

struct VellPromiseView {
    std::vector<std::string> powerLines;
    std::vector<std::string> loveLines;
    std::vector<std::string> soundMindLines;
    bool operator==(const VellPromiseView&) const = default;
    platform::ui::Node body(platform::ui::Scope&) const;
};

}  // namespace tovelin
