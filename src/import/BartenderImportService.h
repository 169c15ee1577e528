#pragma once
// The importer of the other menu-bar manager's preference file (keys "ProfileSettings",
// "activeProfile", "Hide", "Show", "AlwaysHide" and four behaviour keys), which previews and then
// applies its icon layout and behaviour settings.
//
// The reading side: `parseProfile` takes the active profile's three lists out of the file's bytes,
// `normalizedItems` cleans a list, `makeItemLookup` takes one snapshot of the menu bar, and
// `resolveItem` matches one item string ("<owner bundle id>[-<suffix>]", the suffix an
// "Item-<n>" index, a menu-extra identifier or a display name; for the system's own hosts of menu
// extras also one word, "Battery", that names a menu extra or begins its title) to one icon of
// that snapshot.
// `previewPlan` turns that into what the preview sheet shows; `applyBehavioralSettings` writes the
// behaviour keys into the manager's settings and saves once.
//
// The applying side: `importSettings` is the whole run (behaviour settings, the hide-all-other
// rule, a reveal when the section is hidden, then every named icon handed to the move engine one
// move at a time, zone by zone, and the section hidden again). An icon of a running owner that the
// Accessibility scan does not report is dragged by its status-item window instead:
// `windowFrame(forBundleID)` finds that window, `moveByWindowFrame` Command-drags it across our
// separator (on a background thread, which the drag blocks for at most 2 s per attempt).
//
// Stateless; main thread (the run suspends on the scan, the reveal and each move). Nothing here
// throws: outside input becomes an error value, an empty list, or a skipped item.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"
#include "settings/TovelinImportPreviewPlan.h"

namespace tovelin {

class MenuBarManager;

struct BartenderImportService {
    /// One item string of the file; equal and hashed by its text.
    struct ParsedItem {
        std::string raw;
        bool operator==(const ParsedItem&) const = default;
    };

    /// An item string matched to an icon of the current menu bar.
    struct ResolvedItem {
        std::string raw;
        std::string bundleId;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;

        /// The icon's identity string, the same text as `RunningApp::uniqueId`.
        std::string iconId() const;
        bool operator==(const ResolvedItem&) const = default;
    };

    /// One snapshot of the menu bar, never changed after it is built.
    struct MenuBarItemLookup {
        std::vector<MenuBarItemPosition> items;
        std::map<std::string, std::vector<MenuBarItemPosition>, std::less<>> byBundle;
        std::map<std::string, MenuBarItemPosition, std::less<>> byMenuExtraId;
        std::map<std::string, MenuBarItemPosition, std::less<>> byMenuExtraIdLowercased;
        std::map<std::string, MenuBarItemPosition, std::less<>> byBundleAndName;

        /// The lookup of these icons, in scan order (what `makeItemLookup` builds from its scan).
        static MenuBarItemLookup of(std::vector<MenuBarItemPosition> items);
    };

    struct OwnerSplit {
        std::string owner;
        std::optional<std::string> suffix;
        bool ownerIsKnown = false;
        bool operator==(const OwnerSplit&) const = default;
    };

    /// The active profile's three lists exactly as stored, and the file's top level (it holds
    /// the behaviour keys).
    struct Profile {
        std::vector<std::string> hide;
        std::vector<std::string> show;
        std::vector<std::string> alwaysHide;
        platform::PropertyList::Dictionary topLevel;
    };

    /// An icon the run handed to a move that does not stand, at the end, where the profile puts
    /// it: its name as the menu bar shows it, the section asked for, and why.
    struct NotPlaced {
        std::string name;
        std::string section;  // "Visible", "Hidden" or "Always Hidden"
        std::string reason;
        bool operator==(const NotPlaced&) const = default;
    };

    /// What an import run did; `resolveItem` counts its failures into the three skipped counters.
    /// The moved counters count the icons that stand in their section at the end (judged by one
    /// fresh look at the menu bar once every move ended), `failedMoves` those that do not, each
    /// of them named in `notPlaced`.
    struct ImportSummary {
        std::int64_t movedHidden = 0;
        std::int64_t movedAlwaysHidden = 0;
        std::int64_t movedVisible = 0;
        std::int64_t movedViaWindowFallback = 0;
        std::int64_t failedMoves = 0;
        std::int64_t skippedNotRunning = 0;
        std::int64_t skippedAmbiguous = 0;
        std::int64_t skippedUnsupported = 0;
        std::int64_t skippedDuplicates = 0;
        std::vector<std::string> behavioralSettings;
        std::vector<NotPlaced> notPlaced;

        /// Every icon the run moved stands where the profile puts it.
        bool isComplete() const { return notPlaced.empty(); }
        std::int64_t movedCount() const { return movedHidden + movedAlwaysHidden + movedVisible; }
        /// The icons not placed, when there are any: "Not placed:" and one indented line each
        /// ("<name> (<section>): <reason>"), then an empty line; then nine counter lines, then
        /// (with settings) an empty line, "Settings imported:" and each setting indented by two
        /// spaces; joined by line feeds, none at the end.
        std::string summaryText() const;
        /// "Bartender Import Complete", or "Bartender Import Incomplete" while an icon is not
        /// placed.
        std::string alertTitle() const;
        bool operator==(const ImportSummary&) const = default;
    };

