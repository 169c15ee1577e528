#pragma once
// The state document: everything the display page draws, read at one instant, and its JSON form.
//
// All geometry is in global event coordinates (origin at the top-left corner of the primary
// screen, y down), so the page places screens, bars, items and windows by the numbers it gets and
// posts input back in the same coordinates. The document holds:
//   screens   each screen's frame, menu bar band, camera housing, whether it carries the status
//             items, and the front application's menu titles on its bar;
//   items     every status item with its owner, what it shows (ours: their buttons' symbols,
//             images and titles; others': a text, a symbol or the plain stand-in), its frame, its
//             zone as the desktop sees it and its stored position; `drawn` is false for an item out
//             of sight (pushed off every screen, under the housing or the front application's
//             menus, hidden, suppressed);
//   windows   back to front: every window of every application at its frame, with the draw list
//             of its title bar and content for ours;
//   menus     open status-item menus of other applications; modal the open alert, menu or panel;
//   pointer, the front application, and the program's log tail.
// `readDesktop` fills what the simulated desktop knows; the display adds our own windows'
// contents and the modal session. Plain values; any thread.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/display/DrawList.h"

namespace tovelin::platform::display {

/// What a status item shows in the bar.
struct ItemFace {
    enum class Kind { none, text, symbol, image, standIn };
    Kind kind = Kind::standIn;
    std::string text;    // text, or the title beside a symbol or image; the stand-in's letter
    std::string symbol;  // symbol
    std::shared_ptr<const Image> image;  // image; a symbol's image (its size)
    bool isTemplate = true;              // drawn in the bar's colour
    double alpha = 1;
};

struct MenuTitleView {
    std::string title;
    Rect frame;
};

struct ScreenView {
    std::uint64_t uid = 0;
    std::uint32_t displayID = 0;
    std::string name;
    Rect frame;
    std::optional<Rect> menuBar;  // none: the screen shows no menu bar (one Space across them)
    std::optional<Rect> housing;
    double scale = 1;
    bool carriesItems = false;
    std::vector<MenuTitleView> menus;
};

enum class ItemZone { onScreen, pushedOff, underHousing, underMenus, hidden, suppressed, topBar };
const char* itemZoneName(ItemZone zone);

struct ItemView {
    desktop::ItemId id = 0;
    desktop::Pid owner = 0;
    std::string ownerName;
    bool ours = false;
    std::string title;
    std::string description;
    std::optional<std::string> identifier;
    std::optional<std::string> autosaveName;
    Rect frame;
    ItemZone zone = ItemZone::onScreen;
    bool drawn = false;
    bool fixed = false;
    bool settling = false;
    std::optional<double> position;
    ItemFace face;
};

/// A menu as the page draws it: entries down the submenus.
struct MenuEntryView {
    std::string title;
    bool enabled = true;
    bool separator = false;
    bool checked = false;
    std::string keyEquivalent;
    std::vector<MenuEntryView> submenu;
};

/// An open menu of another application's status item, under that item.
struct ItemMenuView {
    desktop::ItemId item = 0;
    Point location;
    std::vector<MenuEntryView> entries;
};

struct WindowView {
    desktop::WindowNumber number = 0;
    desktop::Pid owner = 0;
    std::string ownerName;
    std::string title;
    Rect frame;
    int layer = 0;
    double alpha = 1;
    bool ours = false;
    bool isKey = false;
    bool titled = true;
    bool closable = false;
    /// Click-through (the pointer's events pass it by).
    bool ignoresMouse = false;
    /// Ours: the title bar and the content as drawn (window coordinates).
    std::optional<DrawList> content;
};

/// The innermost open modal session.
struct ModalView {
    std::uint64_t session = 0;
    std::string kind;  // "alert", "menu", "openPanel", "savePanel"
    std::string title;
    std::string message;
    std::string style;
    std::vector<std::string> buttons;
    bool hasTextField = false;
    std::string textFieldPlaceholder;
    std::string textFieldValue;
    std::vector<MenuEntryView> entries;  // menus
    std::optional<Point> location;       // menus: event coordinates
    std::string prompt;                  // panels
    std::optional<std::string> directory;
    std::string nameFieldValue;
    bool allowsMultipleSelection = false;
};

struct LogLineView {
    std::string date;
    std::string level;
    std::string category;
    std::string message;
};

/// The System Settings pane the program opened (Privacy & Security, Accessibility), with the
/// switch of the program's own entry.
struct SettingsPaneView {
    std::string title = "Accessibility";
    std::string appName;
    bool allowed = false;
};

struct DisplayState {
    std::string desktopName;
    std::vector<ScreenView> screens;
    Point pointer;
    std::optional<desktop::Pid> front;
    std::string frontName;
    std::vector<ItemView> items;  // packing order, right to left
    std::vector<ItemMenuView> itemMenus;
    std::vector<WindowView> windows;  // back to front
    std::optional<ModalView> modal;
    std::optional<SettingsPaneView> settingsPane;
    std::vector<LogLineView> log;
};

/// What the desktop shows now: screens, bars, status items (other applications' faces; ours as
/// their texts until the display fills them in), other applications' windows and open item
/// menus, the pointer and the front application.
DisplayState readDesktop(const desktop::Desktop& desktop);
/// The zone of an item on these screens (the status-item screen's housing decides the housing).
ItemZone zoneOf(const desktop::StatusItemInfo& item,
                const std::vector<desktop::ScreenState>& screens);
/// What another application's item shows: the system's own extras their symbols, an item whose
/// title fits its width that title, every other one the stand-in with its first letter.
ItemFace faceOfOtherItem(const desktop::StatusItemInfo& item, const std::string& ownerName);
/// What one of our items shows: its button's symbol or image and title, at its alpha.
ItemFace faceOfOurItem(const desktop::StatusItemInfo& item);
/// The last `count` lines of the log store, oldest first.
std::vector<LogLineView> logTail(std::size_t count);

nlohmann::json toJson(const DisplayState& state, ImageEncoder& images);

/// A key equivalent ("⌘q": its modifier glyphs, then its key) as a Mac's menu draws it: a
/// letter in capitals ("⌘Q"), a capital letter as Shift with it ("⇧⌘Q", the glyphs in the Mac's
/// order), and the named keys as their symbols (Return "↩", Escape "⎋", Tab "⇥", Delete "⌫",
/// Space "Space").
std::string drawnKeyEquivalent(std::string_view keyEquivalent);

}  // namespace tovelin::platform::display
