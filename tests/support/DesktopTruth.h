#pragma once
// What the desktop itself shows of the menu bar, read without asking the program: every other
// application's icon with the section it stands in relative to our own separators, whether it is
// in sight, pushed off every screen or under the camera housing, and where our own items stand.
// Scenario tests and the storm judge the program by this, not by its own state.
//
// Sections come from the bar's packing order (right to left), which lengths do not change: icons
// right of our separator are Visible, those between it and the always-hidden separator Hidden,
// those beyond Always Hidden. Without our separator in the bar there are no sections.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/Desktop.h"

namespace tovelin::test {

enum class Section { visible, hidden, alwaysHidden };
std::string_view sectionName(Section section);
/// How a test failure prints a section.
inline void PrintTo(Section section, std::ostream* out) {
    *out << sectionName(section);
}

struct IconTruth {
    platform::desktop::ItemId id = 0;
    /// Stable across relaunches of the owner: its Accessibility identifier, else its owner's
    /// bundle identifier and title.
    std::string name;
    Section section = Section::visible;
    platform::Rect frame;
    bool onScreen = false;
    /// Overlapping the camera housing of the status-item screen.
    bool underHousing = false;
    /// Wholly left of every screen (a hiding separator pushed it there).
    bool pushedOff = false;
    bool settling = false;
    /// Sliding to a place wholly left of every screen: on its way out of sight.
    bool leaving = false;
};

struct OwnItemTruth {
    platform::desktop::ItemId id = 0;
    platform::Rect frame;
    double length = 0;
    bool visible = false;
    bool inMenuBar = false;
    bool onScreen = false;
    bool underHousing = false;
    bool settling = false;
    std::optional<std::string> autosaveName;
};

struct MenuBarTruth {
    /// Other applications' movable icons with a slot, right to left.
    std::vector<IconTruth> icons;
    std::optional<OwnItemTruth> main;
    std::optional<OwnItemTruth> separator;
    std::optional<OwnItemTruth> alwaysHidden;
    std::optional<platform::Rect> screen;
    std::optional<platform::Rect> housing;

    /// Nothing slides any more.
    bool settled() const;
    /// Each icon's section by name (empty without our separator).
    std::map<std::string, Section> sections() const;
    const IconTruth* icon(std::string_view name) const;
    /// The icons of a section that a person can see (those sliding out of sight included).
    std::vector<std::string> inSight(Section section) const;
    /// The icons of a section that a person can see and that stay in sight where they settle.
    std::vector<std::string> inSightToStay(Section section) const;
};

MenuBarTruth readMenuBar(const platform::desktop::Desktop& desktop);

}  // namespace tovelin::test
