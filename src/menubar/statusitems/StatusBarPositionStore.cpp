// The position store: autosave names, the stored positions in both domains, the visibility
// overrides, the layout snapshot and the width-backup keys.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "menubar/statusitems/StatusBarPositionSupport.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace tovelin {

namespace {

using namespace position_store;
using platform::Preferences;
using platform::PropertyList;
using platform::Rect;
using platform::UserDefaults;
using Screen = StatusBarController::Screen;

// The trailing "Tovelin_" limits each prefix to keys whose autosave name starts that way, so
// status items named otherwise are left alone. The space after "Visible" keeps the first prefix
// from matching the "VisibleCC" keys, which is why both are listed wherever overrides are read or
// cleared.
constexpr std::string_view kVisibleOverridePrefix = "NSStatusItem Visible Tovelin_";
constexpr std::string_view kVisibleCCOverridePrefix = "NSStatusItem VisibleCC Tovelin_";
constexpr std::string_view kOwnPositionPrefix = "NSStatusItem Preferred Position Tovelin_";

// The whole text has to be a number: "12.5" and "+12" parse, while "12px" and "" give none.
// std::from_chars ignores the locale, so the decimal separator is a point. It also reads "inf" and
// "nan", so a result may be non-finite and callers that need a usable position check for that
// themselves.
std::optional<double> parseDecimal(std::string_view text) {
    // One leading "+" is allowed, as the platform's number parser allows it.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars stops quietly at the first character it cannot use, so the end pointer is
    // compared too; without that, "12px" would count as 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::shared_ptr<Preferences> hostStore() {
    return Preferences::current();
}

std::optional<PropertyList> hostValue(std::string_view key) {
    return hostStore()->copyValue(key, Preferences::kAnyApplication, Preferences::Host::current);
}

// An empty optional stands for removal of the key. The change is not flushed here: callers finish
// with synchronizeHost(), which lets a loop of changes share one flush.
void setHostValue(std::string_view key, std::optional<PropertyList> value) {
    (void)hostStore()->setValue(key, std::move(value), Preferences::kAnyApplication,
                                Preferences::Host::current);
}

void synchronizeHost() {
    hostStore()->synchronize(Preferences::kAnyApplication, Preferences::Host::current);
}

/// The host domain's keys; a list that cannot be read counts as empty.
std::vector<std::string> hostKeys() {
    auto keys = hostStore()->copyKeyList(Preferences::kAnyApplication, Preferences::Host::current);
    return keys ? *keys : std::vector<std::string>{};
}

bool startsWithAny(std::string_view key, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return key.starts_with(prefix); });
}

/// Removes the keys of both domains that begin with one of the prefixes; true when one went.
bool removeKeysWithPrefixes(std::initializer_list<std::string_view> applicationPrefixes,
                            std::initializer_list<std::string_view> hostPrefixes) {
    bool removed = false;
    auto defaults = UserDefaults::standard();
    // The application domain is swept and flushed first, then the host domain with its own prefix
    // list. A key found in either one makes the result true.
    for (const std::string& key : defaults.keys()) {
        if (startsWithAny(key, applicationPrefixes)) {
            (void)defaults.removeObject(key);
            removed = true;
        }
    }
    defaults.synchronize();
    for (const std::string& key : hostKeys()) {
        if (startsWithAny(key, hostPrefixes)) {
            setHostValue(key, std::nullopt);
            removed = true;
        }
    }
    synchronizeHost();
    return removed;
}

// Values that read as a boolean are reduced to "true" or "false", so the same setting looks alike
// however it was stored. Other values keep their own description, and a missing value gives empty
// text.
std::string overrideValueText(const std::optional<PropertyList>& value) {
    if (auto flag = StatusBarController::preferenceBool(value))
        return *flag ? "true" : "false";
    return value ? value->description() : "";
}

