/*
 * Turns scenario JSON into a Scenario and back. Text goes from load() through parse() to
 * fromJson(), which checks each part with the read functions and stops at the first error, so a
 * caller gets a complete scenario or none. The order there matters: screens come before the
 * displays named by number, and applications before the items and front application that refer to
 * them. toJson() writes the keys that fromJson() reads. Error code 1 means malformed content, 2
 * text that is not JSON, and 3 a file that could not be read.
 */
#include "platform/desktop/Scenario.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/foundation/FileSystem.h"

namespace tovelin::platform::desktop {

namespace {

using json = nlohmann::json;

constexpr const char* kDomain = "Scenario";
// Coordinates beyond this are no desktop; keeping them bounded keeps every sum finite.
constexpr double kMaxCoordinate = 1e7;

// Reading with the path of the value in every message, so a broken file says where it broke.
struct Fields {
    // Held by reference, so the object must outlive the Fields. That is why fromJson() and
    // readItem() first put an optional sub-object into a local json.
    const json& object;
    std::string path;

    Error error(const std::string& key, const std::string& what) const {
        return makeError(kDomain, 1, fmt::format("{}.{}: {}", path, key, what));
    }
    // Absent and null are treated alike, so {"pid": null} reads like no pid at all. The pointer
    // refers into the document and is valid only as long as that is.
    const json* find(const char* key) const {
        auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return nullptr;
        return &*it;
    }
    // An empty optional means the key is absent, which is no error; only a value of the wrong type
    // fails.
    Result<std::optional<std::string>> text(const char* key) const {
        const json* v = find(key);
        if (!v)
            return std::optional<std::string>{};
        if (!v->is_string())
            return fail(error(key, "expected a text"));
        return std::optional<std::string>{v->get<std::string>()};
    }
    // The limit applies to both signs, so a caller that needs zero or more has to check that
    // afterwards, as readEvent() does with "after".
    Result<std::optional<double>> number(const char* key, double limit = kMaxCoordinate) const {
        const json* v = find(key);
        if (!v)
            return std::optional<double>{};
        if (!v->is_number())
            return fail(error(key, "expected a number"));
        double d = v->get<double>();
        // NaN compares false with the limit, so isfinite() has to catch it. JSON text can't hold
        // one, but a json value built in code can.
        if (!std::isfinite(d) || std::abs(d) > limit)
            return fail(error(key, fmt::format("expected a number from -{0:g} to {0:g}", limit)));
        return std::optional<double>{d};
    }
    // Both bounds are inclusive, and 3.0 is refused because the JSON library keeps it as a
    // floating-point number. hi must not be negative, as it is cast to unsigned below.
    Result<std::optional<long long>> integer(const char* key, long long lo, long long hi) const {
        const json* v = find(key);
        if (!v)
            return std::optional<long long>{};
        if (!v->is_number_integer())
            return fail(error(key, "expected an integer"));
        // Checked before the conversion to long long, which would wrap: 18446744073709551615 would
        // become -1 and pass for a range such as -1000 to 1000.
        if (v->is_number_unsigned() &&
            v->get<unsigned long long>() > static_cast<unsigned long long>(hi))
            return fail(error(key, "out of range"));
        long long i = v->get<long long>();
        if (i < lo || i > hi)
            return fail(error(key, "out of range"));
        return std::optional<long long>{i};
    }
    Result<std::optional<bool>> boolean(const char* key) const {
        const json* v = find(key);
        if (!v)
            return std::optional<bool>{};
        if (!v->is_boolean())
            return fail(error(key, "expected true or false"));
        return std::optional<bool>{v->get<bool>()};
    }
    // An absent key gives an empty list, so a caller can't tell it from []. One element of another
    // type fails the whole list.
    Result<std::vector<std::string>> texts(const char* key) const {
        std::vector<std::string> out;
        const json* v = find(key);
        if (!v)
            return out;
        if (!v->is_array())
            return fail(error(key, "expected a list of texts"));
        for (const auto& e : *v) {
            if (!e.is_string())
                return fail(error(key, "expected a list of texts"));
            out.push_back(e.get<std::string>());
        }
        return out;
    }
    Result<std::optional<Rect>> rect(const char* key) const {
        const json* v = find(key);
        if (!v)
            return std::optional<Rect>{};
        if (!v->is_array() || v->size() != 4)
            return fail(error(key, "expected [x, y, width, height]"));
        double n[4];
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*v)[i].is_number())
                return fail(error(key, "expected [x, y, width, height]"));
            n[i] = (*v)[i].get<double>();
            if (!std::isfinite(n[i]) || std::abs(n[i]) > kMaxCoordinate)
                return fail(error(key, "expected numbers from -1e7 to 1e7"));
        }
        if (n[2] < 0 || n[3] < 0)
            return fail(error(key, "width and height must not be negative"));
        return std::optional<Rect>{Rect{n[0], n[1], n[2], n[3]}};
    }
    // An absent key gives an empty object, so callers can go on reading in it without a special
    // case. The result is a copy, independent of the document.
    Result<json> objectValue(const char* key) const {
        const json* v = find(key);
        if (!v)
            return json::object();
        if (!v->is_object())
            return fail(error(key, "expected an object"));
        return *v;
    }
    Result<const json*> list(const char* key) const {
        const json* v = find(key);
        if (v && !v->is_array())
            return fail(error(key, "expected a list"));
        return v;
    }
};

