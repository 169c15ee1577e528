// Launch-safe anchors near Control Center and the per-width backups of the main icon and
// separator positions: what a safe pair is, restoring, widening and re-anchoring a backup,
// capturing the current width's backup, and the same-display divider guard.
#include <algorithm>
#include <cmath>

#include "menubar/statusitems/StatusBarPositionSupport.h"

namespace tovelin {

namespace {

using namespace position_store;
using Screen = StatusBarController::Screen;

// Judges one value by itself, and a missing value counts as out of range. The order of a pair is
// left to isPixelPair and isSafePair.
bool isInPixelRange(std::optional<double> value) {
    return value && isPixelPosition(*value);
}

// Without a screen the answer is false, so the anchor limit is then worked out from the width.
bool notchedScreen(const std::optional<Screen>& screen) {
    return screen && isNotched(*screen);
}

/// The separator a launch-safe pair would give: A + G, kept within the room of the width.
double launchSeparator(double anchor, double width) {
    // At width 1440 this is 108 + 160 = 268. The cap matters on narrow widths: at 200 the sum 60 +
    // 160 = 220 is cut to 176.
    return std::min(anchor + StatusBarController::launchGap(width), width - 24);
}

}  // namespace

// The greatest distance from the bar's right end at which the main icon still counts as safe, and
// also the spot it is moved to when it lies further out. Without a notch it is 7.5 % of the width
// kept between 60 and 160: 1440 gives 108, 2560 gives 192 and so 160.
double StatusBarController::anchorLimit(bool notched, double width) {
    if (notched)
        return 180;
    double anchor = 0.075 * width;
    if (anchor < 60)
        anchor = 60;
    if (anchor >= 160)
        anchor = 160;
    return anchor;
}

// The distance a launch-safe separator keeps from the main icon. It jumps at 1800: a width of 1799
// gives about 162, while 1800 gives 180, raised to 220. At 2560 it is 256, and from 2600 on it
// stays at 260.
double StatusBarController::launchGap(double width) {
    double gap = 0;
    if (width >= 1800) {
        gap = 0.1 * width;
        if (gap < 220)
            gap = 220;
        if (gap >= 260)
            gap = 260;
    } else {
        gap = 0.09 * width;
        if (gap < 160)
            gap = 160;
        if (gap >= 220)
            gap = 220;
    }
    return gap;
}

// The order of the tests matters, as isPixelPair has to vouch for both values before they are
// dereferenced. The limit itself is allowed, so a main icon placed exactly on the anchor passes.
// The separator is held only to the pair's order and fit, not to launchGap.
bool StatusBarController::isSafePair(std::optional<double> main, std::optional<double> separator,
                                     double width, bool notched) {
    return width > 0 && isPixelPair(main, separator) && fitsWidth(*main, *separator, width) &&
           *main <= anchorLimit(notched, width);
}

std::optional<std::pair<double, double>> StatusBarController::launchSafePositions(bool notched,
                                                                                  double width) {
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(width > 0))
        return std::nullopt;
    const double anchor = anchorLimit(notched, width);
    const double separator = launchSeparator(anchor, width);
    // Fails on very narrow bars, where the cap pulls the separator back to the anchor or past it:
    // width 80 gives anchor 60 and separator 56.
    if (!(anchor < separator))
        return std::nullopt;
    return std::pair{anchor, separator};
}

// Moves the main icon to the anchor and keeps the pair's own spacing where the bar has room for
// it. No value means there was nothing to move, which includes a main icon already at or inside
// the limit, so callers must not take it for an error.
std::optional<std::pair<double, double>> StatusBarController::reanchoredPositions(
    std::optional<double> main, std::optional<double> separator, double width, bool notched) {
    if (!(width > 0) || !isPixelPair(main, separator))
        return std::nullopt;
    const double anchor = anchorLimit(notched, width);
    if (!(*main > anchor))
        return std::nullopt;
    // At width 1440 the room is 1416 - 108 = 1308. A pair 600/900 keeps its spacing of 300 and
    // becomes 108/408; 300/310 is spread to the minimum of 24 and becomes 108/132.
    const double room = std::max(width - 24, anchor + 24) - anchor;
    const double offset = std::max(24.0, std::min(*separator - *main, room));
    return std::pair{anchor, anchor + offset};
}