/// A width as the backup keys write it: rounded to the nearest integer, in decimal.
std::string widthText(double width) {
    // NaN and infinity have no integer form, so they share the text "0".
    if (!std::isfinite(width))
        return "0";
    // The clamp keeps the value inside the range of long long, where the cast below is defined.
    // 1511.6 becomes "1512", and widths that round alike therefore share one backup key.
    const double rounded = std::clamp(std::round(width), -1e15, 1e15);
    return std::to_string(static_cast<long long>(rounded));
}

/// The width of a key "Tovelin_Position_Backup_<digits>_<suffix>", with its suffix; none for
/// any other key (display-scoped keys included).
std::optional<std::pair<std::int64_t, std::string>> widthOnlyBackupKeyParts(std::string_view key) {
    if (!key.starts_with(StatusBarController::kPositionBackupPrefix))
        return std::nullopt;
    key.remove_prefix(StatusBarController::kPositionBackupPrefix.size());
    // The digits run to the first underscore after the prefix, and the remainder must be exactly
    // one of the two suffixes. "Tovelin_Position_Backup_1512_main" yields 1512 and "main". An
    // underscore at index 0 means that there are no digits.
    const auto underscore = key.find('_');
    if (underscore == std::string_view::npos || underscore == 0)
        return std::nullopt;
    const std::string_view digits = key.substr(0, underscore);
    const std::string_view suffix = key.substr(underscore + 1);
    // Checked before parsing because from_chars would accept a leading minus sign, and a width key
    // holds digits alone.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // This is what turns away display-scoped keys: for "1512_d1-h982-plain_main" after the prefix,
    // the suffix would be "d1-h982-plain_main", which is neither word.
    if (suffix != "main" && suffix != "separator")
        return std::nullopt;
    std::int64_t width = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // A run of digits too long for 64 bits is reported as an error, and the key is then ignored.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return std::pair{width, std::string(suffix)};
}

/// A stored backup pair that may be restored for its width.
bool isValidBackupPair(std::optional<double> main, std::optional<double> separator, double width) {
    // isPixelPair has to reject a missing value, since both positions are dereferenced below
    // without another test.
    if (!isPixelPair(main, separator) || width < 1)
        return false;
    // Both positions must leave at least 24 points of the width free. For a width of 1512 the
    // limit is 1488, so 1488 passes and 1489 fails. The lower bound of 10 on the limit rules out
    // widths under 34.
    const double limit = width - 24;
    return limit >= 10 && *main <= limit && *separator <= limit;
}

}  // namespace

// ---- autosave names and version -------------------------------------------------------------

std::int64_t StatusBarController::autosaveVersion() {
    // A missing version, or one below 1, counts as the default. The autosave names below are built
    // from this value, so changing the stored version moves the main and separator items to other
    // position keys.
    auto stored = UserDefaults::standard().integer(kAutosaveVersionKey);
    if (!stored || *stored < 1)
        return kDefaultAutosaveVersion;
    return *stored;
}

// Steps up by one and wraps to the default once the maximum is reached, so the numbers are reused
// in a cycle. A version below the default is treated as if it were the default, which makes its
// successor the default plus one.
std::int64_t StatusBarController::nextAutosaveVersion(std::int64_t version) {
    if (version < kDefaultAutosaveVersion)
        return kDefaultAutosaveVersion + 1;
    if (version >= kMaximumAutosaveVersion)
        return kDefaultAutosaveVersion;
    return version + 1;
}

std::string StatusBarController::mainAutosaveName() {
    return "Tovelin_Main_v" + std::to_string(autosaveVersion());
}
std::string StatusBarController::separatorAutosaveName() {
    return "Tovelin_Separator_v" + std::to_string(autosaveVersion());
}
std::string StatusBarController::alwaysHiddenSeparatorAutosaveName() {
    return "Tovelin_AlwaysHiddenSeparator_v" + std::to_string(autosaveVersion());
}
// Spacer names carry no version, so a change of autosave version leaves their stored positions in
// use.
std::string StatusBarController::spacerAutosaveName(int slot) {
    return "Tovelin_spacer_" + std::to_string(slot);
}

