// The start-up position recovery: what runs before the items exist (overrides cleared, the
// one-time repair of known corrupt positions, the display-width validation, seeding and the
// forced anchors of a fresh install), the two recovery operations of the status-item recovery,
// and the always-hidden separator's seed.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "menubar/statusitems/StatusBarPositionSupport.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/UserDefaults.h"

namespace tovelin {

namespace {

using namespace position_store;
using platform::PropertyList;
using platform::UserDefaults;
using Screen = StatusBarController::Screen;

constexpr std::string_view kUnversionedAlwaysHiddenName = "Tovelin_AlwaysHiddenSeparator";

bool isCorrupt(std::optional<double> value) {
    return value && (!std::isfinite(*value) || *value < 0);
}

/// Below the always-hidden separator's lowest seed, 200.
bool isCorruptAlwaysHidden(std::optional<double> value) {
    return value && std::isfinite(*value) && *value > 0 && *value < 200;
}

bool hasFiniteStoredValue(std::string_view autosaveName) {
    auto [application, host] = StatusBarController::preferredPositionValues(autosaveName);
    for (const auto& value : {application, host}) {
        auto parsed = StatusBarController::positionValue(value);
        if (parsed && std::isfinite(*parsed))
            return true;
    }
    return false;
}

void seedAlwaysHiddenIf(bool seed, const std::optional<Screen>& screen) {
    if (seed)
        StatusBarController::seedAlwaysHiddenSeparatorPosition(screen);
}

}  // namespace

void StatusBarController::applyPositionRecoveryMigrationIfNeeded() {
    auto defaults = UserDefaults::standard();
    if (preferenceBool(defaults.object(kPositionRecoveryMigrationKey)) == true)
        return;
    const bool corrupt =
        hasCorruptPosition(mainAutosaveName()) || hasCorruptPosition(separatorAutosaveName()) ||
        hasCorruptAlwaysHiddenSeparatorPosition(alwaysHiddenSeparatorAutosaveName()) ||
        hasCorruptAlwaysHiddenSeparatorPosition(kUnversionedAlwaysHiddenName);
    if (corrupt) {
        kStoreLog.info("Applying status item position recovery for known corrupted state");
        if (!applyLaunchSafeRecoveryPositions(std::nullopt))
            resetAllPositions();
    } else {
        kStoreLog.info("Skipping status item position reset (no known corruption)");
    }
    clearVisibilityOverrides();
    for (std::string_view key :
         {kPositionRecoveryMigrationKey, std::string_view("Tovelin_PositionMigration_v4"),
          std::string_view("Tovelin_PositionMigration_v5"),
          std::string_view("Tovelin_PositionMigration_v6"),
          std::string_view("Tovelin_PositionMigration_v7")})
        (void)defaults.set(key, PropertyList(true));
}

bool StatusBarController::hasCorruptPosition(std::string_view autosaveName) {
    auto [application, host] = preferredPositionValues(autosaveName);
    return isCorrupt(positionValue(application)) || isCorrupt(positionValue(host));
}

bool StatusBarController::hasCorruptAlwaysHiddenSeparatorPosition(std::string_view autosaveName) {
    auto [application, host] = preferredPositionValues(autosaveName);
    return isCorruptAlwaysHidden(positionValue(application)) ||
           isCorruptAlwaysHidden(positionValue(host));
}

bool StatusBarController::validateDisplayWidthAtStartup(const std::optional<Screen>& screen) {
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return false;
    const double calibrated = calibratedScreenWidth();
    const double width = widthOf(*resolved);
    const auto screenCount = static_cast<long>(Screen::screens().size());
    auto defaults = UserDefaults::standard();
    const std::optional<double> appMain =
        positionValue(defaults.object(preferredPositionKey(mainAutosaveName())));
    const std::optional<double> appSeparator =
        positionValue(defaults.object(preferredPositionKey(separatorAutosaveName())));
    const bool pixelPositions =
        (appMain && isPixelPosition(*appMain)) || (appSeparator && isPixelPosition(*appSeparator));
    const auto storedMain = [] { return storedPosition(mainAutosaveName()); };
    const auto storedSeparator = [] { return storedPosition(separatorAutosaveName()); };

    // Ordinal seeds are not replaced by this width's backup: they are where the items stood when
    // the program last ran (its stored positions follow the items' slots), and they place the
    // items next to Control Center at any width. Only a width that changed restores a backup.
    // First run: nothing calibrated yet.
    if (calibrated == 0) {
        setCalibratedScreenWidth(width);
        saveCurrentWidthBackup(storedMain(), storedSeparator(), resolved, width);
        kStoreLog.info("Display validation: first run, stamping screen width %f", width);
        return false;
    }
    // The width changed by more than 10 %.
    if (calibrated > 0 && std::abs(width - calibrated) / calibrated > 0.1) {
        saveCurrentWidthBackup(storedMain(), storedSeparator(), std::nullopt, calibrated);
        // A pair further from Control Center than any backup may hold (a person's drags, or icons
        // launched right of the main icon, put it there) is newer than every backup: restoring
        // one would stand the separator elsewhere among the other icons, which kept their own
        // positions. While the bar still holds the pair, it stays.
        const std::optional<double> keptMain = storedMain();
        const std::optional<double> keptSeparator = storedSeparator();
        if (isPixelPair(keptMain, keptSeparator) && fitsWidth(*keptMain, *keptSeparator, width) &&
            !isSafePair(keptMain, keptSeparator, width, isNotched(*resolved))) {
            kStoreLog.info(
                "Display validation: width changed (%f → %f) with pixel positions no backup holds "
                "— preserving layout",
                calibrated, width);
            setCalibratedScreenWidth(width);
            return false;
        }
        if (restoreBackupForWidth(resolved, width)) {
            setCalibratedScreenWidth(width);
            return false;
        }
        if (!pixelPositions) {
            kStoreLog.info(
                "Display validation: width changed (%f → %f) with ordinal positions — preserving "
                "layout",
                calibrated, width);
            setCalibratedScreenWidth(width);
            return false;
        }
        // Stored positions are distances from the bar's right end, as every other application's
        // are: a pair that still fits the bar keeps each icon between the same neighbours, so
        // only a pair the bar can no longer hold is reset.
        const std::optional<double> main = storedMain();
        const std::optional<double> separator = storedSeparator();
        if (screenCount <= 1 && isPixelPair(main, separator) &&
            fitsWidth(*main, *separator, width)) {
            kStoreLog.info(
                "Display validation: width changed (%f → %f) with pixel positions that fit the "
                "screen — preserving layout",
                calibrated, width);
            setCalibratedScreenWidth(width);
            return false;
        }
        if (screenCount <= 1) {
            kStoreLog.info(
                "Display validation: screen width changed (%f → %f) with pixel positions on "
                "single display — resetting",
                calibrated, width);
            return true;
        }
        kStoreLog.info(
            "Display validation: width changed (%f → %f) on multi-display setup (%ld screens) — "
            "preserving layout",
            calibrated, width, screenCount);
        setCalibratedScreenWidth(width);
        return false;
    }
    saveCurrentWidthBackup(storedMain(), storedSeparator(), resolved, width);
    return false;
}

void StatusBarController::resetAllPositions() {
    removePreferredPosition(mainAutosaveName());
    removePreferredPosition(separatorAutosaveName());
    removePreferredPosition(alwaysHiddenSeparatorAutosaveName());
    kRecoveryLog.info("Reset all status item positions — will reseed on next creation");
}

void StatusBarController::seedOrdinalPositionsIfMissing() {
    const bool mainMissing = !hasFiniteStoredValue(mainAutosaveName());
    const bool separatorMissing = !hasFiniteStoredValue(separatorAutosaveName());
    if (!mainMissing && !separatorMissing)
        kRecoveryLog.debug("Preserving existing main/separator positions");
    if (mainMissing) {
        kRecoveryLog.info("Seeding main position (main=0)");
        setPreferredPosition(0, mainAutosaveName());
    }
    if (separatorMissing) {
        kRecoveryLog.info("Seeding separator position (separator=1)");
        setPreferredPosition(1, separatorAutosaveName());
    }
}

bool StatusBarController::shouldForceAnchorOnLaunch() {
    auto context = platform::ProcessContext::current();
    if (auto forced = context->environmentValue(kForceAnchorEnvironmentKey))
        return *forced == "1";
    if (context->isRunningUnderTestHost || context->environmentValue("XCTestConfigurationFilePath"))
        return false;
    // The install's first launch forced them already, while it loaded its settings; every later
    // launch keeps what was stored since (the onboarding flag alone would force them on every
    // launch until an onboarding window completes it).
    if (UserDefaults::standard().boolean(kFirstLaunchDefaultsKey).value_or(false))
        return false;
    const std::string support = context->applicationSupportDirectory();
    if (support.empty())
        return true;
    auto text = platform::FileSystem::current()->readFile(support + "/Tovelin/settings.json");
    if (!text)
        return true;
    const nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object())
        return true;
    auto onboarding = settings.find("hasCompletedOnboarding");
    if (settings.empty() || onboarding == settings.end()) {
        kRecoveryLog.info(
            "Legacy settings detected (missing hasCompletedOnboarding) — skipping forced anchor "
            "seed");
        return false;
    }
    if (onboarding->is_boolean())
        return !onboarding->get<bool>();
    return true;
}

