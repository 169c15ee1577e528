/*
 * Reads the simulated desktop into plain values and turns such values into the JSON the display
 * page draws. readDesktop takes the screens first, then the status items, then the windows, with
 * screen and item geometry converted to event coordinates; an item gets its zone from zoneOf and
 * its face from faceOfOurItem or faceOfOtherItem. toJson walks a finished DisplayState and hands
 * the ImageEncoder on to item faces and window contents. Between the two calls the caller can add
 * what readDesktop leaves at its defaults: window contents, key and closable flags, the modal
 * session, the settings pane and the log.
 */
#include "platform/display/StateDocument.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/desktop/MenuBarLayout.h"
#include "platform/foundation/DateFormats.h"
#include "platform/foundation/LogStore.h"

namespace tovelin::platform::display {

namespace {

using nlohmann::json;

/// The symbols the system draws for its own menu extras.
constexpr std::pair<std::string_view, std::string_view> kSystemExtraSymbols[] = {
    {"com.apple.menuextra.airdrop", "airdrop"},
    {"com.apple.menuextra.battery", "battery.75"},
    {"com.apple.menuextra.bluetooth", "bluetooth"},
    {"com.apple.menuextra.controlcenter", "switch.2"},
    {"com.apple.menuextra.display", "display"},
    {"com.apple.menuextra.focusmode", "moon.fill"},
    {"com.apple.menuextra.sound", "speaker.wave.2"},
    {"com.apple.menuextra.spotlight", "magnifyingglass"},
    {"com.apple.menuextra.textinput", "keyboard"},
    {"com.apple.menuextra.wifi", "wifi"},
};

/// The menu bar's text metric: what a title needs, in points (7 a character, as the bar lays out
/// menu titles), plus a little room either side.
double titleWidth(const std::string& title) {
    // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed over, so an
    // accented letter of two bytes counts once.
    std::size_t chars = 0;
    for (unsigned char c : title)
        if ((c & 0xC0) != 0x80)
            ++chars;
    // "Café" is five bytes but four characters, so it needs 7 * 4 + 4 = 32 points.
    return 7.0 * static_cast<double>(chars) + 4;
}

std::string firstLetter(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c))
            return std::string(1, static_cast<char>(std::toupper(c)));
        // A character outside ASCII is taken as it is, letter or not, and without a change of
        // case: "• Mail" gives "•".
        if (c >= 0x80) {
            // The whole UTF-8 sequence is taken, lead byte and continuation bytes, because a lone
            // lead byte would not be valid text in the JSON.
            std::size_t n = 1;
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            return text.substr(i, n);
        }
    }
    // Reached for an empty text or one of only ASCII spaces and punctuation, such as "--".
    return "?";
}

json optionalRect(const std::optional<Rect>& r) {
    return r ? rectJson(*r) : json(nullptr);
}

// Writes a point as [x, y], rounded to hundredths (10.126 becomes 10.13). JSON has no infinity or
// NaN, so a coordinate that is not finite becomes 0.
json pointJson(Point p) {
    auto round2 = [](double v) { return std::isfinite(v) ? std::round(v * 100) / 100 : 0.0; };
    return {round2(p.x), round2(p.y)};
}

// Alpha and template are written for every kind; the other keys depend on the kind, so a reader
// must look at "kind" first.
json faceJson(const ItemFace& f, ImageEncoder& images) {
    json j = {{"alpha", f.alpha}, {"template", f.isTemplate}};
    switch (f.kind) {
        case ItemFace::Kind::none:
            j["kind"] = "none";
            break;
        case ItemFace::Kind::text:
            j["kind"] = "text";
            j["text"] = f.text;
            break;
        case ItemFace::Kind::symbol:
            j["kind"] = "symbol";
            j["symbol"] = f.symbol;
            // A symbol travels by name, so its image is used only for the size and its pixels are
            // never encoded here.
            if (f.image)
                j["size"] = {f.image->size().width, f.image->size().height};
            if (!f.text.empty())
                j["text"] = f.text;
            break;
        case ItemFace::Kind::image:
            j["kind"] = "image";
            j["src"] = images.dataAddress(f.image);
            if (f.image)
                j["size"] = {f.image->size().width, f.image->size().height};
            if (!f.text.empty())
                j["text"] = f.text;
            break;
        case ItemFace::Kind::standIn:
            j["kind"] = "standIn";
            j["text"] = f.text;
            break;
    }
    return j;
}