// Spells out the same three patterns as the single-name methods above, for a version that need not
// be the current one. The two places must stay in step, or purgeAllPersistedPositions would build
// names that are not in use.
std::vector<std::string> StatusBarController::autosaveNames(std::int64_t version) {
    const std::string v = std::to_string(version);
    return {"Tovelin_Main_v" + v, "Tovelin_Separator_v" + v, "Tovelin_AlwaysHiddenSeparator_v" + v};
}

// Derives the name used in the host domain: the part after the first underscore gets a lower-case
// first character, and "_v6" is appended. "Tovelin_Main_v7" becomes "Tovelin_main_v7_v6". Reading,
// writing and removing host positions go through this one mapping, so a change here detaches the
// values already stored.
std::string StatusBarController::hostPreferenceName(std::string_view autosaveName) {
    auto underscore = autosaveName.find('_');
    if (underscore == std::string_view::npos)
        return std::string(autosaveName) + "_v6";
    std::string rest(autosaveName.substr(underscore + 1));
    // An empty remainder has no first character to take; "Tovelin_" then becomes "Tovelin__v6".
    if (!rest.empty()) {
        // The first character, which may be more than one byte, in lower case.
        auto scalars = platform::unicodeScalars(rest);
        std::u32string first(1, scalars.front());
        std::string lowered = platform::lowercased(platform::fromUnicodeScalars(first));
        rest = lowered + platform::fromUnicodeScalars(std::u32string_view(scalars).substr(1));
    }
    return std::string(autosaveName.substr(0, underscore)) + "_" + rest + "_v6";
}

// ---- stored positions -----------------------------------------------------------------------

std::pair<std::optional<PropertyList>, std::optional<PropertyList>>
StatusBarController::preferredPositionValues(std::string_view autosaveName) {
    // The two domains use different names for one item: the application key takes the autosave
    // name as it is, the host key the derived one.
    auto application = UserDefaults::standard().object(preferredPositionKey(autosaveName));
    auto host = hostValue(preferredPositionKey(hostPreferenceName(autosaveName)));
    return {std::move(application), std::move(host)};
}

// Accepts a number, or text that holds one once the surrounding whitespace is trimmed. Other types
// count as no position. The range is not checked here, so the result may be negative or
// non-finite.
std::optional<double> StatusBarController::positionValue(const std::optional<PropertyList>& value) {
    if (!value)
        return std::nullopt;
    if (value->isNumber())
        return value->numberValue();
    if (const std::string* text = value->ifString())
        return parseDecimal(platform::trimmed(*text, platform::TrimSet::whitespaceAndNewlines));
    return std::nullopt;
}

// The application domain wins, and the host value is consulted when the first is absent or does
// not parse. With "abc" in the application domain and 200 in the host domain, the result is 200.
std::optional<double> StatusBarController::storedPosition(std::string_view autosaveName) {
    auto [application, host] = preferredPositionValues(autosaveName);
    if (auto parsed = positionValue(application))
        return parsed;
    return positionValue(host);
}

// Writes the same position to both domains, so that storedPosition and a reader of the host domain
// see one value. Each domain needs its own flush.
void StatusBarController::setPreferredPosition(double position, std::string_view autosaveName) {
    auto defaults = UserDefaults::standard();
    (void)defaults.set(preferredPositionKey(autosaveName), PropertyList(position));
    defaults.synchronize();
    setHostValue(preferredPositionKey(hostPreferenceName(autosaveName)), PropertyList(position));
    synchronizeHost();
}

