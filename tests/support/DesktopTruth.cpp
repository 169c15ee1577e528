/*
 * Takes one snapshot of the desktop's status items and answers questions from that copy alone.
 * readMenuBar walks the items once, sorting our own into three slots and other applications' icons
 * into a list, and the separators met on the way decide the section of each icon after them. The
 * MenuBarTruth queries then filter that list without going back to the desktop, so a test must
 * read again to see a change. The section queries first require our separator to have a slot in
 * the bar, and return nothing without it.
 */
#include "support/DesktopTruth.h"

namespace tovelin::test {

using platform::Rect;
using platform::desktop::StatusItemInfo;

std::string_view sectionName(Section section) {
    switch (section) {
        case Section::visible:
            return "visible";
        case Section::hidden:
            return "hidden";
        case Section::alwaysHidden:
            return "alwaysHidden";
    }
    return "?";
}

namespace {

// Compares horizontal extents only, and strictly: a frame that ends exactly where the housing
// begins does not overlap, nor does one of zero width. Without a housing the answer is false.
bool overlaps(const Rect& frame, const std::optional<Rect>& housing) {
    return housing && frame.width() > 0 && frame.maxX() > housing->minX() &&
           frame.minX() < housing->maxX();
}

bool startsWith(const std::optional<std::string>& name, std::string_view prefix) {
    return name && name->starts_with(prefix);
}

OwnItemTruth own(const StatusItemInfo& info, const std::optional<Rect>& housing) {
    OwnItemTruth t;
    t.id = info.id;
    t.frame = info.frame;
    t.length = info.length;
    t.visible = info.visible;
    t.inMenuBar = info.inMenuBar;
    t.onScreen = info.onScreen;
    t.underHousing = info.inMenuBar && overlaps(info.frame, housing);
    t.settling = info.isSettling;
    t.autosaveName = info.autosaveName;
    return t;
}

}  // namespace

// The loop depends on statusItems() listing items right to left, since an icon's section is
// decided by which separators came before it.
MenuBarTruth readMenuBar(const platform::desktop::Desktop& desktop) {
    MenuBarTruth truth;
    if (auto screen = desktop.statusItemScreen()) {
        truth.screen = screen->frame;
        truth.housing = screen->housing;
    }
    const auto screens = desktop.screens();
    const auto self = desktop.selfPid();
    bool pastSeparator = false;
    bool pastAlwaysHidden = false;
    // An owner's name is read once, however many icons it has.
    std::map<platform::desktop::Pid, std::string> owners;
    auto ownerName = [&](platform::desktop::Pid pid) -> const std::string& {
        // try_emplace leaves an empty name on first sight of a pid, filled in just below. The
        // returned reference stays good because std::map does not move its entries on later
        // inserts.
        auto [it, added] = owners.try_emplace(pid);
        if (added) {
            auto process = desktop.processRecord(pid);
            it->second = process && process->bundleIdentifier ? *process->bundleIdentifier
                                                              : std::to_string(pid);
        }
        return it->second;
    };
    for (const StatusItemInfo& info : desktop.statusItems()) {
        if (info.owner == self) {
            if (startsWith(info.autosaveName, "Tovelin_Main_v")) {
                truth.main = own(info, truth.housing);
            } else if (startsWith(info.autosaveName, "Tovelin_Separator_v")) {
                truth.separator = own(info, truth.housing);
                // Only a separator with a slot divides the bar, and once passed it stays passed
                // for the rest of the walk.
                pastSeparator = info.inMenuBar || pastSeparator;
            } else if (startsWith(info.autosaveName, "Tovelin_AlwaysHiddenSeparator_v")) {
                truth.alwaysHidden = own(info, truth.housing);
                pastAlwaysHidden = info.inMenuBar || pastAlwaysHidden;
            }
            continue;
        }
        if (info.fixed || !info.inMenuBar || info.inTopBar)
            continue;
        IconTruth icon;
        icon.id = info.id;
        icon.name = info.identifier ? *info.identifier : ownerName(info.owner) + "|" + info.title;
        // The always-hidden flag is tested first because beyond that separator both flags are
        // normally set.
        icon.section = pastAlwaysHidden ? Section::alwaysHidden
                       : pastSeparator  ? Section::hidden
                                        : Section::visible;
        icon.frame = info.frame;
        icon.onScreen = info.onScreen;
        icon.underHousing = overlaps(info.frame, truth.housing);
        icon.pushedOff = true;
        // Both flags start true and one screen can clear them. With a single screen starting at 0,
        // a frame ending at 0 is pushed off and one ending at 1 is not. Being right of every
        // screen does not count.
        bool targetOff = true;
        for (const auto& screen : screens) {
            if (info.frame.maxX() > screen.frame.minX())
                icon.pushedOff = false;
            if (info.targetFrame.maxX() > screen.frame.minX())
                targetOff = false;
        }
        icon.settling = info.isSettling;
        icon.leaving = info.isSettling && targetOff;
        truth.icons.push_back(std::move(icon));
    }
    return truth;
}

bool MenuBarTruth::settled() const {
    for (const auto& icon : icons)
        if (icon.settling)
            return false;
    // An own item that is absent does not hold up settling.
    for (const auto* item : {&main, &separator, &alwaysHidden})
        if (*item && (*item)->settling)
            return false;
    return true;
}

std::map<std::string, Section> MenuBarTruth::sections() const {
    std::map<std::string, Section> out;
    if (!separator || !separator->inMenuBar)
        return out;
    // If two icons share a name, the later one in the list, further left, wins here, while icon()
    // returns the first.
    for (const auto& icon : icons)
        out[icon.name] = icon.section;
    return out;
}

std::vector<std::string> MenuBarTruth::inSightToStay(Section section) const {
    std::vector<std::string> out;
    if (!separator || !separator->inMenuBar)
        return out;
    for (const auto& icon : icons)
        if (icon.section == section && icon.onScreen && !icon.leaving)
            out.push_back(icon.name);
    return out;
}

// The pointer refers into icons, so it must not outlive this snapshot or a change to that vector.
const IconTruth* MenuBarTruth::icon(std::string_view name) const {
    for (const auto& icon : icons)
        if (icon.name == name)
            return &icon;
    return nullptr;
}

std::vector<std::string> MenuBarTruth::inSight(Section section) const {
    std::vector<std::string> out;
    if (!separator || !separator->inMenuBar)
        return out;
    for (const auto& icon : icons)
        if (icon.section == section && icon.onScreen)
            out.push_back(icon.name);
    return out;
}

}  // namespace tovelin::test