// Stores the result's value in target, or returns its error from the enclosing function. Target is
// overwritten even by an empty optional, which suits optional members. The do/while makes the
// macro a single statement. An expr with a comma inside braces needs its own parentheses, as the
// preprocessor would split the arguments there.
#define TRY_ASSIGN(target, expr)     \
    do {                             \
        auto _r = (expr);            \
        if (!_r)                     \
            return fail(_r.error()); \
        target = std::move(*_r);     \
    } while (0)
// For members with a default: expr gives a Result of an optional, and target keeps what it had
// when that optional is empty. With {"scale": 2} backingScale becomes 2; without the key it stays
// as ScreenSpec set it up.
#define TRY_SET(target, expr)         \
    do {                              \
        auto _r = (expr);             \
        if (!_r)                      \
            return fail(_r.error());  \
        if (*_r)                      \
            target = std::move(**_r); \
    } while (0)

/// The system events a scenario may schedule.
bool isScenarioEventAction(const std::string& action) {
    for (const char* known : {"sleep", "wake", "sleepScreens", "wakeScreens", "switchSpace",
                              "resignSession", "activateSession"}) {
        if (action == known)
            return true;
    }
    return false;
}

Result<ScenarioEvent> readEvent(const json& j, const std::string& path) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, path + ": expected an object"));
    Fields f{j, path};
    ScenarioEvent event;
    TRY_SET(event.after, f.number("after", 86400));
    // number() lets -86400 through, so the lower bound is set here. An absent "after" keeps the
    // event's default, while an absent "do" fails.
    if (event.after < 0)
        return fail(f.error("after", "must not be negative"));
    std::optional<std::string> action;
    TRY_ASSIGN(action, f.text("do"));
    if (!action || !isScenarioEventAction(*action))
        return fail(f.error("do",
                            "expected sleep, wake, sleepScreens, wakeScreens, switchSpace, "
                            "resignSession or activateSession"));
    event.action = *action;
    return event;
}