// Both copies have to go: if the host value stayed behind, storedPosition would fall back to it
// and the removed position would return.
void StatusBarController::removePreferredPosition(std::string_view autosaveName) {
    auto defaults = UserDefaults::standard();
    (void)defaults.removeObject(preferredPositionKey(autosaveName));
    defaults.synchronize();
    setHostValue(preferredPositionKey(hostPreferenceName(autosaveName)), std::nullopt);
    synchronizeHost();
}

// None covers both a missing value and one that cannot be read as a boolean, so callers can tell
// either case from a stored false.
std::optional<bool> StatusBarController::preferenceBool(const std::optional<PropertyList>& value) {
    if (!value)
        return std::nullopt;
    return value->asBoolAllowingText();
}

// Narrows the stored position to one that isPixelPosition accepts. A rejected application value is
// not replaced by the host value, because storedPosition has already made its choice.
std::optional<double> StatusBarController::persistedMainPixelPosition() {
    auto position = storedPosition(mainAutosaveName());
    if (position && isPixelPosition(*position))
        return position;
    return std::nullopt;
}

// Pairs the gap measured for the main icon with the position stored at that moment and the
// autosave name in use. mainPositionForDriftTest compares both before it believes the gap, so the
// three fields are written together as one record.
void StatusBarController::recordMainIconPlacement(double rightGap) {
    auto stored = persistedMainPixelPosition();
    auto defaults = UserDefaults::standard();
    // An unusable measurement also deletes the earlier record, so an old gap cannot pass for the
    // current one. Zero is a valid gap.
    if (!stored || !std::isfinite(rightGap) || rightGap < 0) {
        (void)defaults.removeObject(kMainIconPlacementKey);
        return;
    }
    PropertyList::Dictionary record{{"name", PropertyList(mainAutosaveName())},
                                    {"stored", PropertyList(*stored)},
                                    {"rightGap", PropertyList(rightGap)}};
    (void)defaults.set(kMainIconPlacementKey, PropertyList(std::move(record)));
}

// Returns the recorded gap while the record still describes the position stored now, and otherwise
// the stored position itself. With 200 stored, a record of 200.3 and a gap of 180 gives 180; a
// record of 200.5 differs by the full half point and gives 200.
std::optional<double> StatusBarController::mainPositionForDriftTest() {
    auto stored = persistedMainPixelPosition();
    // Without a usable stored position there is nothing to match the record against, so the gap is
    // not used on its own.
    if (!stored)
        return stored;
    auto value = UserDefaults::standard().object(kMainIconPlacementKey);
    const PropertyList::Dictionary* record = value ? value->ifDictionary() : nullptr;
    if (!record)
        return stored;
    auto field = [&](const char* key) -> const PropertyList* {
        auto it = record->find(key);
        return it == record->end() ? nullptr : &it->second;
    };
    const PropertyList* name = field("name");
    const PropertyList* recordedStored = field("stored");
    const PropertyList* rightGap = field("rightGap");
    const std::string* recordedName = name ? name->ifString() : nullptr;
    auto storedThen = recordedStored ? positionValue(*recordedStored) : std::nullopt;
    auto gap = rightGap ? positionValue(*rightGap) : std::nullopt;
    // Written under another name, or before the stored position changed (a drop, a reset, a
    // repair): it tells nothing about where the position stored now puts the icon.
    if (!recordedName || *recordedName != mainAutosaveName() || !storedThen ||
        std::abs(*storedThen - *stored) >= 0.5 || !gap || !std::isfinite(*gap) || *gap < 0)
        return stored;
    return gap;
}

// Zero stands for "not calibrated" and is also the answer for a value that does not parse.
double StatusBarController::calibratedScreenWidth() {
    return positionValue(UserDefaults::standard().object(kCalibratedScreenWidthKey)).value_or(0);
}

void StatusBarController::setCalibratedScreenWidth(double width) {
    (void)UserDefaults::standard().set(kCalibratedScreenWidthKey, PropertyList(width));
}