// Recurses down the submenus and ends at entries whose submenu is empty. "checked", "key" and
// "submenu" are left out when false or empty, so a reader must take a missing key to mean that.
json entriesJson(const std::vector<MenuEntryView>& entries) {
    json out = json::array();
    for (const auto& e : entries) {
        // A separator carries nothing but its flag; its title, enabled state and submenu are
        // dropped.
        if (e.separator) {
            out.push_back({{"separator", true}});
            continue;
        }
        json j = {{"title", e.title}, {"enabled", e.enabled}};
        if (e.checked)
            j["checked"] = true;
        if (!e.keyEquivalent.empty())
            j["key"] = drawnKeyEquivalent(e.keyEquivalent);
        if (!e.submenu.empty())
            j["submenu"] = entriesJson(e.submenu);
        out.push_back(std::move(j));
    }
    return out;
}

// The keys written depend on the kind. Any kind other than "alert" and "menu" is written with the
// panel keys, so a new kind needs its own branch if it is not a panel.
json modalJson(const ModalView& m) {
    json j = {{"session", m.session}, {"kind", m.kind}, {"title", m.title}};
    if (m.kind == "alert") {
        j["message"] = m.message;
        j["style"] = m.style;
        j["buttons"] = m.buttons;
        if (m.hasTextField)
            j["textField"] = {{"placeholder", m.textFieldPlaceholder}, {"value", m.textFieldValue}};
    } else if (m.kind == "menu") {
        j["entries"] = entriesJson(m.entries);
        j["location"] = m.location ? pointJson(*m.location) : json(nullptr);
    } else {
        j["message"] = m.message;
        j["prompt"] = m.prompt;
        j["directory"] = m.directory ? json(*m.directory) : json(nullptr);
        j["nameField"] = m.nameFieldValue;
        j["multiple"] = m.allowsMultipleSelection;
    }
    return j;
}

}  // namespace

std::string drawnKeyEquivalent(std::string_view keyEquivalent) {
    // The modifier glyphs come first, each three bytes of UTF-8.
    static constexpr std::string_view kGlyphs[] = {"⌃", "⌥", "⇧", "⌘"};
    // One flag for each entry of kGlyphs, by the same index; index 2 is Shift, which the
    // capital-letter case below relies on.
    bool held[4] = {};
    std::string_view key = keyEquivalent;
    // Passes repeat until one removes nothing, so modifiers are accepted in any order and repeats
    // collapse into one flag. "⌘⇧q" loses ⌘ in the first pass and ⇧ in the second, leaving "q"
    // with flags 2 and 3 set.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t g = 0; g < 4; ++g)
            if (key.starts_with(kGlyphs[g])) {
                held[g] = true;
                key.remove_prefix(kGlyphs[g].size());
                more = true;
            }
    }
    // A key of several bytes, such as an arrow glyph, or an empty key stays as it is; only a
    // single-byte key is translated below.
    std::string drawn(key);
    if (key.size() == 1) {
        const char c = key.front();
        if (c >= 'a' && c <= 'z') {
            drawn = std::string(1, static_cast<char>(c - 'a' + 'A'));
        } else if (c >= 'A' && c <= 'Z') {
            held[2] = true;  // a capital letter is typed with Shift
        } else if (c == '\r' || c == '\n') {
            drawn = "↩";
        } else if (c == '\x1b') {
            drawn = "⎋";
        } else if (c == '\t') {
            drawn = "⇥";
        } else if (c == '\x7f' || c == '\b') {
            drawn = "⌫";
        } else if (c == ' ') {
            drawn = "Space";
        }
    }
    std::string out;
    // The modifiers come out in the order of kGlyphs, whatever order they came in: "⌘⇧q" and "⌘Q"
    // both end as "⇧⌘Q".
    for (std::size_t g = 0; g < 4; ++g)
        if (held[g])
            out += kGlyphs[g];
    return out + drawn;
}