// The frame has to be read before the camera housing and the menu bar, because the housing's
// default place and the bar's greatest height are derived from it.
Result<ScreenSpec> readScreen(const json& j, const std::string& path) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, path + ": expected an object"));
    Fields f{j, path};
    ScreenSpec s;
    std::optional<long long> id;
    TRY_ASSIGN(id, f.integer("displayID", 0, 0xffffffffLL));
    if (id)
        s.displayID = static_cast<std::uint32_t>(*id);
    // Looked up in j directly because f.find() hides null, and here null differs from absent: null
    // marks the screen as having no number, while an absent key leaves both members at their
    // defaults.
    if (auto it = j.find("screenNumber"); it != j.end()) {
        if (it->is_null()) {
            s.screenNumberMissing = true;
        } else {
            auto plist = propertyListFromJson(*it);
            if (!plist)
                return fail(f.error("screenNumber", plist.error().message));
            s.screenNumber = *plist;
        }
    }
    TRY_SET(s.frame, f.rect("frame"));
    if (s.frame.width() <= 0 || s.frame.height() <= 0)
        return fail(f.error("frame", "a screen needs a width and a height"));
    TRY_SET(s.backingScale, f.number("scale"));
    if (s.backingScale <= 0)
        return fail(f.error("scale", "must be positive"));
    TRY_SET(s.builtIn, f.boolean("builtIn"));
    TRY_SET(s.name, f.text("name"));
    if (const json* h = f.find("cameraHousing")) {
        if (!h->is_object())
            return fail(f.error("cameraHousing", "expected {\"x\", \"width\"}"));
        Fields hf{*h, path + ".cameraHousing"};
        std::optional<double> x, w;
        TRY_ASSIGN(x, hf.number("x"));
        TRY_ASSIGN(w, hf.number("width"));
        if (!w || *w <= 0)
            return fail(hf.error("width", "a housing needs a positive width"));
        // Without x the housing is centred: on a screen 1512 wide, a housing of 200 starts at
        // (1512 - 200) / 2 = 656. The frame's origin plays no part, so this counts from the
        // screen's left edge.
        s.cameraHousing = std::pair{x.value_or((s.frame.width() - *w) / 2), *w};
    }
    // One variable serves both keys below: TRY_ASSIGN overwrites it even with an empty optional,
    // so a safeAreaTop can't end up as the menuBarHeight.
    std::optional<double> v;
    TRY_ASSIGN(v, f.number("safeAreaTop"));
    if (v && *v < 0)
        return fail(f.error("safeAreaTop", "must not be negative"));
    s.safeAreaTop = v;
    TRY_ASSIGN(v, f.number("menuBarHeight"));
    if (v && (*v <= 0 || *v > s.frame.height()))
        return fail(f.error("menuBarHeight", "must be positive and fit the screen"));
    s.menuBarHeight = v;
    TRY_SET(s.dockHeight, f.number("dockHeight"));
    if (s.dockHeight < 0)
        return fail(f.error("dockHeight", "must not be negative"));
    return s;
}

Result<WindowSpec> readWindow(const json& j, const std::string& path) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, path + ": expected an object"));
    Fields f{j, path};
    WindowSpec w;
    TRY_SET(w.title, f.text("title"));
    TRY_SET(w.frame, f.rect("frame"));
    std::optional<long long> layer;
    // Layers may be negative; the bounds are those of a 32-bit integer, so the cast keeps the
    // value.
    TRY_ASSIGN(layer, f.integer("layer", INT32_MIN, INT32_MAX));
    if (layer)
        w.layer = static_cast<int>(*layer);
    TRY_SET(w.alpha, f.number("alpha"));
    TRY_SET(w.onScreen, f.boolean("onScreen"));
    TRY_SET(w.fullScreen, f.boolean("fullScreen"));
    TRY_SET(w.desktopElement, f.boolean("desktopElement"));
    return w;
}