void StatusBarController::forceAnchorSeeds() {
    kRecoveryLog.info(
        "Onboarding startup: forcing main/separator anchor seeds near Control Center");
    writeCurrentPair(0, 1);
}

void StatusBarController::applyStartupPositionRecovery(bool seedAlwaysHidden,
                                                       const std::optional<Screen>& screen,
                                                       bool preserveExplicitPositions) {
    if (preserveExplicitPositions) {
        kRecoveryLog.info(
            "Wake/Space validation recovery: preserving explicit persisted positions (no reanchor "
            "toward Control Center)");
        seedAlwaysHiddenIf(seedAlwaysHidden, screen);
        return;
    }
    if (restoreCurrentWidthBackup(screen)) {
        seedAlwaysHiddenIf(seedAlwaysHidden, screen);
        kRecoveryLog.info("Recovered startup positions from current-width display backup");
        return;
    }
    if (auto resolved = resolvePositionScreen(screen);
        resolved && reanchorPersistedPositionsTowardControlCenter(screen, widthOf(*resolved))) {
        seedAlwaysHiddenIf(seedAlwaysHidden, screen);
        kRecoveryLog.info(
            "Recovered startup positions by reanchoring persisted positions toward Control Center");
        return;
    }
    if (applyLaunchSafeRecoveryPositions(screen)) {
        kRecoveryLog.info("Applied launch-safe startup recovery positions");
    } else {
        resetAllPositions();
        seedOrdinalPositionsIfMissing();
        kRecoveryLog.info("Applied startup position recovery ordinal seeds");
    }
    seedAlwaysHiddenIf(seedAlwaysHidden, screen);
}

