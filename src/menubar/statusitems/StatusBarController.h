#pragma once
// The controller of the program's own status items: the main icon, the separator (the right edge
// of the Hidden zone), the optional always-hidden separator and zero to twelve decorative spacers.
// It creates them under their autosave names, gives them their looks, replaces them under the same
// or the next autosave names when the system lost or misplaced them, and removes them. Hiding only
// changes the separators' lengths (HidingService); everything else about the items is decided here.
//
// The static half is the position store: the one place that reads, writes, parses and clears the
// positions the status bar keeps for the items ("NSStatusItem Preferred Position " + autosave
// name, a number of points leftwards from the right end of the menu bar) in both places the system
// keeps them — the application's defaults and, under the host form of the name, the per-host
// global preferences — together with the per-screen-width backups, the start-up recovery that
// cleans the stored positions before the items exist, the launch-safe anchors near Control
// Center, the layout snapshot of profiles and archives, and the autosave version. Reads take the
// application value first and the host value only when that is missing or does not parse; writes
// and removals reach both domains and synchronize each. Nothing of it keeps state of its own.
//
// One instance, owned by the manager. The manager copies the items into its own fields; after a
// recreate operation returns, its caller hands the new items to `onItemsRecreated` (the controller
// never calls it). Destroying the controller releases its items, which takes them out of the menu
// bar. Main thread only; every defaults and preference write happens synchronously inside the
// operation that makes it. Logs go to "com.tovelin.app" under "StatusBarController" (the items),
// "StatusBarPositionStore" (positions, overrides, migration, display validation),
// "StatusBarPositionRecoveryStore" (seeding, resets, start-up recovery) and
// "StatusBarPositionBackupCaptureStore" (backup capture).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menubar/statusitems/StatusItemPositionReadback.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"
#include "platform/foundation/Image.h"
#include "platform/foundation/PropertyList.h"
#include "platform/geometry/Geometry.h"
#include "settings/TovelinLayoutSnapshot.h"
#include "settings/TovelinSettings.h"
#include "uikit/system/VellStandardMenu.h"

namespace tovelin {

/// One visibility override the system wrote for an own item: scope "app" or "currentHost".
struct StatusItemVisibilityOverrideSnapshot {
    std::string scope;
    std::string key;
    std::string value;
    bool operator==(const StatusItemVisibilityOverrideSnapshot&) const = default;
    /// By scope, then key.
    bool operator<(const StatusItemVisibilityOverrideSnapshot& other) const;
};

class StatusBarController {
  public:
    using StatusItem = platform::appkit::StatusItem;
    using Screen = platform::appkit::Screen;
    using ItemPointer = std::shared_ptr<StatusItem>;
    /// (main item, separator item).
    using ItemPair = std::pair<ItemPointer, ItemPointer>;
    using MenuBarIconStyle = TovelinSettings::MenuBarIconStyle;
    using DividerStyle = TovelinSettings::DividerStyle;
    using SpacerStyle = TovelinSettings::SpacerStyle;
    using SpacerWidth = TovelinSettings::SpacerWidth;

    /// What a click on the main icon means.
    enum class ClickType { leftClick, rightClick, optionClick };

    /// The actions of the status menu's slots (selector name and what it does); an action that
    /// does nothing leaves its item out (what's new always, the update check in App Store
    /// builds). `target` is recorded on every item as its target.
    struct StatusMenuActions {
        VellStandardMenu::Action toggle, browse, arrange, help, settings, donate, about, whatsNew,
            checkForUpdates, quit;
        const void* target = nullptr;
    };