// Serves both kinds of item list. needsOwner is true for the scenario's menuBar, where an item
// must name its application, and false for an application's barItems, where readApplication() sets
// the owner afterwards.
Result<StatusItemSpec> readItem(const json& j, const std::string& path, bool needsOwner) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, path + ": expected an object"));
    Fields f{j, path};
    StatusItemSpec s;
    TRY_SET(s.owner, f.text("owner"));
    if (needsOwner && s.owner.empty())
        return fail(f.error("owner", "every item needs an owner"));
    TRY_ASSIGN(s.identifier, f.text("identifier"));
    TRY_SET(s.title, f.text("title"));
    TRY_SET(s.description, f.text("description"));
    TRY_SET(s.width, f.number("width"));
    if (s.width < 0 || s.width > 20000)
        return fail(f.error("width", "must be 0 to 20000"));
    TRY_SET(s.fixed, f.boolean("fixed"));
    TRY_ASSIGN(s.autosaveName, f.text("autosaveName"));
    TRY_ASSIGN(s.position, f.number("position"));
    TRY_SET(s.visible, f.boolean("visible"));
    TRY_SET(s.suppressed, f.boolean("suppressed"));
    TRY_SET(s.accessible, f.boolean("accessible"));
    TRY_SET(s.removable, f.boolean("removable"));
    TRY_ASSIGN(s.menu, f.texts("menu"));
    TRY_ASSIGN(s.accessibility, f.objectValue("accessibility"));
    // This object must live as long as ff, which refers to it. An item without faults gives an
    // empty object here and so an empty list of taps.
    json faults;
    TRY_ASSIGN(faults, f.objectValue("faults"));
    Fields ff{faults, path + ".faults"};
    std::vector<std::string> taps;
    TRY_ASSIGN(taps, ff.texts("ignoreCommandDragsAt"));
    // An unknown word fails the item instead of being skipped; otherwise a misspelled tap would
    // leave the item without its fault and nobody would notice.
    for (const std::string& tap : taps) {
        if (tap == "hid")
            s.ignoresCommandDragsAt.insert(events::EventTapLocation::hid);
        else if (tap == "session")
            s.ignoresCommandDragsAt.insert(events::EventTapLocation::session);
        else
            return fail(ff.error("ignoreCommandDragsAt", "expected \"hid\" or \"session\""));
    }
    return s;
}

// Gives the policy as a plain integer: an absent key means accessory, the three words give 0, 1
// and 2, and an integer is taken as it is, even outside that range. So 7 comes back as 7, and
// toJson() writes it as a number that this function reads again.
Result<int> readPolicy(const Fields& f) {
    const json* v = f.find("activationPolicy");
    if (!v)
        return static_cast<int>(ActivationPolicy::accessory);
    if (v->is_string()) {
        std::string t = v->get<std::string>();
        if (t == "regular")
            return 0;
        if (t == "accessory")
            return 1;
        if (t == "prohibited")
            return 2;
        return fail(f.error("activationPolicy", "expected regular, accessory or prohibited"));
    }
    std::optional<long long> i;
    TRY_ASSIGN(i, f.integer("activationPolicy", INT32_MIN, INT32_MAX));
    // The key is known to hold a value, so integer() has either failed above or filled i.
    return static_cast<int>(*i);
}

Result<ApplicationSpec> readApplication(const json& j, const std::string& path) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, path + ": expected an object"));
    Fields f{j, path};
    ApplicationSpec a;
    std::optional<long long> pid;
    TRY_ASSIGN(pid, f.integer("pid", 1, 99999999));
    if (pid)
        a.pid = static_cast<int>(*pid);
    TRY_ASSIGN(a.bundleIdentifier, f.text("bundleIdentifier"));
    TRY_ASSIGN(a.name, f.text("name"));
    TRY_SET(a.id, f.text("id"));
    // The id falls back to the bundle identifier and then to the name, so both have to be read
    // before this. An application with only "name": "Clock" gets the id Clock, and menuBar owners
    // and frontApplication must use that.
    if (a.id.empty())
        a.id = a.bundleIdentifier.value_or(a.name.value_or(""));
    if (a.id.empty())
        return fail(f.error("id", "an application needs an id, a bundle id or a name"));
    TRY_ASSIGN(a.bundlePath, f.text("bundlePath"));
    TRY_ASSIGN(a.executablePath, f.text("executablePath"));
    TRY_ASSIGN(a.activationPolicy, readPolicy(f));
    // A wider limit than the default 1e7, which would refuse a value such as 700000000.
    TRY_ASSIGN(a.launchDate, f.number("launchDate", 1e11));
    TRY_SET(a.refusesToQuit, f.boolean("refusesToQuit"));
    TRY_SET(a.hasExtrasMenuBar, f.boolean("hasExtrasMenuBar"));
    TRY_SET(a.topBarHost, f.boolean("topBarHost"));
    TRY_ASSIGN(a.menus, f.texts("menus"));
    const json* list = nullptr;
    TRY_ASSIGN(list, f.list("windows"));
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto w = readWindow((*list)[i], fmt::format("{}.windows[{}]", path, i));
            if (!w)
                return fail(w.error());
            a.windows.push_back(*w);
        }
    // Sets list back to null when there are no barItems, so the windows above can't be read a
    // second time as items.
    TRY_ASSIGN(list, f.list("barItems"));
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto item = readItem((*list)[i], fmt::format("{}.barItems[{}]", path, i), false);
            if (!item)
                return fail(item.error());
            // Replaces any owner written in the item itself.
            item->owner = a.id;
            a.barItems.push_back(*item);
        }
    TRY_ASSIGN(a.accessibility, f.objectValue("accessibility"));
    return a;
}