// Works in two passes: by name through the whole version range in both domains, then by prefix for
// what remains, whatever version or slot the key names. The width backups do not begin with these
// prefixes and survive; removeAllPositionBackups clears those.
void StatusBarController::purgeAllPersistedPositions() {
    for (std::int64_t version = kDefaultAutosaveVersion; version <= kMaximumAutosaveVersion;
         ++version) {
        for (const std::string& name : autosaveNames(version))
            removePreferredPosition(name);
    }
    // Visibility overrides are swept together with the positions, so a purge also forgets a stored
    // hidden state.
    const auto prefixes = {kOwnPositionPrefix, kVisibleOverridePrefix, kVisibleCCOverridePrefix};
    (void)removeKeysWithPrefixes(prefixes, prefixes);
    (void)UserDefaults::standard().removeObject(kMainIconPlacementKey);
}

// ---- system state and geometry predicates ---------------------------------------------------

std::optional<bool> StatusBarController::spansDisplaysPreference() {
    auto store = hostStore();
    // The setting for the current host outranks the one for any host. The test below asks whether
    // a flag was found, not whether it is true, so a stored false ends the search as well.
    for (Preferences::Host host : {Preferences::Host::current, Preferences::Host::any}) {
        if (auto flag =
                preferenceBool(store->copyValue("spans-displays", "com.apple.spaces", host)))
            return flag;
    }
    return std::nullopt;
}

// Collects the overrides of both domains, labelled "app" or "currentHost". The same key may
// therefore appear twice, once for each domain.
std::vector<StatusItemVisibilityOverrideSnapshot>
StatusBarController::visibilityOverrideSnapshots() {
    std::vector<StatusItemVisibilityOverrideSnapshot> snapshots;
    const auto isOverride = [](std::string_view key) {
        return startsWithAny(key, {kVisibleOverridePrefix, kVisibleCCOverridePrefix});
    };
    auto defaults = UserDefaults::standard();
    for (const std::string& key : defaults.keys()) {
        if (isOverride(key))
            snapshots.push_back({"app", key, overrideValueText(defaults.object(key))});
    }
    for (const std::string& key : hostKeys()) {
        if (isOverride(key))
            snapshots.push_back({"currentHost", key, overrideValueText(hostValue(key))});
    }
    // Sorting makes the result independent of the order in which the domains list their keys, so
    // two snapshots can be compared directly.
    std::sort(snapshots.begin(), snapshots.end());
    return snapshots;
}

void StatusBarController::clearVisibilityOverrides() {
    const auto prefixes = {kVisibleOverridePrefix, kVisibleCCOverridePrefix};
    // The message is logged when at least one key was removed, so a run that finds nothing stays
    // quiet.
    if (removeKeysWithPrefixes(prefixes, prefixes))
        kStoreLog.info("Cleared persisted NSStatusItem visibility overrides");
}

// Looks in the application domain, and the first key that exists decides: with "Visible" true and
// "VisibleCC" false the result is false. A value that does not read as a boolean equals neither
// true nor false, and so does not count as off.
bool StatusBarController::visibilityOverriddenOff(std::string_view autosaveName) {
    auto defaults = UserDefaults::standard();
    for (std::string_view prefix : {"NSStatusItem Visible ", "NSStatusItem VisibleCC "})
        if (auto value = defaults.object(std::string(prefix) + std::string(autosaveName)))
            return value->asBoolAllowingText() == false;
    return false;
}