    static constexpr std::string_view kPreferredPositionPrefix = "NSStatusItem Preferred Position ";
    static constexpr std::string_view kAutosaveVersionKey = "Tovelin_AutosaveVersion";
    static constexpr std::string_view kCalibratedScreenWidthKey = "Tovelin_CalibratedScreenWidth";
    /// Where the bar last put the main icon, and under which stored position (see
    /// `recordMainIconPlacement`).
    static constexpr std::string_view kMainIconPlacementKey = "Tovelin_MainIconPlacement";
    static constexpr std::string_view kPositionBackupPrefix = "Tovelin_Position_Backup_";
    static constexpr std::string_view kPositionRecoveryMigrationKey =
        "Tovelin_PositionRecovery_Migration_v1";
    static constexpr std::string_view kForceAnchorEnvironmentKey = "TOVELIN_FORCE_ANCHOR_ON_LAUNCH";
    /// Set by the install's first launch (the lifecycle's first-launch defaults, which also force
    /// the anchors then): later launches force none unless the environment asks.
    static constexpr std::string_view kFirstLaunchDefaultsKey =
        "Tovelin_FirstLaunchDefaultsApplied_v1";
    static constexpr std::string_view kSeparatorIdentifier = "Tovelin.separator";
    static constexpr std::string_view kAlwaysHiddenSeparatorIdentifier =
        "Tovelin.alwaysHiddenSeparator";
    static constexpr std::string_view kDefaultMainSymbol = "line.3.horizontal.decrease";
    /// The autosave versions cycle through 7 to 99.
    static constexpr std::int64_t kDefaultAutosaveVersion = 7;
    static constexpr std::int64_t kMaximumAutosaveVersion = 99;
    static constexpr int kMaximumSpacers = 12;
    static constexpr double kSeparatorCreationLength = 20;
    static constexpr double kAlwaysHiddenSeparatorLength = 14;
    /// The always-hidden separator's far-left seed: left of every icon. Above any distance an
    /// icon's stored position can hold, even one its owner wrote while a hiding separator pushed
    /// the icon some 10000 points off the screens (the bar orders positions of 9000 and more by
    /// their value, left of every pixel position).
    static constexpr double kFarLeftSeed = 1'000'000;

    // ---- The items ---------------------------------------------------------------------------
    /// Cleans the stored positions (the start-up recovery), then creates the main icon and the
    /// separator; no always-hidden separator and no spacers exist afterwards.
    StatusBarController();
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    ItemPointer mainItem;
    ItemPointer separatorItem;
    /// Present only while the always-hidden section is in use.
    ItemPointer alwaysHiddenSeparatorItem;
    /// Oldest first.
    std::vector<ItemPointer> spacerItems;
    /// Installed by the status-item set-up; the callers of the recreate operations invoke it.
    std::function<void(const ItemPointer& main, const ItemPointer& separator)> onItemsRecreated;
    MenuBarIconStyle currentIconStyle = MenuBarIconStyle::filter;
    std::optional<platform::Image> customIconImage;

    /// Creates the always-hidden separator when enabled and absent, removes it (and its
    /// application-domain position) when disabled and present. The separator of a section that
    /// was on when these items were made (a launch with the section on, a recreation) takes the
    /// position the application domain still holds for it when that is usable; a section
    /// switched on after it was off (by any door: the setting, the Icon Panel, a move, a profile)
    /// is a new one and starts at the seed, whatever a position kept from before says, since the
    /// icons have moved since and the old boundary would carry them between sections. The seed is
    /// for `seedScreen` when given, else for the screen that shows the own items, else the main
    /// screen, else the first one.
    void ensureAlwaysHiddenSeparator(bool enabled,
                                     const std::optional<Screen>& seedScreen = std::nullopt);
    /// Takes the always-hidden separator off the bar and makes it again in the slot it held (its
    /// position follows its slot), or at the seed when it has no usable position; the section
    /// stays on. Used where the separator's window went wrong, not where the section was off.
    void recreateAlwaysHiddenSeparator(const std::optional<Screen>& seedScreen = std::nullopt);
    /// The separator's look while icons are shown; with `sectionHidden` it turns transparent and
    /// inert instead and keeps its length (the hiding service owns it then).
    void applyDividerStyle(DividerStyle style, bool sectionHidden);
    /// Stores the style (and the custom image when one is given) and shows its image.
    void applyIconStyle(MenuBarIconStyle style, std::optional<platform::Image> customIcon);
    /// The custom image for `custom` when one is stored, else the style's symbol, else the
    /// default symbol.
    std::optional<platform::Image> iconImage(MenuBarIconStyle style) const;
    /// Makes the number of spacers the count clamped to 0…12 and gives all of them the look.
    void updateSpacers(int count, SpacerStyle style, SpacerWidth width);

    /// Replaces the main icon and the separator under the unchanged autosave names, after the
    /// caller's action wrote the positions to replay (the always-hidden separator and the spacers
    /// are not recreated). With `launchSafe`, positions that could lie under the camera housing
    /// or too far from the right end are moved toward Control Center first; without it, an
    /// explicit divider that a same-display recovery overwrote is put back.
    ItemPair recreateItemsFromPersistedLayout(const std::function<void()>& positionsAction,
                                              bool launchSafe);
    /// Advances the autosave version (recycling 7…99 past the cap) and replaces the main icon,
    /// the separator and, when it existed, the always-hidden separator under the new names,
    /// carrying the positions over as `launchSafe` decides.
    ItemPair recreateItemsWithNextAutosaveVersion(const std::optional<Screen>& screen,
                                                  bool launchSafe);

