// Replacing the main icon and the separator when the status bar lost or misplaced them: replaying
// a persisted layout under the same autosave names, or moving to the next autosave version.
#include <cmath>

#include "menubar/statusitems/StatusBarPositionSupport.h"
#include "platform/foundation/UserDefaults.h"

namespace tovelin {

namespace {

using namespace position_store;
using Screen = StatusBarController::Screen;

}  // namespace

// The stored pair is read once before the old items go and, in launch-safe mode, again after
// positionsAction. The first reading serves the divider guard, which needs to know where the icons
// stood before the recovery; the second lets re-anchoring judge whatever the action left in the
// store.
StatusBarController::ItemPair StatusBarController::recreateItemsFromPersistedLayout(
    const std::function<void()>& positionsAction, bool launchSafe) {
    const std::optional<double> main = storedPosition(mainAutosaveName());
    const std::optional<double> separator = storedPosition(separatorAutosaveName());
    // Read before positionsAction, because an action that calls applyLaunchSafeRecoveryPositions
    // stamps a new calibrated width, and the guard below would then compare the screen with
    // itself.
    const double calibrated = calibratedScreenWidth();

    (void)removeAllItems();
    if (positionsAction)
        positionsAction();

    const std::optional<Screen> screen = resolvePositionScreen(std::nullopt);
    if (launchSafe) {
        if (screen) {
            // An empty result means the pair is missing, is not in pixels or already has its main
            // icon within the anchor limit. The store then stays as it is and is replayed
            // unchanged.
            auto pair = reanchoredPositions(storedPosition(mainAutosaveName()),
                                            storedPosition(separatorAutosaveName()),
                                            widthOf(*screen), isNotched(*screen));
            if (pair) {
                writeCurrentPair(pair->first, pair->second);
                kControllerLog.error(
                    "Reanchored unsafe persisted positions before replay (main=%{public}f, "
                    "separator=%{public}f)",
                    pair->first, pair->second);
            }
        }
    } else {
        (void)restoreExplicitDividerIfLaundered(main, separator, screen, calibrated);
    }

    // Creation comes after the writes above, since the new items reuse the same autosave names and
    // take their places from what is stored under them.
    createMainAndSeparator("main(recreated-layout)", "separator(recreated-layout)");
    styleMainAndSeparator();
    kControllerLog.info("Recreated status items from persisted layout snapshot");
    return {mainItem, separatorItem};
}

// Everything that depends on the old version or the old windows is gathered first. Once the new
// version is stored, mainAutosaveName() and its siblings mean the new names, so the old positions
// can be reached only through oldNames.
StatusBarController::ItemPair StatusBarController::recreateItemsWithNextAutosaveVersion(
    const std::optional<Screen>& screen, bool launchSafe) {
    // 1. The next version; past the cap every stored position goes and the cycle starts again.
    const std::int64_t oldVersion = autosaveVersion();
    const bool recycled = oldVersion >= kMaximumAutosaveVersion;
    std::int64_t newVersion = 0;
    if (recycled) {
        kControllerLog.error("Autosave version cap reached (%ld) — recycling autosave namespace",
                             static_cast<long>(kMaximumAutosaveVersion));
        // The purge runs before the old positions are read below, so after a recycle they come out
        // empty, nothing is carried over and the new names are seeded from scratch.
        purgeAllPersistedPositions();
        newVersion = kDefaultAutosaveVersion;
    } else {
        newVersion = nextAutosaveVersion(oldVersion);
    }

    // 2. The screen the positions are judged on.
    std::optional<Screen> chosen = screen;
    // The windows of the existing items can be asked for their screen only here, before
    // removeAllItems takes the items away.
    if (!chosen)
        chosen = windowScreen(mainItem);
    if (!chosen)
        chosen = windowScreen(separatorItem);
    if (!chosen)
        chosen = resolvePositionScreen(std::nullopt);
    const double width = chosen ? widthOf(*chosen) : 0;

    // 3 and 4. The old positions, and which of them carry over.
    const double calibrated = calibratedScreenWidth();
    const std::vector<std::string> oldNames = autosaveNames(oldVersion);
    const std::optional<double> oldMain = storedPosition(oldNames[0]);
    const std::optional<double> oldSeparator = storedPosition(oldNames[1]);
    const std::optional<double> oldAlwaysHidden = storedPosition(oldNames[2]);
    std::optional<std::pair<double, double>> carried;
    // Launch-safe mode carries a pair only when its main icon lies beyond the anchor limit. On a
    // 1440-wide screen without a notch the limit is 108: 300/400 becomes 108/208, while 90/200
    // gives no value and is replaced further down by the launch anchors 108/268.
    if (launchSafe) {
        if (chosen)
            carried = reanchoredPositions(oldMain, oldSeparator, width, isNotched(*chosen));
    } else if (oldMain && oldSeparator && std::isfinite(*oldMain) && std::isfinite(*oldSeparator) &&
               *oldMain < *oldSeparator) {
        carried = std::pair{*oldMain, *oldSeparator};
    }

    // 5 to 7. Store the new version, take the old items out, forget the old names.
    (void)platform::UserDefaults::standard().set(kAutosaveVersionKey,
                                                 platform::PropertyList(newVersion));
    if (recycled)
        kControllerLog.error("Recycled autosave namespace %ld → %ld for status item recovery",
                             static_cast<long>(oldVersion), static_cast<long>(newVersion));
    else
        kControllerLog.error("Bumping autosave version %ld → %ld for status item recovery",
                             static_cast<long>(oldVersion), static_cast<long>(newVersion));
    // The answer has to be kept: the always-hidden separator is removed along with the others, and
    // this flag alone decides whether it is seeded and created again.
    const bool hadAlwaysHidden = removeAllItems();
    if (!recycled) {
        for (const std::string& name : oldNames)
            removePreferredPosition(name);
    }

    // 8 to 10. Seed the new names.
    bool restoreBackupAfterCreation = false;
    if (!carried) {
        // On success this has also saved a backup for the width, which the restore after creation
        // reads back. On failure nothing was written, so the ordinal seeds 0 and 1 fill in.
        if (launchSafe && applyLaunchSafeRecoveryPositions(chosen)) {
            kControllerLog.info(
                "Recreated status items with autosave version %ld using launch-safe recovery "
                "positions",
                static_cast<long>(newVersion));
            restoreBackupAfterCreation = true;
        } else {
            seedOrdinalPositionsIfMissing();
        }
    } else {
        writeCurrentPair(carried->first, carried->second);
        if (launchSafe) {
            saveCurrentWidthBackup(carried->first, carried->second, chosen, width);
            kControllerLog.info(
                "Recreated status items with autosave version %ld using reanchored persisted "
                "positions",
                static_cast<long>(newVersion));
            restoreBackupAfterCreation = true;
        } else {
            kControllerLog.info(
                "Recreated status items with autosave version %ld preserving the explicit "
                "persisted divider (FM-2 wake/Space path)",
                static_cast<long>(newVersion));
        }
    }
    if (hadAlwaysHidden) {
        // Under its new name it keeps the slot it held, where that still orders left of the
        // separator: a seed would move the boundary over the icons beside it.
        if (oldAlwaysHidden)
            setPreferredPosition(*oldAlwaysHidden, alwaysHiddenSeparatorAutosaveName());
        // Must follow the writing of the new pair: the seed keeps the position just set only if it
        // is at least 200 and, where the separator is stored in pixels, greater than the
        // separator's. Otherwise the far-left seed overwrites it.
        seedAlwaysHiddenSeparatorPosition(chosen);
    }
    if (!launchSafe)
        (void)restoreExplicitDividerIfLaundered(oldMain, oldSeparator, chosen, calibrated);

    // 11 to 14. The new items.
    createMainAndSeparator("main(recreated)", "separator(recreated)");
    // Writes the backed-up pair once more, so the store ends up with it even if creating the items
    // changed the stored positions.
    if (restoreBackupAfterCreation)
        (void)restoreCurrentWidthBackup(chosen);
    styleMainAndSeparator();
    if (hadAlwaysHidden)
        ensureAlwaysHiddenSeparator(true, chosen);
    kControllerLog.info("Recreated status items with autosave version %ld",
                        static_cast<long>(newVersion));
    return {mainItem, separatorItem};
}

}  // namespace tovelin