// True means the item should be visible but its window lies away from the menu bar. An item that
// is not visible, or has no frame, gives no evidence and yields false.
bool StatusBarController::isItemFrameOffMenuBar(bool isVisible, const std::optional<Rect>& frame,
                                                const std::optional<Rect>& screenFrame) {
    if (!isVisible || !frame)
        return false;
    const Rect& f = *frame;
    // With no screen to compare against, one pattern counts: a real size, a left edge within 1
    // point of zero, and a frame that starts below zero and ends no higher than 1. A frame at (0,
    // -24) with height 24 matches, since its top is at 0.
    if (!screenFrame) {
        const bool finite = std::isfinite(f.minX()) && std::isfinite(f.minY()) &&
                            std::isfinite(f.width()) && std::isfinite(f.height());
        return finite && f.width() > 0 && f.height() > 0 && std::abs(f.minX()) <= 1 &&
               f.minY() < 0 && f.maxY() <= 1;
    }
    const Rect& s = *screenFrame;
    // The y axis points up, so maxY is the top edge, and an item in the menu bar has its top near
    // the screen's. With a screen top of 982, an item top of 900 is 82 away and counts as off. The
    // negated width test also catches NaN, which fails both comparisons.
    return !(f.width() > 0 && f.width() < 1000) || f.maxX() < s.minX() - 8 ||
           f.minX() > s.maxX() + 8 || std::abs(s.maxY() - f.maxY()) > 50;
}

// True when the separator starts strictly to the left of the main icon, judged in the hidden state
// alone. False can also mean another state, an item out of sight or a missing coordinate, so it
// does not prove a wrong order.
bool StatusBarController::hasValidSeparatorOrder(const StatusItemPositionReadback& readback) {
    return readback.hidingState == HidingState::hidden && readback.mainOnMenuBar &&
           readback.separatorVisible && readback.separatorOriginX && readback.mainLeftEdgeX &&
           *readback.separatorOriginX < *readback.mainLeftEdgeX;
}

std::optional<Screen> StatusBarController::resolvePositionScreen(
    const std::optional<Screen>& screen) {
    if (screen)
        return screen;
    // The screen whose menu bar shows the status items: the main screen (the key window's, else
    // the one with the active menu bar). Never the pointer's: at start-up the pointer may rest on
    // another display, whose width and backups would then rewrite this one's layout.
    if (auto main = Screen::main())
        return main;
    // With no main screen the first one listed is used; none is returned when no screen is
    // connected.
    auto screens = Screen::screens();
    if (!screens.empty())
        return screens.front();
    return std::nullopt;
}

// ---- layout snapshot ------------------------------------------------------------------------

TovelinLayoutSnapshot StatusBarController::captureLayoutSnapshot() {
    // An infinite or NaN value (a damaged file; the start-up recovery resets it) would come back
    // from the profile's JSON as null, which no position field reads.
    const auto finite = [](std::optional<double> value) {
        return value && std::isfinite(*value) ? value : std::nullopt;
    };
    // Positions are saved without their autosave names, so a snapshot can be applied later under a
    // different autosave version.
    TovelinLayoutSnapshot snapshot;
    snapshot.mainPosition = finite(storedPosition(mainAutosaveName()));
    snapshot.separatorPosition = finite(storedPosition(separatorAutosaveName()));
    snapshot.alwaysHiddenSeparatorPosition =
        finite(storedPosition(alwaysHiddenSeparatorAutosaveName()));
    // A slot without a position is left out of the map, and applyLayoutSnapshot takes the gap as
    // an order to remove that slot's position.
    for (int slot = 0; slot < kMaximumSpacers; ++slot) {
        if (auto position = finite(storedPosition(spacerAutosaveName(slot))))
            snapshot.spacerPositions[slot] = *position;
    }
    // Reads the key directly instead of through calibratedScreenWidth(), whose 0 would hide the
    // difference between a missing width and a stored one.
    snapshot.calibratedScreenWidth =
        finite(positionValue(UserDefaults::standard().object(kCalibratedScreenWidthKey)));
    snapshot.displayBackups = readDisplayBackups();
    return snapshot;
}