// Only the path is required. Paths are not compared with each other, so two entries may name the
// same one.
Result<BundleSpec> readBundle(const json& j, const std::string& path) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, path + ": expected an object"));
    Fields f{j, path};
    BundleSpec b;
    TRY_SET(b.path, f.text("path"));
    if (b.path.empty())
        return fail(f.error("path", "a bundle needs a path"));
    TRY_ASSIGN(b.bundleIdentifier, f.text("bundleIdentifier"));
    TRY_ASSIGN(b.infoDictionary, f.objectValue("infoDictionary"));
    TRY_SET(b.opens, f.boolean("opens"));
    return b;
}

json rectJson(const Rect& r) {
    return json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

// Writes an item in the form readItem() takes. Flags appear only in one state, such as visible
// when false. A key left out reads back as StatusItemSpec's default, so a default changed there
// has to be matched by the conditions here.
json itemJson(const StatusItemSpec& s, bool withOwner) {
    json j = json::object();
    if (withOwner)
        j["owner"] = s.owner;
    if (s.identifier)
        j["identifier"] = *s.identifier;
    if (!s.title.empty())
        j["title"] = s.title;
    if (!s.description.empty())
        j["description"] = s.description;
    j["width"] = s.width;
    if (s.fixed)
        j["fixed"] = true;
    if (s.autosaveName)
        j["autosaveName"] = *s.autosaveName;
    if (s.position)
        j["position"] = *s.position;
    if (!s.visible)
        j["visible"] = false;
    if (s.suppressed)
        j["suppressed"] = true;
    if (!s.accessible)
        j["accessible"] = false;
    if (s.removable)
        j["removable"] = true;
    if (!s.menu.empty())
        j["menu"] = s.menu;
    if (!s.accessibility->empty())
        j["accessibility"] = s.accessibility;
    // readItem() knows only hid and session, so events::name() has to give exactly those words for
    // the output to load again.
    if (!s.ignoresCommandDragsAt.empty()) {
        json taps = json::array();
        for (auto tap : s.ignoresCommandDragsAt)
            taps.push_back(std::string(events::name(tap)));
        j["faults"] = {{"ignoreCommandDragsAt", taps}};
    }
    return j;
}

}  // namespace