// Replaces the stored pair, the backup for this width and the calibrated width together. When it
// returns false, none of the three has been touched, so callers can go on to another fallback.
bool StatusBarController::applyLaunchSafeRecoveryPositions(const std::optional<Screen>& screen) {
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return false;
    const double width = widthOf(*resolved);
    auto pair = launchSafePositions(isNotched(*resolved), width);
    if (!pair)
        return false;
    writeCurrentPair(pair->first, pair->second);
    saveCurrentWidthBackup(pair->first, pair->second, resolved, width);
    // Without this stamp the next validateDisplayWidthAtStartup could take the width for a changed
    // one and start restoring or resetting positions.
    setCalibratedScreenWidth(width);
    kStoreLog.info(
        "Applied launch-safe recovery positions for width %{public}f (main=%{public}f, "
        "separator=%{public}f)",
        width, pair->first, pair->second);
    return true;
}

// Keeps the rule that a backup mirrors a safe pair or does not exist: input that fails the checks
// deletes the previous backup instead of leaving it to be restored later.
void StatusBarController::saveCurrentWidthBackup(std::optional<double> main,
                                                 std::optional<double> separator,
                                                 const std::optional<Screen>& screen,
                                                 double width) {
    auto resolved = resolvePositionScreen(screen);
    // Missing values and ordinal seeds end here quietly. This check also makes the dereferences in
    // the error log below valid.
    if (!isInPixelRange(main) || !isInPixelRange(separator)) {
        removePositionBackups(resolved, width);
        return;
    }
    if (isSafePair(main, separator, width, notchedScreen(resolved))) {
        writePositionBackup(resolved, width, *main, *separator);
        return;
    }
    removePositionBackups(resolved, width);
    kStoreLog.error(
        "Display validation: refusing to save unsafe current-width backup for width %{public}f "
        "(main=%{public}f, separator=%{public}f)",
        width, *main, *separator);
}

// A complete backup is restored as it is, widened, re-anchored or deleted. On true the current
// pair has been written, but the calibrated width has not: callers stamp it themselves.
bool StatusBarController::restoreBackupForWidth(const std::optional<Screen>& screen, double width) {
    auto resolved = resolvePositionScreen(screen);
    const std::optional<double> main = readPositionBackup(resolved, "main", width);
    const std::optional<double> separator = readPositionBackup(resolved, "separator", width);
    // With one half missing or out of range there is no pair to judge, so this returns without
    // deleting anything.
    if (!isInPixelRange(main) || !isInPixelRange(separator))
        return false;
    const bool notched = notchedScreen(resolved);
    const double anchor = anchorLimit(notched, width);
    const double gap = launchGap(width);
    const double M = *main;
    const double S = *separator;

    if (isSafePair(M, S, width, notched)) {
        const double widened = launchSeparator(anchor, width);
        // Only a backup whose main icon sits on the anchor, give or take half a point, is widened.
        // At width 1440 a backup 108/200 becomes 108/268, while 90/200 is restored unchanged.
        if (std::abs(M - anchor) < 0.5 && S - M < gap - 0.5 && widened > anchor) {
            writeCurrentPair(anchor, widened);
            writePositionBackup(resolved, width, anchor, widened);
            kStoreLog.error(
                "Display validation: widened legacy narrow recovery backup for width %{public}f "
                "(separator=%{public}f -> %{public}f)",
                width, S, widened);
            return true;
        }
        writeCurrentPair(M, S);
        kStoreLog.info("Display validation: restored backup positions for width %f", width);
        return true;
    }

    // The pair is in order but its main icon lies too far out. At width 1440 a backup 400/700
    // keeps its spacing and becomes 108/408; 400/450 is narrower than the launch gap of 160, so it
    // becomes 108/268.
    if (width > 0 && M < S && M > anchor) {
        const double room = std::max(width - 24, anchor + 24) - anchor;
        const double offset = std::max(24.0, std::min(S - M, room));
        double newSeparator = anchor + offset;
        const double widened = launchSeparator(anchor, width);
        if (offset < gap - 0.5 && widened > anchor)
            newSeparator = widened;
        writeCurrentPair(anchor, newSeparator);
        // Replaces the unsafe backup with the corrected pair, so that the next restore for this
        // width can take the safe branch above.
        saveCurrentWidthBackup(anchor, newSeparator, screen, width);
        kStoreLog.error(
            "Display validation: reanchored unsafe backup for width %{public}f (main=%{public}f "
            "-> %{public}f, separator=%{public}f -> %{public}f)",
            width, M, anchor, S, newSeparator);
        return true;
    }

    // What is left cannot be repaired by moving it to the anchor: the pair is out of order, its
    // main icon is already within the limit but the pair still fails, or the width is not
    // positive.
    removePositionBackups(resolved, width);
    kStoreLog.error(
        "Display validation: discarding unsafe backup for width %{public}f (main=%{public}f, "
        "separator=%{public}f)",
        width, M, S);
    return false;
}