const char* itemZoneName(ItemZone zone) {
    switch (zone) {
        case ItemZone::onScreen:
            return "onScreen";
        case ItemZone::pushedOff:
            return "pushedOff";
        case ItemZone::underHousing:
            return "underHousing";
        case ItemZone::underMenus:
            return "underMenus";
        case ItemZone::hidden:
            return "hidden";
        case ItemZone::suppressed:
            return "suppressed";
        case ItemZone::topBar:
            return "topBar";
    }
    // The switch has a case for each enumerator, so this is reached only by a value outside the
    // enumeration. A new zone needs its own case, or it would be reported as on screen.
    return "onScreen";
}

// The tests run from the strongest reason to the weakest and the first match wins: an item both
// suppressed and not visible is reported as suppressed. Item frames and screens must be in the
// same coordinates, so readDesktop passes both as the desktop gave them, before conversion.
ItemZone zoneOf(const desktop::StatusItemInfo& item,
                const std::vector<desktop::ScreenState>& screens) {
    if (item.suppressed)
        return ItemZone::suppressed;
    if (!item.visible)
        return ItemZone::hidden;
    if (item.inTopBar)
        return ItemZone::topBar;
    // Only whether some menu bar meets the item's frame matters, not which one. An item lying over
    // a screen without a menu bar therefore still counts as pushed off.
    const desktop::ScreenState* on = nullptr;
    for (const auto& s : screens)
        if (s.hasMenuBar && item.frame.intersects(s.menuBarFrame()))
            on = &s;
    if (!on)
        return ItemZone::pushedOff;
    // An occluded item that meets no screen's housing is put down to the front application's
    // menus, the one other cause distinguished here.
    if (item.occluded) {
        bool housing = false;
        for (const auto& s : screens)
            if (s.housing && item.frame.intersects(*s.housing))
                housing = true;
        return housing ? ItemZone::underHousing : ItemZone::underMenus;
    }
    return ItemZone::onScreen;
}

ItemFace faceOfOtherItem(const desktop::StatusItemInfo& item, const std::string& ownerName) {
    ItemFace f;
    if (item.identifier) {
        for (const auto& [identifier, symbol] : kSystemExtraSymbols)
            if (*item.identifier == identifier) {
                f.kind = ItemFace::Kind::symbol;
                f.symbol = symbol;
                return f;
            }
    }
    if (!item.title.empty() && (item.fixed || titleWidth(item.title) <= item.width)) {
        f.kind = ItemFace::Kind::text;
        f.text = item.title;
        return f;
    }
    f.kind = ItemFace::Kind::standIn;
    // The first text that is not empty decides, even if it holds no usable letter: a title of "--"
    // gives "?" and the description is not tried.
    f.text = firstLetter(!item.title.empty()         ? item.title
                         : !item.description.empty() ? item.description
                                                     : ownerName);
    return f;
}

// The title sets the kind first and an image then overrides it, while the text stays in the face
// so that it can be drawn beside the image. With neither title nor image the kind is none.
ItemFace faceOfOurItem(const desktop::StatusItemInfo& item) {
    ItemFace f;
    const desktop::StatusItemContent& c = item.content;
    f.alpha = c.alpha;
    f.text = c.title;
    f.kind = c.title.empty() ? ItemFace::Kind::none : ItemFace::Kind::text;
    if (c.image) {
        f.image = c.image;
        f.isTemplate = c.image->isTemplate();
        if (c.image->symbolName()) {
            f.kind = ItemFace::Kind::symbol;
            f.symbol = *c.image->symbolName();
        } else {
            f.kind = ItemFace::Kind::image;
        }
    }
    return f;
}

std::vector<LogLineView> logTail(std::size_t count) {
    std::vector<LogLineView> out;
    for (const auto& e : LogStore::shared()->latest(count)) {
        std::string message = e.composedMessage.size() > 600
                                  ? e.composedMessage.substr(0, 600) + "…"
                                  : e.composedMessage;
        out.push_back(
            {iso8601String(e.date), logLevelName(e.level), e.category, std::move(message)});
    }
    return out;
}