// Keys that no reader asks for are ignored, so a misspelled optional key has the same effect as an
// absent one.
Result<Scenario> Scenario::fromJson(const json& j) {
    if (!j.is_object())
        return fail(makeError(kDomain, 1, "scenario: expected an object"));
    Fields f{j, "scenario"};
    Scenario s;
    TRY_SET(s.name, f.text("name"));
    const json* list = nullptr;
    TRY_ASSIGN(list, f.list("screens"));
    std::set<std::uint32_t> displays;
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto screen = readScreen((*list)[i], fmt::format("scenario.screens[{}]", i));
            if (!screen)
                return fail(screen.error());
            // insert() tells whether the display is new. Two screens without a displayID both keep
            // ScreenSpec's default, so the second is refused as a duplicate too.
            if (!displays.insert(screen->displayID).second)
                return fail(makeError(
                    kDomain, 1,
                    fmt::format("scenario.screens[{}]: display {} twice", i, screen->displayID)));
            s.screens.push_back(*screen);
        }
    std::optional<long long> id;
    TRY_ASSIGN(id, f.integer("menuBarScreen", 0, 0xffffffffLL));
    if (id)
        s.menuBarScreen = static_cast<std::uint32_t>(*id);
    TRY_ASSIGN(id, f.integer("mainScreen", 0, 0xffffffffLL));
    if (id)
        s.mainScreen = static_cast<std::uint32_t>(*id);
    // An absent key passes; a given one must name a display from the list above, so with no
    // screens listed either key fails.
    for (auto display : {s.menuBarScreen, s.mainScreen})
        if (display && !displays.count(*display))
            return fail(
                makeError(kDomain, 1, fmt::format("scenario: no screen has display {}", *display)));

    json self;
    TRY_ASSIGN(self, f.objectValue("self"));
    Fields sf{self, "scenario.self"};
    std::optional<long long> pid;
    TRY_ASSIGN(pid, sf.integer("pid", 1, 99999999));
    if (pid)
        s.selfPid = static_cast<int>(*pid);
    TRY_SET(s.selfName, sf.text("name"));
    TRY_ASSIGN(s.selfBundlePath, sf.text("bundlePath"));
    TRY_ASSIGN(s.selfInfoDictionary, sf.objectValue("infoDictionary"));
    TRY_ASSIGN(s.operatingSystemVersion, f.text("operatingSystemVersion"));

    std::set<std::string> ids;
    // Starts with the scenario's own pid, which "self" may have set just above, so that no
    // application can claim it. Applications without a pid are not compared.
    std::set<int> pids{s.selfPid};
    TRY_ASSIGN(list, f.list("applications"));
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto app = readApplication((*list)[i], fmt::format("scenario.applications[{}]", i));
            if (!app)
                return fail(app.error());
            if (!ids.insert(app->id).second)
                return fail(makeError(
                    kDomain, 1,
                    fmt::format("scenario.applications[{}]: id \"{}\" twice", i, app->id)));
            if (app->pid && !pids.insert(*app->pid).second)
                return fail(makeError(
                    kDomain, 1,
                    fmt::format("scenario.applications[{}]: pid {} twice", i, *app->pid)));
            s.applications.push_back(std::move(*app));
        }
    TRY_ASSIGN(list, f.list("menuBar"));
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto item = readItem((*list)[i], fmt::format("scenario.menuBar[{}]", i), true);
            if (!item)
                return fail(item.error());
            // The owner must be an id as readApplication() settled it; a bundle identifier doesn't
            // match when the application has a different id of its own.
            if (!ids.count(item->owner))
                return fail(
                    makeError(kDomain, 1,
                              fmt::format("scenario.menuBar[{}].owner: no application \"{}\"", i,
                                          item->owner)));
            s.menuBar.push_back(std::move(*item));
        }
    TRY_ASSIGN(list, f.list("bundles"));
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto b = readBundle((*list)[i], fmt::format("scenario.bundles[{}]", i));
            if (!b)
                return fail(b.error());
            s.bundles.push_back(std::move(*b));
        }
    TRY_ASSIGN(s.frontApplication, f.text("frontApplication"));
    if (s.frontApplication && !ids.count(*s.frontApplication))
        return fail(makeError(
            kDomain, 1,
            fmt::format("scenario.frontApplication: no application \"{}\"", *s.frontApplication)));
    json metrics;
    TRY_ASSIGN(metrics, f.objectValue("menuBarMetrics"));
    Fields mf{metrics, "scenario.menuBarMetrics"};
    // Each metric keeps its default when its key is absent. The check that follows runs on the
    // final values, defaults included, and its message names no single key.
    TRY_SET(s.statusItemSpacing, mf.number("spacing"));
    TRY_SET(s.selectionPadding, mf.number("selectionPadding"));
    TRY_SET(s.rightInset, mf.number("rightInset"));
    TRY_SET(s.settleTime, mf.number("settleTime"));
    if (s.statusItemSpacing < 0 || s.selectionPadding < 0 || s.rightInset < 0 || s.settleTime < 0 ||
        s.settleTime > 60)
        return fail(makeError(kDomain, 1,
                              "scenario.menuBarMetrics: values must not be negative (settleTime at "
                              "most 60)"));
    // Has the same bound as the numbers in rect(), but is not compared with the screens, so a
    // point outside them is accepted.
    if (const json* p = f.find("pointer")) {
        if (!p->is_array() || p->size() != 2 || !(*p)[0].is_number() || !(*p)[1].is_number())
            return fail(f.error("pointer", "expected [x, y]"));
        s.pointer = Point{(*p)[0].get<double>(), (*p)[1].get<double>()};
        if (!std::isfinite(s.pointer.x) || !std::isfinite(s.pointer.y) ||
            std::abs(s.pointer.x) > kMaxCoordinate || std::abs(s.pointer.y) > kMaxCoordinate)
            return fail(f.error("pointer", "expected numbers from -1e7 to 1e7"));
    }
    TRY_ASSIGN(s.desktopRoot, f.text("desktopRoot"));
    json spaces;
    TRY_ASSIGN(spaces, f.objectValue("spaces"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The temporary Fields refers to spaces, which outlives the call.
    TRY_ASSIGN(s.spansDisplays, (Fields{spaces, "scenario.spaces"}.boolean("spansDisplays")));
    // Events stay in the order of the file; they are not sorted by "after".
    TRY_ASSIGN(list, f.list("events"));
    if (list)
        for (std::size_t i = 0; i < list->size(); ++i) {
            auto e = readEvent((*list)[i], fmt::format("scenario.events[{}]", i));
            if (!e)
                return fail(e.error());
            s.events.push_back(std::move(*e));
        }
    // Only being an object is checked here; the contents are kept as given.
    TRY_ASSIGN(s.system, f.objectValue("system"));
    json faults;
    TRY_ASSIGN(faults, f.objectValue("faults"));
    std::optional<long long> offset;
    TRY_ASSIGN(offset, (Fields{faults, "scenario.faults"}.integer("dropSlotOffset", -1000, 1000)));
    if (offset)
        s.dropSlotOffset = static_cast<int>(*offset);
    return s;
}

// With exceptions off, broken text comes back as a discarded value. It has to be caught before
// fromJson(), which would report it as something other than an object, with code 1.
Result<Scenario> Scenario::parse(std::string_view text) {
    json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return fail(makeError(kDomain, 2, "scenario: not valid JSON"));
    return fromJson(j);
}

Result<Scenario> Scenario::load(const std::string& path) {
    auto bytes = FileSystem::current()->readFile(path);
    if (!bytes)
        return fail(
            makeError(kDomain, 3,
                      fmt::format("cannot read scenario \"{}\": {}", path, bytes.error().message)));
    auto scenario = parse(*bytes);
    // Keeps the inner code, 1 or 2, and puts the file's path in front, as in "demo.json:
    // scenario.screens[0].scale: must be positive".
    if (!scenario)
        return fail(makeError(kDomain, scenario.error().code,
                              fmt::format("{}: {}", path, scenario.error().message)));
    return scenario;
}

// Optional members are written only when they hold a value, so what was absent stays absent when
// the output is loaded again.
json Scenario::toJson() const {
    json j = json::object();
    j["name"] = name;
    json screensJson = json::array();
    for (const auto& s : screens) {
        json o = {{"displayID", s.displayID},
                  {"frame", rectJson(s.frame)},
                  {"scale", s.backingScale},
                  {"builtIn", s.builtIn},
                  {"name", s.name}};
        // To readScreen() null and an absent key mean different things, so a missing number has to
        // be written out as null. A number that can't be converted is left out.
        if (s.screenNumberMissing) {
            o["screenNumber"] = nullptr;
        } else if (s.screenNumber) {
            // Qualified because the member toJson() hides the namespace's function of that name
            // here.
            if (auto v = platform::toJson(*s.screenNumber))
                o["screenNumber"] = *v;
        }
        if (s.cameraHousing)
            o["cameraHousing"] = {{"x", s.cameraHousing->first},
                                  {"width", s.cameraHousing->second}};
        if (s.safeAreaTop)
            o["safeAreaTop"] = *s.safeAreaTop;
        if (s.menuBarHeight)
            o["menuBarHeight"] = *s.menuBarHeight;
        if (s.dockHeight > 0)
            o["dockHeight"] = s.dockHeight;
        screensJson.push_back(o);
    }
    j["screens"] = screensJson;
    if (menuBarScreen)
        j["menuBarScreen"] = *menuBarScreen;
    if (mainScreen)
        j["mainScreen"] = *mainScreen;
    j["self"] = {{"pid", selfPid}, {"name", selfName}};
    if (selfBundlePath)
        j["self"]["bundlePath"] = *selfBundlePath;
    if (!selfInfoDictionary->empty())
        j["self"]["infoDictionary"] = selfInfoDictionary;
    if (operatingSystemVersion)
        j["operatingSystemVersion"] = *operatingSystemVersion;
    json apps = json::array();
    for (const auto& a : applications) {
        // The id is written even where it came from the bundle identifier or the name, so
        // references to it still match after loading.
        json o = {{"id", a.id}, {"activationPolicy", a.activationPolicy}};
        if (a.pid)
            o["pid"] = *a.pid;
        if (a.bundleIdentifier)
            o["bundleIdentifier"] = *a.bundleIdentifier;
        if (a.name)
            o["name"] = *a.name;
        if (a.bundlePath)
            o["bundlePath"] = *a.bundlePath;
        if (a.executablePath)
            o["executablePath"] = *a.executablePath;
        if (a.launchDate)
            o["launchDate"] = *a.launchDate;
        if (a.refusesToQuit)
            o["refusesToQuit"] = true;
        if (!a.hasExtrasMenuBar)
            o["hasExtrasMenuBar"] = false;
        if (a.topBarHost)
            o["topBarHost"] = true;
        if (!a.menus.empty())
            o["menus"] = a.menus;
        if (!a.windows.empty()) {
            json ws = json::array();
            for (const auto& w : a.windows) {
                json wo = {{"title", w.title}, {"frame", rectJson(w.frame)}, {"layer", w.layer}};
                if (w.alpha != 1)
                    wo["alpha"] = w.alpha;
                if (!w.onScreen)
                    wo["onScreen"] = false;
                if (w.fullScreen)
                    wo["fullScreen"] = true;
                if (w.desktopElement)
                    wo["desktopElement"] = true;
                ws.push_back(wo);
            }
            o["windows"] = ws;
        }
        if (!a.barItems.empty()) {
            json items = json::array();
            // The owner is left out, as readApplication() puts it back from the application's id.
            for (const auto& i : a.barItems)
                items.push_back(itemJson(i, false));
            o["barItems"] = items;
        }
        if (!a.accessibility->empty())
            o["accessibility"] = a.accessibility;
        apps.push_back(o);
    }
    j["applications"] = apps;
    json bar = json::array();
    for (const auto& i : menuBar)
        bar.push_back(itemJson(i, true));
    j["menuBar"] = bar;
    json bundlesJson = json::array();
    for (const auto& b : bundles) {
        json o = {{"path", b.path}, {"infoDictionary", b.infoDictionary}};
        if (b.bundleIdentifier)
            o["bundleIdentifier"] = *b.bundleIdentifier;
        if (!b.opens)
            o["opens"] = false;
        bundlesJson.push_back(o);
    }
    j["bundles"] = bundlesJson;
    if (frontApplication)
        j["frontApplication"] = *frontApplication;
    j["menuBarMetrics"] = {{"spacing", statusItemSpacing},
                           {"selectionPadding", selectionPadding},
                           {"rightInset", rightInset},
                           {"settleTime", settleTime}};
    j["pointer"] = json::array({pointer.x, pointer.y});
    if (desktopRoot)
        j["desktopRoot"] = *desktopRoot;
    // Written only when set, which keeps three states apart: true, false and not given.
    if (spansDisplays)
        j["spaces"] = {{"spansDisplays", *spansDisplays}};
    if (!events.empty()) {
        json list = json::array();
        for (const auto& e : events)
            list.push_back({{"after", e.after}, {"do", e.action}});
        j["events"] = list;
    }
    j["system"] = system;
    if (dropSlotOffset != 0)
        j["faults"] = {{"dropSlotOffset", dropSlotOffset}};
    return j;
}

}  // namespace tovelin::platform::desktop