// Replaces the layout rather than merging into it: what the snapshot lacks is removed from the
// store. Names are built from the current autosave version, so that version must be settled before
// this call.
void StatusBarController::applyLayoutSnapshot(const TovelinLayoutSnapshot& snapshot) {
    const auto apply = [](std::optional<double> position, const std::string& name) {
        if (position)
            setPreferredPosition(*position, name);
        else
            removePreferredPosition(name);
    };
    apply(snapshot.mainPosition, mainAutosaveName());
    apply(snapshot.separatorPosition, separatorAutosaveName());
    apply(snapshot.alwaysHiddenSeparatorPosition, alwaysHiddenSeparatorAutosaveName());
    for (int slot = 0; slot < kMaximumSpacers; ++slot) {
        auto entry = snapshot.spacerPositions.find(slot);
        apply(entry == snapshot.spacerPositions.end() ? std::nullopt
                                                      : std::optional<double>(entry->second),
              spacerAutosaveName(slot));
    }
    auto defaults = UserDefaults::standard();
    if (snapshot.calibratedScreenWidth)
        (void)defaults.set(kCalibratedScreenWidthKey,
                           PropertyList(*snapshot.calibratedScreenWidth));
    else
        (void)defaults.removeObject(kCalibratedScreenWidthKey);
    // Display-scoped backups go too, although the snapshot holds width-only ones.
    // readPositionBackup prefers a scoped key, so one left behind would override the pair restored
    // here.
    removeAllPositionBackups();
    for (const auto& backup : snapshot.displayBackups) {
        const double width = static_cast<double>(backup.widthBucket);
        // Checked again on the way in, because a snapshot need not come straight from
        // readDisplayBackups. A pair that fails is skipped, and that width is left without a
        // backup.
        if (!isValidBackupPair(backup.mainPosition, backup.separatorPosition, width))
            continue;
        (void)defaults.set(positionBackupKey(width, "main"), PropertyList(*backup.mainPosition));
        (void)defaults.set(positionBackupKey(width, "separator"),
                           PropertyList(*backup.separatorPosition));
    }
    defaults.synchronize();
}

// ---- width backups --------------------------------------------------------------------------

std::optional<std::string> StatusBarController::displayBackupToken(
    const std::optional<Screen>& screen) {
    if (!screen)
        return std::nullopt;
    std::string token;
    if (auto display = StatusItemScreenResolver::displayID(screen))
        token = "d" + std::to_string(*display) + "-h";
    else
        token = "h";
    token += widthText(screen->frame().height());
    token += isNotched(*screen) ? "-safe-top" : "-plain";
    return token;
}

// The width is rounded by widthText, so 1511.6 and 1512 address the same key.
// widthOnlyBackupKeyParts reads this form back, and the two must change together.
std::string StatusBarController::positionBackupKey(double width, std::string_view suffix) {
    return std::string(kPositionBackupPrefix) + widthText(width) + "_" + std::string(suffix);
}

std::string StatusBarController::scopedPositionBackupKey(double width, std::string_view token,
                                                         std::string_view suffix) {
    // Without a token the scoped key is the width-only key itself, which readPositionBackup relies
    // on to avoid looking up one key twice.
    if (token.empty())
        return positionBackupKey(width, suffix);
    return std::string(kPositionBackupPrefix) + widthText(width) + "_" + std::string(token) + "_" +
           std::string(suffix);
}

// A width-only key cannot tell two displays of equal width apart. With two screens 1920 wide the
// count is 2 and the key may not be used; with one it may. When no screen is given there is no
// scoped key to use instead, so the width-only key is allowed.
bool StatusBarController::widthOnlyBackupAllowed(const std::optional<Screen>& screen,
                                                 double width) {
    if (!displayBackupToken(screen))
        return true;
    const std::string rounded = widthText(width);
    const std::vector<Screen> screens = Screen::screens();
    const auto sharing = std::count_if(screens.begin(), screens.end(), [&](const Screen& s) {
        return widthText(widthOf(s)) == rounded;
    });
    return sharing <= 1;
}

