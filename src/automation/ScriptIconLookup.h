#pragma once
// How the icon commands name an icon and find it: the identity string the listings print (a
// `RunningApp`'s `uniqueId`), parsed into its parts; the three zones of the script vocabulary;
// lists of icons with their zones, taken from the cached classification or from a fresh scan
// that is waited for by spinning the run loop; the matching of an identifier against such a
// list; the readers of the identifier arguments; and the failure messages the icon commands
// share.
//
// Every wait is bounded: a refresh waits at most its time-out (plus 1.2 s with retry), the
// authoritative list at most 5 s, and a scan that does not answer in time gives the cached list.
// A refresh that misses its deadline is not cancelled; its late result is dropped. The providers
// may be called on any thread: they read main-thread state through hops and wait outside them;
// the parsing, matching and argument readers are pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/SearchClassifiedApps.h"
#include "menubar/scan/RunningApp.h"
#include "platform/appkit/ScriptCommand.h"

namespace tovelin {

class TovelinScriptCommand;

enum class ScriptIconZone { visible, hidden, alwaysHidden };

/// "visible", "hidden", "alwaysHidden".
std::string_view scriptIconZoneRawValue(ScriptIconZone zone);
/// Exactly one of the three raw texts; none for anything else.
std::optional<ScriptIconZone> scriptIconZoneFromRawValue(std::string_view text);
/// "Visible", "Hidden", "Always Hidden": the zone's name in messages.
std::string_view scriptIconZoneLabel(ScriptIconZone zone);

/// An identifier string, parsed.
struct ScriptIconIdentity {
    std::string uniqueId;
    std::string bundleId;
    std::optional<std::string> menuExtraIdentifier;
    std::optional<std::int64_t> statusItemIndex;

    /// The identity of a known icon.
    static ScriptIconIdentity of(const RunningApp& app);
    /// None for an empty (or blank) text.
    static std::optional<ScriptIconIdentity> parse(std::string_view text);
};

/// An icon and the zone it was classified into.
struct ScriptIconEntry {
    RunningApp app;
    ScriptIconZone zone = ScriptIconZone::visible;
};

/// Visible, then Hidden, then Always Hidden, each in the classification's order.
std::vector<ScriptIconEntry> scriptIconEntries(const SearchClassifiedApps& classification);
/// By the zone's raw text ("alwaysHidden" < "hidden" < "visible"), then by x (none as 0),
/// stably.
std::vector<ScriptIconEntry> sortedScriptIconEntries(std::vector<ScriptIconEntry> entries);

/// The entry `identifier` names in `entries`, by identity string, bundle identifier, menu-extra
/// identifier or bundle + "::statusItem:" + index (the first in list order), else by the parsed
/// bundle identifier when that leaves exactly one icon, or exactly one without identifier and
/// index.
std::optional<ScriptIconEntry> findScriptIcon(std::string_view identifier,
                                              const std::vector<ScriptIconEntry>& entries);
bool scriptIconMatches(const RunningApp& app, const ScriptIconIdentity& identity);
bool sameScriptIcon(const RunningApp& a, const RunningApp& b);

/// White space and line ends trimmed from both ends.
std::string trimScriptText(std::string_view text);
/// The direct parameter as a trimmed, non-empty text; none otherwise.
std::optional<std::string> scriptIconIdentifier(const platform::appkit::ScriptValue& parameter);
/// The reorder commands' "target icon" ('trgt'): from the evaluated, then the raw arguments
/// (the keys "target icon", "target", "trgt", then any key that normalizes to "target icon"),
/// then the Apple event's 'trgt' parameter; the first non-empty trimmed text.
std::optional<std::string> targetIconArgument(const platform::appkit::ScriptCommand& command);

// ---- Providers (any thread) -------------------------------------------------------------
/// The classification of the Accessibility service's item cache; never scans.
std::vector<ScriptIconEntry> cachedScriptIconEntries();
/// A rescan of the known owners, waited for `timeout` s; past it the cached entries, or with
/// `retry` one full item scan waited for 1.2 s more.
std::vector<ScriptIconEntry> refreshedScriptIconEntries(bool retry, double timeout);
/// For the zone listing: the cache while it is younger than 15 s and not empty, else refreshed.
std::vector<ScriptIconEntry> listingScriptIconEntries();
/// A full item scan, waited for at most 5 s; the cached entries before it otherwise. Sorted.
std::vector<ScriptIconEntry> authoritativeScriptIconEntries();
/// The list in which the click commands look `identifier` up: the cached entries when they hold
/// it, else a refresh (with retry, 1.2 s) after the item cache was dropped.
std::vector<ScriptIconEntry> resolveScriptIconForActivation(const std::string& identifier);
/// The list in which the move commands look `identifier` up.
std::vector<ScriptIconEntry> resolveScriptIconForMove(const std::string& identifier);
/// Whether the refreshed list should replace the current one for the zone listing.
bool prefersRefreshedEntries(const std::vector<ScriptIconEntry>& current,
                             const std::vector<ScriptIconEntry>& candidate);
/// Whether a move lookup must scan although the cache matched.
bool needsRefreshForMatch(std::string_view identifier, const RunningApp& match,
                          std::size_t cachedEntriesOfBundle, bool cacheIsFresh);

// ---- Failure reporters -------------------------------------------------------------------
void reportIconNotFound(TovelinScriptCommand& command, const std::string& identifier);
void reportIconMoveFailed(TovelinScriptCommand& command, const std::string& identifier,
                          ScriptIconZone destination, const std::optional<std::string>& reason);
void reportTargetIconNotFound(TovelinScriptCommand& command, const std::string& target);
void reportReorderSameIcon(TovelinScriptCommand& command, const std::string& identifier);
void reportReorderCrossZone(TovelinScriptCommand& command, const std::string& identifier,
                            const std::string& target);
void reportReorderFailed(TovelinScriptCommand& command, const std::string& identifier,
                         bool placeAfterTarget, const std::string& target);

}  // namespace tovelin
