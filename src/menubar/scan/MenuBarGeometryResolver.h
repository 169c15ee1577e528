#pragma once
// Where the program's own status items are: the separator's left and right edges, the main icon's
// left edge, the always-hidden separator's edges and the boundary of the Always Hidden zone. Every
// zone decision of the system is made against these x positions (AppKit global points).
//
// The resolver prefers an item's live window frame when it is plausible, stores every plausible
// answer in the geometry cache, falls back on the cache when the live frame cannot be trusted (a
// separator longer than 1000 points is hiding icons and its frame is not read), and only where
// the caller allows it on an estimate derived from the main icon. A hiding separator is still
// measured: its window reaches past the screen's left edge, but its right end stays where the
// separator stands, so while that end is on a menu bar it refills the cache (a cache cleared by a
// wake or a display change is refilled, not taken for lost coordinates; the anchor counts as
// cached, as a hidden separator's does). The getters never wait; only the
// two warm-ups pause (50 ms per failed attempt) on the main loop.
//
// One instance, made by the manager on first use and kept for the process; it holds no state of
// its own besides its two references. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "menubar/scan/MenuBarGeometryCache.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"
#include "settings/EnumTexts.h"

namespace tovelin {

class StatusItemScreenResolver;

/// Where a position of an own status item comes from.
enum class MenuBarAnchorSource { live, cached, estimated, missing };

template <>
struct EnumTexts<MenuBarAnchorSource> {
    static constexpr std::string_view typeName = "MenuBarAnchorSource";
    static constexpr std::array<std::pair<MenuBarAnchorSource, std::string_view>, 4> cases{{
        {MenuBarAnchorSource::live, "live"},
        {MenuBarAnchorSource::cached, "cached"},
        {MenuBarAnchorSource::estimated, "estimated"},
        {MenuBarAnchorSource::missing, "missing"},
    }};
};

/// What the resolver reads of the manager: the three own status items (each may be absent) and
/// the resolver of the screen that shows them.
class MenuBarStatusItemSource {
  public:
    virtual ~MenuBarStatusItemSource() = default;
    virtual std::shared_ptr<platform::appkit::StatusItem> mainStatusItem() const = 0;
    virtual std::shared_ptr<platform::appkit::StatusItem> separatorItem() const = 0;
    virtual std::shared_ptr<platform::appkit::StatusItem> alwaysHiddenSeparatorItem() const = 0;
    virtual StatusItemScreenResolver& statusItemScreenResolver() const = 0;
};

class MenuBarGeometryResolver {
  public:
    /// A separator longer than this hides icons; its frame is not read.
    static constexpr double kBlockingLength = 1000;
    static constexpr double kEstimateOffset = 20;
    static constexpr double kDefaultSeparatorWidth = 20;
    static constexpr double kWidthWindow = 250;
    static constexpr double kMainIconClearance = 2;
    static constexpr double kMinimumWidth = 1;
    static constexpr double kAlwaysHiddenSeparation = 8;
    static constexpr double kPositionLimit = 9000;
    static constexpr double kWarmupPause = 0.05;

    MenuBarGeometryResolver(MenuBarStatusItemSource& manager,
                            std::shared_ptr<MenuBarGeometryCache> cache)
        : manager(manager), cache(std::move(cache)) {}

    // ---- Separator and main icon ---------------------------------------------------------
    std::optional<double> getSeparatorOriginX(bool allowEstimatedFallback);
    std::optional<double> getSeparatorRightEdgeX(bool allowEstimatedFallback);
    /// Falls back on the separator's right edge.
    std::optional<double> getMainStatusItemLeftEdgeX();
    /// The separator's plausible live window frame, unless it is hiding icons.
    std::optional<platform::Rect> liveSeparatorFrame();
    /// The status items' screen first, then every attached screen (no duplicates).
    std::vector<platform::Rect> referenceScreenFrames();
    MenuBarAnchorSource separatorAnchorSource();
    MenuBarAnchorSource mainStatusItemAnchorSource();
    /// Fills the separator entries before hiding or moving; `maxAttempts` at least 1.
    platform::Async<void> warmSeparatorCache(int maxAttempts);

    // ---- Always-hidden separator ---------------------------------------------------------
    std::optional<double> getAlwaysHiddenSeparatorOriginX();
    /// Its right edge, accepted only more than 8 points left of the separator's.
    std::optional<double> getAlwaysHiddenSeparatorBoundaryX();
    std::optional<platform::Rect> liveAlwaysHiddenSeparatorFrame();
    std::optional<double> liveAlwaysHiddenSeparatorBoundaryX(bool allowFallback);
    /// The boundary for a move into Always Hidden: live, else seeded from its stored preferred
    /// position.
    std::optional<double> inboundAlwaysHiddenBoundaryX(bool allowFallback);
    platform::Async<void> warmAlwaysHiddenSeparatorCache(int maxAttempts);

    // ---- Where the sections meet now -----------------------------------------------------
    /// Where Hidden meets Visible: the separator's live centre, or the right end of its window
    /// while it hides the Hidden icons.
    std::optional<double> sectionEdgeX();
    /// Where Always Hidden meets Hidden: the always-hidden separator's live boundary, or the
    /// right end of its window while it hides its icons, left of `sectionEdge`.
    std::optional<double> alwaysHiddenSectionEdgeX(double sectionEdge);

    MenuBarStatusItemSource& manager;
    std::shared_ptr<MenuBarGeometryCache> cache;

  private:
    /// What the live-frame test saw of one item.
    struct Observed {
        bool hasWindow = false;
        platform::Rect frame;
        bool plausible = false;
    };
    Observed observe(const std::shared_ptr<platform::appkit::StatusItem>& item);
    std::optional<double> cachedSeparatorRightEdgeX(bool allowEstimatedFallback);
    /// A hiding separator whose window's right end lies on a menu bar: the cache's separator
    /// entries from that end (its short width kept when the cache knows it). False otherwise.
    bool refillFromHidingSeparator();
    /// The same for the always-hidden separator, which hides its icons at that length while the
    /// others are shown.
    bool refillFromHidingAlwaysHiddenSeparator();
    /// The right end of an item longer than the blocking length, when it stands on a menu bar.
    std::optional<double> hidingEndOnMenuBar(
        const std::shared_ptr<platform::appkit::StatusItem>& item);
    std::optional<double> mainStatusItemFallbackFromSeparator();
    /// The separator's right edge, else its origin, both with estimates.
    std::optional<double> mainBoundary();
    /// The always-hidden boundary from the cache (the origin given or cached), re-stored when
    /// accepted against `main`.
    std::optional<double> cachedAlwaysHiddenBoundary(std::optional<double> origin,
                                                     std::optional<double> main);
};

}  // namespace tovelin