// Tries the key of this display first, then the width-only key if no other connected screen shares
// the width. The value is returned as parsed, without a check against the width.
std::optional<double> StatusBarController::readPositionBackup(const std::optional<Screen>& screen,
                                                              std::string_view suffix,
                                                              double width) {
    auto defaults = UserDefaults::standard();
    const std::string widthOnly = positionBackupKey(width, suffix);
    const std::string scoped =
        scopedPositionBackupKey(width, displayBackupToken(screen).value_or(""), suffix);
    if (scoped != widthOnly) {
        if (auto value = positionValue(defaults.object(scoped)))
            return value;
    }
    if (widthOnlyBackupAllowed(screen, width))
        return positionValue(defaults.object(widthOnly));
    return std::nullopt;
}

// Stores the pair under the display's own key, and under the width-only key while that is
// unambiguous. With no screen both keys are the same, and the second write repeats the first.
void StatusBarController::writePositionBackup(const std::optional<Screen>& screen, double width,
                                              double main, double separator) {
    auto defaults = UserDefaults::standard();
    const std::string token = displayBackupToken(screen).value_or("");
    (void)defaults.set(scopedPositionBackupKey(width, token, "main"), PropertyList(main));
    (void)defaults.set(scopedPositionBackupKey(width, token, "separator"), PropertyList(separator));
    // When the width is shared, the width-only pair is deleted rather than left alone. Otherwise
    // it could come back into use once one of the displays is disconnected, for a display it was
    // not measured on.
    if (widthOnlyBackupAllowed(screen, width)) {
        (void)defaults.set(positionBackupKey(width, "main"), PropertyList(main));
        (void)defaults.set(positionBackupKey(width, "separator"), PropertyList(separator));
    } else {
        (void)defaults.removeObject(positionBackupKey(width, "main"));
        (void)defaults.removeObject(positionBackupKey(width, "separator"));
    }
    defaults.synchronize();
}

// Removes the width-only pair even where it is currently not allowed, since readPositionBackup
// could fall back to it later. Scoped backups of other displays with this width stay.
void StatusBarController::removePositionBackups(const std::optional<Screen>& screen, double width) {
    auto defaults = UserDefaults::standard();
    const std::string token = displayBackupToken(screen).value_or("");
    for (std::string_view suffix : {"main", "separator"}) {
        (void)defaults.removeObject(scopedPositionBackupKey(width, token, suffix));
        (void)defaults.removeObject(positionBackupKey(width, suffix));
    }
    defaults.synchronize();
}

void StatusBarController::removeAllPositionBackups() {
    auto defaults = UserDefaults::standard();
    for (const std::string& key : defaults.keys()) {
        // The shared prefix covers the width-only and the display-scoped keys alike.
        if (key.starts_with(kPositionBackupPrefix))
            (void)defaults.removeObject(key);
    }
    defaults.synchronize();
}

std::vector<TovelinLayoutSnapshot::DisplayBackup> StatusBarController::readDisplayBackups() {
    auto defaults = UserDefaults::standard();
    // The two halves of a pair are separate keys that may be listed in either order, so they are
    // gathered by width first. The map also puts the result in ascending order of width.
    std::map<std::int64_t, TovelinLayoutSnapshot::DisplayBackup> byWidth;
    for (const std::string& key : defaults.keys()) {
        auto parts = widthOnlyBackupKeyParts(key);
        if (!parts)
            continue;
        auto& backup = byWidth[parts->first];
        backup.widthBucket = parts->first;
        auto value = positionValue(defaults.object(key));
        (parts->second == "main" ? backup.mainPosition : backup.separatorPosition) = value;
    }
    std::vector<TovelinLayoutSnapshot::DisplayBackup> backups;
    // A width with one half missing, or with positions beyond its limit, is dropped here, so each
    // returned entry holds both positions.
    for (const auto& [width, backup] : byWidth) {
        if (isValidBackupPair(backup.mainPosition, backup.separatorPosition,
                              static_cast<double>(width)))
            backups.push_back(backup);
    }
    return backups;
}

}  // namespace tovelin