    /// The status menu without its "Profiles" item (the click handling inserts it when the menu
    /// first opens): "Browse Icons...", "Show / Hide Icons", a separator, "Arrange Now",
    /// "Help / Repair...", a separator, then the standard tail with "Settings..." (Command-","),
    /// "Check for Updates...", "About / Report a Bug...", "Donate..." and "Quit Tovelin"
    /// (Command-"q"). Every item starts enabled and off.
    std::shared_ptr<platform::appkit::Menu> makeStatusMenu(const StatusMenuActions& actions);

    /// A system symbol as the own items show it: accessibility description "Tovelin", 13 pt
    /// semibold, template; none when the system has no such symbol.
    static std::optional<platform::Image> symbolImage(std::string_view name);
    /// The frame test on the item's button window and the screen frame the manager would judge
    /// it against; false without a button or a window.
    static bool isItemOnMenuBar(const ItemPointer& item);
    /// Width in (0, 1000), horizontally within 8 points of the screen, top edge within 50 points
    /// of the screen's top.
    static bool isFrameOnMenuBar(const std::optional<platform::Rect>& frame,
                                 const std::optional<platform::Rect>& screenFrame);
    static ClickType clickType(const platform::appkit::Event& event);

    // ---- Autosave names and version ----------------------------------------------------------
    /// The autosave version in use: the stored integer, 7 when missing or below 1.
    static std::int64_t autosaveVersion();
    /// The version after `version` in the cycle 7…99: below 7 comes 8, 99 and above come back
    /// to 7, any other is followed by the next one.
    static std::int64_t nextAutosaveVersion(std::int64_t version);
    static std::string mainAutosaveName();
    static std::string separatorAutosaveName();
    static std::string alwaysHiddenSeparatorAutosaveName();
    /// "Tovelin_spacer_" + slot.
    static std::string spacerAutosaveName(int slot);
    /// The main, separator and always-hidden separator names of a version.
    static std::vector<std::string> autosaveNames(std::int64_t version);

    // ---- Stored positions (both domains) -----------------------------------------------------
    /// The name under which the per-host preferences keep an autosave name's position
    /// ("Tovelin_Main_v8" becomes "Tovelin_main_v8_v6").
    static std::string hostPreferenceName(std::string_view autosaveName);
    /// The application's stored value and the per-host value, either absent.
    static std::pair<std::optional<platform::PropertyList>, std::optional<platform::PropertyList>>
    preferredPositionValues(std::string_view autosaveName);
    /// A stored value as a position: a number, or a text that is one whole decimal number once
    /// trimmed; none otherwise.
    static std::optional<double> positionValue(const std::optional<platform::PropertyList>& value);
    /// The parsed application value, else the parsed host value.
    static std::optional<double> storedPosition(std::string_view autosaveName);
    /// Writes both domains (and synchronizes each).
    static void setPreferredPosition(double position, std::string_view autosaveName);
    /// Removes both domains' values (and synchronizes each).
    static void removePreferredPosition(std::string_view autosaveName);
    /// A stored flag: a Boolean, a number (not zero), or "1"/"true"/"yes" and "0"/"false"/"no";
    /// none when undetermined.
    static std::optional<bool> preferenceBool(const std::optional<platform::PropertyList>& value);
    /// The main icon's stored position when it is a pixel position (strictly between 10 and
    /// 9000), else none.
    static std::optional<double> persistedMainPixelPosition();
    /// Records where the bar put the main icon (the distance from its left edge to the right end
    /// of its screen) while the position stored for it is the one stored now. A stored position
    /// only orders the items: icons that join right of the main icon carry it further from the
    /// right end than the distance stored for it, and only this record says where it stood.
    static void recordMainIconPlacement(double rightGap);
    /// What the main icon's right gap is weighed against for drift: where the bar last put it,
    /// when that was recorded under the main icon's current name and the pixel position stored
    /// for it now; otherwise the stored pixel position (`persistedMainPixelPosition`).
    static std::optional<double> mainPositionForDriftTest();
    /// The calibrated screen width, 0 when absent.
    static double calibratedScreenWidth();
    static void setCalibratedScreenWidth(double width);
    /// Removes every preferred-position and visibility key of the own items of every version
    /// 7…99, in both domains.
    static void purgeAllPersistedPositions();