// The width is stamped only after a successful restore; otherwise the old calibration stays for
// later checks to compare with.
bool StatusBarController::restoreCurrentWidthBackup(const std::optional<Screen>& screen) {
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return false;
    const double width = widthOf(*resolved);
    const bool restored = restoreBackupForWidth(resolved, width);
    if (restored)
        setCalibratedScreenWidth(width);
    return restored;
}

// Only reads. A backup that restoreBackupForWidth would repair by re-anchoring still counts as not
// safe here.
bool StatusBarController::hasSafeCurrentWidthBackup(const std::optional<Screen>& screen) {
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return false;
    const double width = widthOf(*resolved);
    return isSafePair(readPositionBackup(resolved, "main", width),
                      readPositionBackup(resolved, "separator", width), width,
                      isNotched(*resolved));
}

// The screen serves here to tell whether there is a notch and which backup is meant, while the
// distances come from width, so the caller has to pass the width of that same screen.
bool StatusBarController::reanchorPersistedPositionsTowardControlCenter(
    const std::optional<Screen>& screen, double width) {
    auto pair = reanchoredPositions(storedPosition(mainAutosaveName()),
                                    storedPosition(separatorAutosaveName()), width,
                                    notchedScreen(resolvePositionScreen(screen)));
    if (!pair)
        return false;
    writeCurrentPair(pair->first, pair->second);
    saveCurrentWidthBackup(pair->first, pair->second, screen, width);
    kStoreLog.error(
        "Display validation: reanchored current persisted positions toward Control Center "
        "(main=%{public}f, separator=%{public}f, width=%{public}f)",
        pair->first, pair->second, width);
    return true;
}