DisplayState readDesktop(const desktop::Desktop& d) {
    DisplayState s;
    s.desktopName = d.scenarioName();
    // Read once and used for every conversion, so that screens, menu titles and items are all
    // placed against the same reference.
    const double top = d.primaryMaxY();
    const auto screens = d.screens();
    const auto itemScreen = d.statusItemScreen();
    std::map<desktop::Pid, desktop::ProcessInfo> processes;
    for (auto& p : d.runningApplications())
        processes.emplace(p.pid, p);
    s.front = d.frontmostPid();
    std::vector<std::string> frontMenus;
    if (s.front) {
        // A front process missing from the running applications leaves the name and menus empty;
        // its pid is still reported, and the bars then show the system menu alone.
        if (auto it = processes.find(*s.front); it != processes.end()) {
            s.frontName = it->second.localizedName.value_or(it->second.id);
            frontMenus = it->second.menus;
        }
    }
    // Falls back to the process's id when it has no localized name, and to an empty string when
    // the pid is not running.
    auto nameOf = [&](desktop::Pid pid) {
        auto it = processes.find(pid);
        return it == processes.end() ? std::string()
                                     : it->second.localizedName.value_or(it->second.id);
    };

    for (const auto& screen : screens) {
        ScreenView v;
        v.uid = screen.uid;
        v.displayID = screen.spec.displayID;
        v.name = screen.spec.name;
        v.frame = toEventRect(screen.frame, top);
        if (screen.hasMenuBar)
            v.menuBar = toEventRect(screen.menuBarFrame(), top);
        if (screen.housing)
            v.housing = toEventRect(*screen.housing, top);
        v.scale = screen.spec.backingScale;
        v.carriesItems = itemScreen && itemScreen->uid == screen.uid;
        // Every menu bar shows the system menu and then the front application's menus; an
        // application without menus of its own (ours, an accessory) leaves the system menu alone.
        if (screen.hasMenuBar && s.front) {
            // With no menus of its own, the front application is laid out with one blank title,
            // and only the first frame, the system menu's, is then used.
            const std::vector<std::string> titles =
                frontMenus.empty() ? std::vector<std::string>{std::string()} : frontMenus;
            auto frames = desktop::menuTitleFrames(screen.menuBarFrame(), titles);
            const std::size_t shown = frontMenus.empty() ? 1 : frames.size();
            // Frame 0 is the system menu and has an empty title; frame i belongs to frontMenus[i -
            // 1]. For File and Edit, frame 1 is File and frame 2 is Edit. This relies on
            // menuTitleFrames giving at most one frame more than there are titles.
            for (std::size_t i = 0; i < shown; ++i)
                v.menus.push_back(
                    {i == 0 ? std::string() : frontMenus[i - 1], toEventRect(frames[i], top)});
        }
        s.screens.push_back(std::move(v));
    }
    s.pointer = d.toEventPoint(d.pointerLocation());

    const desktop::Pid self = d.selfPid();
    for (const auto& info : d.statusItems()) {
        ItemView v;
        v.id = info.id;
        v.owner = info.owner;
        v.ownerName = nameOf(info.owner);
        v.ours = info.owner == self;
        v.title = info.title;
        v.description = info.description;
        v.identifier = info.identifier;
        v.autosaveName = info.autosaveName;
        v.frame = toEventRect(info.frame, top);
        v.zone = zoneOf(info, screens);
        // A top-bar host's items are drawn in its own bar, where the desktop has them.
        v.drawn = v.zone == ItemZone::onScreen || v.zone == ItemZone::topBar;
        v.fixed = info.fixed;
        v.settling = info.isSettling;
        v.position = info.sortKey;
        v.face = v.ours ? faceOfOurItem(info) : faceOfOtherItem(info, v.ownerName);
        if (info.menuOpen && !v.ours && v.drawn) {
            // The menu hangs from the item's bottom-left corner; y runs down in event coordinates,
            // so maxY is the lower edge. It is built before v is moved into the list.
            ItemMenuView menu{info.id, {v.frame.minX(), v.frame.maxY()}, {}};
            for (const auto& title : info.menu)
                menu.entries.push_back({title, true, title == "-", false, {}, {}});
            // The braces fill MenuEntryView by position: title, enabled, separator, checked, key
            // equivalent, submenu. A field added in the middle of that struct would shift these
            // values.
            s.itemMenus.push_back(std::move(menu));
        }
        s.items.push_back(std::move(v));
    }

    auto windows = d.windowList(true, true);
    // The list is turned round because DisplayState keeps windows back to front, so that drawing
    // them in order leaves the front one on top.
    std::reverse(windows.begin(), windows.end());
    for (const auto& w : windows) {
        // Status items are already in s.items with their zone and face, so their windows would
        // show them twice.
        if (w.statusItem)
            continue;
        WindowView v;
        v.number = w.number;
        v.owner = w.ownerPid;
        v.ownerName = w.ownerName;
        v.title = w.name;
        // Copied without toEventRect, unlike the screen and item frames above.
        v.frame = w.bounds;
        v.layer = w.layer;
        v.alpha = w.alpha;
        v.ours = w.ownerPid == self;
        v.titled = w.layer == 0 && !w.fullScreen;
        v.ignoresMouse = w.ignoresMouse;
        s.windows.push_back(std::move(v));
    }
    return s;
}