    /// The failures of an import run.
    enum class ImportError { accessibilityRequired, emptyProfile, authRequired };
    static std::string errorDescription(ImportError error);
    /// The run's own errors, or the reading and parsing errors of the file unchanged.
    using Failure = std::variant<ImportError, platform::Error>;
    static std::string description(const Failure& failure);

    /// The error domain of `parseProfile`'s own failures (codes 10 and 11, and 12 for the other
    /// manager's settings file, which holds no profile).
    static constexpr const char* errorDomain = "Tovelin";
    /// The hide list's entry for every item the file does not name.
    static constexpr std::string_view allOtherItemsKey = "special.AllOtherItems";
    /// The other manager's own items, which an import never places.
    static constexpr std::string_view ownItemsKeyPrefix = "com.surteesstudios.Bartender";

    static platform::Result<Profile> parseProfile(std::string_view bytes);
    /// Scans the whole menu bar once through the shared Accessibility service.
    static platform::Async<MenuBarItemLookup> makeItemLookup();
    /// Trimmed, empty strings dropped, repeats dropped (first kept), order kept.
    static std::vector<std::string> normalizedItems(const std::vector<std::string>& items);
    static std::optional<OwnerSplit> splitOwner(std::string_view item,
                                                const std::set<std::string, std::less<>>& known);
    static std::optional<std::int64_t> statusItemIndexSuffix(
        const std::optional<std::string>& suffix);
    /// Lower-cased, letters and numbers only.
    static std::string normalizedNameKey(std::string_view name);
    static std::optional<ResolvedItem> resolveItem(
        std::string_view item,
        const std::map<std::string, std::vector<MenuBarItemPosition>, std::less<>>& byBundle,
        const std::map<std::string, MenuBarItemPosition, std::less<>>& byMenuExtraId,
        const std::map<std::string, MenuBarItemPosition, std::less<>>& byMenuExtraIdLowercased,
        const std::map<std::string, MenuBarItemPosition, std::less<>>& byBundleAndName,
        ImportSummary& summary);
    /// `resolveItem` against a lookup's four maps.
    static std::optional<ResolvedItem> resolveItem(std::string_view item,
                                                   const MenuBarItemLookup& lookup,
                                                   ImportSummary& summary);
    static std::string matchKey(const ResolvedItem& item);
    static std::vector<ResolvedItem> otherItemsOutsideShowList(
        const MenuBarItemLookup& lookup, const std::vector<std::string>& show);
    static std::vector<std::string> resolvedIconIds(const std::vector<std::string>& items,
                                                    const MenuBarItemLookup& lookup);

    struct PreviewClassification {
        std::vector<std::string> resolvedIds;
        std::vector<std::string> missing;
        std::vector<std::string> skipped;
    };
    static PreviewClassification classifyPreviewItems(const std::vector<std::string>& items,
                                                      const MenuBarItemLookup& lookup);
    static TovelinImportPreviewPlan previewPlan(const Profile& profile, std::string fileName,
                                                const MenuBarItemLookup& lookup);
    static std::vector<std::string> behavioralSettingLines(
        const platform::PropertyList::Dictionary& topLevel);
    /// Writes the accepted behaviour keys into a copy of the manager's settings, registers the
    /// login item when asked (canonical installs only), assigns the copy back and saves once.
    static void applyBehavioralSettings(const platform::PropertyList::Dictionary& topLevel,
                                        MenuBarManager& manager, ImportSummary& summary);

    /// Applies the preference file at `path` to the running system through `manager` and counts
    /// what happened. Errors come before any icon moved; once the moves began, a move that fails
    /// only counts. After the last move one fresh look at the menu bar decides, icon by icon,
    /// what was placed: an icon that does not stand where the profile puts it (a Visible one
    /// under the camera housing included) is named in the summary's `notPlaced`.
    static platform::Async<platform::Result<ImportSummary, Failure>> importSettings(
        std::string path, MenuBarManager& manager);

    /// The frame (window-list coordinates: top left of the main display, y down) of the rightmost
    /// on-screen status-item window of the first running application with this identifier.
    static std::optional<platform::Rect> windowFrame(const std::string& bundleID);
    /// Command-drags the status-item window at `frame` across our separator, into Hidden or into
    /// Visible; two attempts 0.2 s apart. True when a drag was posted to its end.
    static platform::Async<bool> moveByWindowFrame(MenuBarManager& manager, bool toHidden,
                                                   MenuBarPhysicalMoveOrigin origin,
                                                   platform::Rect frame);

    /// The bundle lies below "/Applications/", not inside a build folder ("/DerivedData/"), and is
    /// not a development build (an identifier ending ".dev").
    static bool isCanonicalAppInstall();
};

}  // namespace tovelin

template <>
struct std::hash<tovelin::BartenderImportService::ParsedItem> {
    std::size_t operator()(const tovelin::BartenderImportService::ParsedItem& item) const noexcept {
        return std::hash<std::string>{}(item.raw);
    }
};