    // ---- System state and geometry predicates ------------------------------------------------
    /// "spans-displays" of "com.apple.spaces": current host, then any host.
    static std::optional<bool> spansDisplaysPreference();
    /// The visibility overrides the system wrote for the own items, in both domains, sorted.
    static std::vector<StatusItemVisibilityOverrideSnapshot> visibilityOverrideSnapshots();
    /// Removes those overrides from both domains.
    static void clearVisibilityOverrides();
    /// Whether the application's defaults say the item of this autosave name is not shown (what
    /// the status bar would take, were the item given the name now).
    static bool visibilityOverriddenOff(std::string_view autosaveName);
    /// Whether a visible item's window lies off the menu bar; without a screen frame, whether it
    /// was parked at the origin, as the system parks a suppressed item.
    static bool isItemFrameOffMenuBar(bool isVisible, const std::optional<platform::Rect>& frame,
                                      const std::optional<platform::Rect>& screenFrame);
    /// Hidden, the main icon attached, the separator visible and left of the main icon.
    static bool hasValidSeparatorOrder(const StatusItemPositionReadback& readback);
    /// The given screen; else the main one (the screen whose menu bar carries the status items),
    /// the first one; else none. Never the one under the pointer.
    static std::optional<Screen> resolvePositionScreen(const std::optional<Screen>& screen);

    // ---- Layout snapshot ---------------------------------------------------------------------
    /// The stored positions, calibrated width and valid width backups. A stored value that is not
    /// finite is left out: profiles carry the snapshot as JSON, which has no such number.
    static TovelinLayoutSnapshot captureLayoutSnapshot();
    /// Writes or removes every position of the snapshot and replaces the width backups by its
    /// valid ones (invalid entries are skipped).
    static void applyLayoutSnapshot(const TovelinLayoutSnapshot& snapshot);

    // ---- Width backups -----------------------------------------------------------------------
    /// "d<number>-h<height>-safe-top" or "h<height>-plain" style; none without a screen.
    static std::optional<std::string> displayBackupToken(const std::optional<Screen>& screen);
    static std::string positionBackupKey(double width, std::string_view suffix);
    static std::string scopedPositionBackupKey(double width, std::string_view token,
                                               std::string_view suffix);
    /// Width-only keys are ambiguous when several connected screens share the width.
    static bool widthOnlyBackupAllowed(const std::optional<Screen>& screen, double width);
    static std::optional<double> readPositionBackup(const std::optional<Screen>& screen,
                                                    std::string_view suffix, double width);
    /// Writes the pair without a validity test (callers test first).
    static void writePositionBackup(const std::optional<Screen>& screen, double width, double main,
                                    double separator);
    static void removePositionBackups(const std::optional<Screen>& screen, double width);
    static void removeAllPositionBackups();
    /// The valid width-only backup pairs, by width ascending.
    static std::vector<TovelinLayoutSnapshot::DisplayBackup> readDisplayBackups();

    // ---- Launch-safe anchors -----------------------------------------------------------------
    /// How far left the main icon may stand: 180 on a notched screen, else 7.5 % of the width
    /// kept within 60…160.
    static double anchorLimit(bool notched, double width);
    /// The separator's distance from the anchored main icon.
    static double launchGap(double width);
    static bool isSafePair(std::optional<double> main, std::optional<double> separator,
                           double width, bool notched);
    /// (A, min(A + G, W − 24)) when it is ordered and W > 0.
    static std::optional<std::pair<double, double>> launchSafePositions(bool notched, double width);
    /// A pixel pair whose main icon lies left of the anchor, moved to the anchor with its gap
    /// kept within 24 and the room left; none when the rule does not apply.
    static std::optional<std::pair<double, double>> reanchoredPositions(
        std::optional<double> main, std::optional<double> separator, double width, bool notched);
    static bool applyLaunchSafeRecoveryPositions(const std::optional<Screen>& screen);
    static void saveCurrentWidthBackup(std::optional<double> main, std::optional<double> separator,
                                       const std::optional<Screen>& screen, double width);
    static bool restoreBackupForWidth(const std::optional<Screen>& screen, double width);
    static bool restoreCurrentWidthBackup(const std::optional<Screen>& screen);
    static bool hasSafeCurrentWidthBackup(const std::optional<Screen>& screen);
    static bool reanchorPersistedPositionsTowardControlCenter(const std::optional<Screen>& screen,
                                                              double width);
    static bool captureCurrentWidthBackup(const std::optional<Screen>& screen,
                                          std::optional<double> overrideMain,
                                          std::optional<double> overrideSeparator);
    /// The same-display divider guard: puts back an explicit divider (main left of any anchor)
    /// that a recovery on the same display overwrote.
    static bool restoreExplicitDividerIfLaundered(std::optional<double> main,
                                                  std::optional<double> separator,
                                                  const std::optional<Screen>& screen,
                                                  double referenceWidth);