// True does not promise that a backup was written: ordinal seeds need none, and an older safe
// backup for this width is enough when the present positions offer no safe pair.
bool StatusBarController::captureCurrentWidthBackup(const std::optional<Screen>& screen,
                                                    std::optional<double> overrideMain,
                                                    std::optional<double> overrideSeparator) {
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return false;
    const double width = widthOf(*resolved);
    const bool notched = isNotched(*resolved);
    // The two domains are read apart because a safe pair may exist in just one of them, and a
    // merged reading would hide which one.
    const auto [mainApplication, mainHost] = preferredPositionValues(mainAutosaveName());
    const auto [separatorApplication, separatorHost] =
        preferredPositionValues(separatorAutosaveName());
    const std::optional<double> appMain = positionValue(mainApplication);
    const std::optional<double> hostMain = positionValue(mainHost);
    const std::optional<double> appSeparator = positionValue(separatorApplication);
    const std::optional<double> hostSeparator = positionValue(separatorHost);

    // 1. Ordinal seeds in the application domain are the items' own slots (the stored positions
    //    follow them): next to Control Center at every width, they need no backup, and neither
    //    a backup nor the launch-safe anchors replace them.
    if (isOrdinalPosition(appMain) && isOrdinalPosition(appSeparator))
        return true;

    // 2. The candidate pair, and whether it must be written into both domains. The stored pair
    //    comes first: it is the one the status bar orders the items by, where measured edges
    //    are only distances at this moment.
    const bool applicationSafe = isSafePair(appMain, appSeparator, width, notched);
    const bool hostSafe = isSafePair(hostMain, hostSeparator, width, notched);
    // A single override is enough to count as given, but only two that form a safe pair can be
    // used as a pair.
    const bool overridesGiven = overrideMain || overrideSeparator;
    const bool overridesSafe = overrideMain && overrideSeparator &&
                               isSafePair(overrideMain, overrideSeparator, width, notched);
    const std::optional<double> perItemMain = appMain ? appMain : hostMain;
    const std::optional<double> perItemSeparator = appSeparator ? appSeparator : hostSeparator;
    std::optional<double> candidateMain;
    std::optional<double> candidateSeparator;
    bool promote = false;
    const auto choose = [&](std::optional<double> m, std::optional<double> s, bool p) {
        candidateMain = m;
        candidateSeparator = s;
        promote = p;
    };
    if (overridesGiven && !overridesSafe && (applicationSafe || hostSafe))
        kCaptureLog.error(
            "Display validation: ignoring invalid override positions during current-width backup "
            "capture (main=%{public}f, separator=%{public}f)",
            overrideMain.value_or(-1), overrideSeparator.value_or(-1));
    // The order is the application pair, the overrides, the host pair and last a mix filled item
    // by item. Overrides chosen while the host pair is safe are promoted too, so the measured
    // values are then written as the current pair. The mix is never promoted, and it still has to
    // pass the safety test below.
    if (applicationSafe)
        choose(appMain, appSeparator, false);
    else if (overridesSafe)
        choose(overrideMain, overrideSeparator, hostSafe);
    else if (hostSafe)
        choose(hostMain, hostSeparator, true);
    else
        choose(overrideMain ? overrideMain : perItemMain,
               overrideSeparator ? overrideSeparator : perItemSeparator, false);

    // 3. A safe candidate becomes the backup (and the current pair when promoted).
    if (width > 0 && isSafePair(candidateMain, candidateSeparator, width, notched)) {
        if (promote) {
            writeCurrentPair(*candidateMain, *candidateSeparator);
            kCaptureLog.info(
                "Display validation: promoted safe ByHost preferred positions into app defaults");
        }
        saveCurrentWidthBackup(candidateMain, candidateSeparator, screen, width);
        return true;
    }
    // An unsafe candidate is not handed to saveCurrentWidthBackup, which would delete the existing
    // backup. That backup stays, and its own safety decides the result.
    return hasSafeCurrentWidthBackup(screen);
}

// Takes the pair as it stood before a recovery and writes it back if the recovery pulled the main
// icon toward the right end on the same display. Each test below can call this off, and nothing is
// written until all have passed.
bool StatusBarController::restoreExplicitDividerIfLaundered(std::optional<double> main,
                                                            std::optional<double> separator,
                                                            const std::optional<Screen>& screen,
                                                            double referenceWidth) {
    auto resolved = resolvePositionScreen(screen);
    if (!isPixelPair(main, separator) || !resolved)
        return false;
    const double width = widthOf(*resolved);
    if (!(width > 0) || !(*separator < width))
        return false;
    // A main icon within the limit could just as well have been placed by the anchors, so only one
    // further out is treated as a chosen position.
    if (*main <= anchorLimit(isNotched(*resolved), width))
        return false;
    // A width within 10 % of the reference counts as the same display: for 1440 that is 1296 to
    // 1584. A reference of zero or less means nothing was calibrated, and the test is passed.
    if (!(referenceWidth <= 0 || std::abs(width - referenceWidth) <= 0.1 * referenceWidth))
        return false;
    auto current = storedPosition(mainAutosaveName());
    // Only a shift of more than 8 toward the right end counts. With an old main position of 400, a
    // stored 391 is put back and 392 is left alone, as is a position further left than before.
    if (!current || !(*current < *main - 8))
        return false;
    writeCurrentPair(*main, *separator);
    kRecoveryLog.info(
        "FM-2 chokepoint: restored explicit divider (main %{public}f -> %{public}f) laundered "
        "during same-display recovery (width=%{public}f)",
        *current, *main, width);
    return true;
}

}  // namespace tovelin