// Writes an empty optional as null rather than leaving its key out, unlike the menu entries. The
// state is only read, while the encoder is passed by reference to the item faces and then to the
// window contents.
json toJson(const DisplayState& s, ImageEncoder& images) {
    json screens = json::array();
    for (const auto& v : s.screens) {
        json menus = json::array();
        for (const auto& m : v.menus)
            menus.push_back({{"title", m.title}, {"frame", rectJson(m.frame)}});
        screens.push_back({{"uid", v.uid},
                           {"displayID", v.displayID},
                           {"name", v.name},
                           {"frame", rectJson(v.frame)},
                           {"menuBar", optionalRect(v.menuBar)},
                           {"housing", optionalRect(v.housing)},
                           {"scale", v.scale},
                           {"carriesItems", v.carriesItems},
                           {"menus", std::move(menus)}});
    }
    json items = json::array();
    for (const auto& v : s.items) {
        items.push_back({{"id", v.id},
                         {"owner", v.owner},
                         {"ownerName", v.ownerName},
                         {"ours", v.ours},
                         {"title", v.title},
                         {"description", v.description},
                         {"identifier", v.identifier ? json(*v.identifier) : json(nullptr)},
                         {"autosaveName", v.autosaveName ? json(*v.autosaveName) : json(nullptr)},
                         {"frame", rectJson(v.frame)},
                         {"zone", itemZoneName(v.zone)},
                         {"drawn", v.drawn},
                         {"fixed", v.fixed},
                         {"settling", v.settling},
                         {"position", v.position ? json(*v.position) : json(nullptr)},
                         {"face", faceJson(v.face, images)}});
    }
    json itemMenus = json::array();
    for (const auto& m : s.itemMenus)
        itemMenus.push_back({{"item", m.item},
                             {"location", pointJson(m.location)},
                             {"entries", entriesJson(m.entries)}});
    json windows = json::array();
    for (const auto& v : s.windows) {
        json w = {{"number", v.number},
                  {"owner", v.owner},
                  {"ownerName", v.ownerName},
                  {"title", v.title},
                  {"frame", rectJson(v.frame)},
                  {"layer", v.layer},
                  {"alpha", v.alpha},
                  {"ours", v.ours},
                  {"key", v.isKey},
                  {"titled", v.titled},
                  {"closable", v.closable},
                  {"ignoresMouse", v.ignoresMouse}};
        w["content"] = v.content ? v.content->toJson(images) : json(nullptr);
        windows.push_back(std::move(w));
    }
    json log = json::array();
    for (const auto& l : s.log)
        log.push_back({{"date", l.date},
                       {"level", l.level},
                       {"category", l.category},
                       {"message", l.message}});
    return {{"desktop", s.desktopName},
            {"screens", std::move(screens)},
            {"pointer", pointJson(s.pointer)},
            {"front", s.front ? json{{"pid", *s.front}, {"name", s.frontName}} : json(nullptr)},
            {"items", std::move(items)},
            {"itemMenus", std::move(itemMenus)},
            {"windows", std::move(windows)},
            {"modal", s.modal ? modalJson(*s.modal) : json(nullptr)},
            {"settingsPane", s.settingsPane ? json{{"title", s.settingsPane->title},
                                                   {"app", s.settingsPane->appName},
                                                   {"allowed", s.settingsPane->allowed}}
                                            : json(nullptr)},
            {"log", std::move(log)}};
}

}  // namespace tovelin::platform::display