    // ---- Start-up recovery -------------------------------------------------------------------
    static void applyPositionRecoveryMigrationIfNeeded();
    static bool hasCorruptPosition(std::string_view autosaveName);
    static bool hasCorruptAlwaysHiddenSeparatorPosition(std::string_view autosaveName);
    /// True when the stored pixel positions no longer suit the screen and must be reset.
    static bool validateDisplayWidthAtStartup(const std::optional<Screen>& screen);
    static void resetAllPositions();
    static void seedOrdinalPositionsIfMissing();
    static bool shouldForceAnchorOnLaunch();
    static void forceAnchorSeeds();
    static void applyStartupPositionRecovery(bool seedAlwaysHidden,
                                             const std::optional<Screen>& screen,
                                             bool preserveExplicitPositions);
    static void resetPersistentStatusItemState(bool seedAlwaysHidden,
                                               const std::optional<Screen>& screen,
                                               bool freshAutosaveNamespace);
    /// Whether the positions stored for the main icon and the separator still hold the person's
    /// arrangement on `screen` (the one the positions resolve to when none is given): both
    /// stored, finite and not negative, the main icon right of the separator, and both within
    /// the screen's menu bar (whatever width they were last judged on). A recovery that
    /// finds them holding replays them; only where they do not may it start from a safe
    /// baseline, since a reset or a re-anchoring carries icons between sections.
    static bool storedLayoutHolds(const std::optional<Screen>& screen);
    /// Where the main icon's stored position lies left of the separator's (both distances in
    /// points), stores it just right of the separator instead and says so: the separator alone
    /// bounds the sections, so the order of our two items comes back without any icon changing
    /// its section. Whether it had to.
    static bool restoreStoredOrder();
    /// Where a new always-hidden separator is seeded, leftwards from the right end of the menu
    /// bar: left of every icon (`kFarLeftSeed`), on every screen, so that no icon changes section
    /// when it appears; an icon goes into Always Hidden only by a move or a drag of its own. (A
    /// seed right of the camera housing would take every Hidden icon left of it along.)
    static double alwaysHiddenSeparatorSeedPosition(
        const std::optional<Screen>& screen = std::nullopt);
    /// Writes the always-hidden separator's position where no icon changes section: the
    /// position it holds when it can take it again (the slot it stands in or last stood in;
    /// its stored position follows its slot), else the seed. The screen only names where the
    /// seed is for.
    static void seedAlwaysHiddenSeparatorPosition(
        const std::optional<Screen>& screen = std::nullopt);
    /// The position the application domain holds for the always-hidden separator when it can
    /// take it again: finite, not below the lowest seed (200), and left of the separator's.
    static std::optional<double> usableAlwaysHiddenSeparatorPosition();

  private:
    /// A new item under an autosave name, with interactive removal disabled, made visible.
    static ItemPointer makeItem(double length, std::string_view label,
                                const std::string& autosaveName);
    static void disableInteractiveRemoval(StatusItem& item, std::string_view label);
    void createMainAndSeparator(std::string_view mainLabel, std::string_view separatorLabel);
    /// The separator's identifier and slash look, the main icon's default symbol.
    void styleMainAndSeparator();
    /// Takes every own item out of the menu bar; true when an always-hidden separator existed.
    bool removeAllItems();
    void applySpacerLook(StatusItem& spacer, SpacerStyle style, SpacerWidth width);
    /// Makes the always-hidden separator at its kept position or the seed (`keptPosition`), or at
    /// the seed alone.
    void createAlwaysHiddenSeparator(const std::optional<Screen>& seedScreen, bool keptPosition);

    /// Whether the section was off at some moment since these items were made or the
    /// always-hidden separator last stood: the next one is a new section's.
    bool alwaysHiddenSectionWasOff_ = false;
};

}  // namespace tovelin