void StatusBarController::resetPersistentStatusItemState(bool seedAlwaysHidden,
                                                         const std::optional<Screen>& screen,
                                                         bool freshAutosaveNamespace) {
    clearVisibilityOverrides();
    purgeAllPersistedPositions();
    removeAllPositionBackups();
    auto defaults = UserDefaults::standard();
    if (freshAutosaveNamespace)
        (void)defaults.set(kAutosaveVersionKey,
                           PropertyList(nextAutosaveVersion(autosaveVersion())));
    (void)defaults.removeObject(kCalibratedScreenWidthKey);
    if (!applyLaunchSafeRecoveryPositions(screen))
        seedOrdinalPositionsIfMissing();
    seedAlwaysHiddenIf(seedAlwaysHidden, screen);
    kRecoveryLog.info(
        "Reset persistent status item state to a startup-safe baseline with fresh autosave "
        "namespace v%ld",
        static_cast<long>(autosaveVersion()));
}

bool StatusBarController::storedLayoutHolds(const std::optional<Screen>& screen) {
    const std::optional<double> main = storedPosition(mainAutosaveName());
    const std::optional<double> separator = storedPosition(separatorAutosaveName());
    if (!main || !separator || !std::isfinite(*main) || !std::isfinite(*separator) || *main < 0 ||
        !(*main < *separator))
        return false;
    // Positions count from the right end of the menu bar, and every application's icon is
    // ordered by its own: on another width (the display that carried the items unplugged, a
    // recovery before any validation judged the new one) the stored pair orders the icons as it
    // did, as long as it still fits on the bar. Taken on this very width, it is where the items
    // stood, fitting or not: a bar crowded by the icons the person keeps in Visible pushes our
    // separator past its left end, and the system then holds it off the bar.
    auto resolved = resolvePositionScreen(screen);
    if (!resolved)
        return true;
    const double width = widthOf(*resolved);
    return std::abs(calibratedScreenWidth() - width) < 0.5 || fitsWidth(*main, *separator, width);
}

bool StatusBarController::restoreStoredOrder() {
    const std::optional<double> main = storedPosition(mainAutosaveName());
    const std::optional<double> separator = storedPosition(separatorAutosaveName());
    if (!main || !separator || !isPixelPosition(*main) || !isPixelPosition(*separator) ||
        *main < *separator || !isPixelPosition(*separator - 1))
        return false;
    setPreferredPosition(*separator - 1, mainAutosaveName());
    kRecoveryLog.error(
        "The main icon was stored left of the separator: it goes back just right of it "
        "(main=%{public}f -> %{public}f, separator=%{public}f)",
        *main, *separator - 1, *separator);
    return true;
}

double StatusBarController::alwaysHiddenSeparatorSeedPosition(const std::optional<Screen>& screen) {
    (void)screen;  // left of every icon on any screen
    return kFarLeftSeed;
}

void StatusBarController::seedAlwaysHiddenSeparatorPosition(const std::optional<Screen>& screen) {
    if (auto held = usableAlwaysHiddenSeparatorPosition()) {
        kRecoveryLog.info("AH separator keeps its position (%{public}f)", *held);
        setPreferredPosition(*held, alwaysHiddenSeparatorAutosaveName());
        return;
    }
    const double seed = alwaysHiddenSeparatorSeedPosition(screen);
    kRecoveryLog.info("Seeding AH separator position (%{public}f)", seed);
    setPreferredPosition(seed, alwaysHiddenSeparatorAutosaveName());
}

std::optional<double> StatusBarController::usableAlwaysHiddenSeparatorPosition() {
    auto stored = positionValue(
        UserDefaults::standard().object(preferredPositionKey(alwaysHiddenSeparatorAutosaveName())));
    if (!stored || !std::isfinite(*stored) || *stored < 200)
        return std::nullopt;
    auto separator = storedPosition(separatorAutosaveName());
    if (separator && isPixelPosition(*separator) && *stored <= *separator)
        return std::nullopt;
    return stored;
}

}  // namespace tovelin
