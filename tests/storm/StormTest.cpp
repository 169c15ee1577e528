// The storm's one table: every seed it plays in `make test` and every sequence of steps its seeds'
// failures were shrunk to, each of which must play through with every invariant kept (Storm.h). A
// seed row plays the first steps its seed gives in one storm (the fixed seeds briefly; a few long
// seeds up to just after the step that once failed, where the window of the failure was too
// narrow for the shrinker to keep); a sequence row plays its steps as they were found. The fault
// behind each sequence is mended at its cause and shown there by a test of its own; a row keeps
// the storm's path to it. A new failure's shrunk sequence joins the table, under its fault.
//
// The engineer who looks for more plays seeds or steps the environment names with the disabled
// test at the end (STORM_SEEDS="1-40" STORM_STEPS=80 STORM_MODE=moves, or STORM_PLAY="op (a, b);
// op", --gtest_also_run_disabled_tests); bench/storm.cpp plays the long runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

/// A seed's first `count` steps in one storm.
struct SeedSteps {
    Storm storm = Storm::hiding;
    std::uint64_t seed = 0;
    int count = 0;
    /// Too long to play under a sanitizer within the test time-out.
    bool longUnderSanitizer = false;
    /// The steps as the seed gave them when its failure was found, before the whole machine's
    /// operations joined (the path to that failure).
    bool asFound = false;
};

struct Row {
    const char* name;
    /// The steps, as a seed's failure was shrunk to them (empty for a seed row).
    std::vector<Step> steps;
    /// Texts the last step's line of the transcript must hold, and texts it must not: what the
    /// row's fault needs of its last step to be reached at all.
    std::vector<std::string> lastStepSays = {};
    std::vector<std::string> lastStepNeverSays = {};
    std::optional<SeedSteps> seed = std::nullopt;
    /// The desktop the row starts on, when not the default one (Storm.h, `setDesktop`).
    const char* desktop = nullptr;
};
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

Row seedRow(const char* name, Storm storm, std::uint64_t seed, int count) {
    return {name, {}, {}, {}, SeedSteps{storm, seed, count}};
}

/// A seed's first steps on another desktop than the default one.
Row desktopSeedRow(const char* name, const char* desktop, Storm storm, std::uint64_t seed,
                   int count, bool longUnderSanitizer = false) {
    return {name, {}, {}, {}, SeedSteps{storm, seed, count, longUnderSanitizer}, desktop};
}

/// A long seed's steps up to just after the one that failed, as the seed gave them then.
Row foundRow(const char* name, Storm storm, std::uint64_t seed, int count,
             bool longUnderSanitizer = false) {
    return {name, {}, {}, {}, SeedSteps{storm, seed, count, longUnderSanitizer, true}};
}

/// Steps 1 to 10 of two sequences of seed 20240101, then `last`.
std::vector<Step> separatorDraggedPastTheZone(Step last) {
    std::vector<Step> steps = {{"drag a tile in the Icon Panel", {0.066, 0.383, 0.086}},
                               {"attach a display", {0.564, 0.134}},
                               {"a trigger fires", {0.454, 0.159, 0.449}},
                               {"drag the separator", {0.006}},
                               {"hide-all-other on or off", {}},
                               {"detach the display", {}},
                               {"time passes", {0.334, 0.799}},
                               {"a trigger fires", {0.178, 0.483, 0.865}},
                               {"health repair", {}},
                               {"drag the separator", {0.437}}};
    steps.push_back(std::move(last));
    return steps;
}

/// Hide-all-other on, four allow-listed icons dragged into Hidden, two owners hung and a wake, then
/// `last`.
std::vector<Step> wakeEnforcementUnderHangingOwners(Step last) {
    std::vector<Step> steps = {{"click main icon", {}},
                               {"hide-all-other on or off", {}},
                               {"drag an icon across", {0.1, 0.2}},
                               {"drag an icon across", {0.1, 0.5}},
                               {"drag an icon across", {0.1, 0.8}},
                               {"drag an icon across", {0.1, 0.3}},
                               {"an owner stops reacting", {0.7, 0.1, 0.15, 0.1, 0.45}},
                               {"an owner stops reacting", {0.7, 0.1, 0.3, 0.1, 0.45}},
                               {"sleep and wake", {0.0}}};
    steps.push_back(std::move(last));
    return steps;
}

/// Hide-all-other on with DropSync allow-listed and the Always Hidden section on, then `pinning`
/// (the steps that pin DropSync in Always Hidden and wake the Mac), the wake's repair taking
/// DropSync back to Visible, and DropSync quitting before the bar is quiet.
std::vector<Step> pinnedThenTakenBackThenQuit(std::vector<Step> pinning) {
    std::vector<Step> steps = {{"hide-all-other on or off", {}},
                               {"switch the Always Hidden section", {}}};
    steps.insert(steps.end(), pinning.begin(), pinning.end());
    steps.push_back({"time passes", {0.5, 0.999}});
    steps.push_back({"quit an application", {0.05}});
    return steps;
}

/// The hiding storm's seeds play 300 steps; the move storm's and the scripts' 80.
constexpr int kHidingSteps = 300;
constexpr int kMoveSteps = 80;

const Row kRows[] = {
    // ---- The fixed seeds of the hiding storm (a person's and the system's events, faults
    // included), of the move storm (the move engine's requests, the browse windows, hotkeys,
    // gestures and triggers, with the faults injected into moves) and of every operation (a
    // script's zone moves too).
    seedRow("Hiding1", Storm::hiding, 1, kHidingSteps),
    seedRow("Hiding24", Storm::hiding, 24, kHidingSteps),
    seedRow("Hiding33", Storm::hiding, 33, kHidingSteps),
    seedRow("Hiding4711", Storm::hiding, 4711, kHidingSteps),
    seedRow("Hiding90210", Storm::hiding, 90210, kHidingSteps),
    seedRow("Hiding20240101", Storm::hiding, 20240101, kHidingSteps),
    seedRow("Moves1", Storm::moves, 1, kMoveSteps),
    seedRow("Moves2", Storm::moves, 2, kMoveSteps),
    seedRow("Moves3", Storm::moves, 3, kMoveSteps),
    seedRow("Moves5", Storm::moves, 5, kMoveSteps),
    seedRow("Moves6", Storm::moves, 6, kMoveSteps),
    seedRow("Moves7", Storm::moves, 7, kMoveSteps),
    seedRow("Moves9", Storm::moves, 9, kMoveSteps),
    seedRow("Moves12", Storm::moves, 12, kMoveSteps),
    seedRow("Moves16", Storm::moves, 16, kMoveSteps),
    seedRow("Moves17", Storm::moves, 17, kMoveSteps),
    seedRow("Moves22", Storm::moves, 22, kMoveSteps),
    seedRow("Moves24", Storm::moves, 24, kMoveSteps),
    seedRow("Moves30", Storm::moves, 30, kMoveSteps),
    seedRow("Moves31", Storm::moves, 31, kMoveSteps),
    seedRow("Moves35", Storm::moves, 35, kMoveSteps),
    seedRow("Moves40", Storm::moves, 40, kMoveSteps),
    seedRow("Scripts3", Storm::scripts, 3, kMoveSteps),
    seedRow("Scripts35", Storm::scripts, 35, kMoveSteps),
    seedRow("Scripts40", Storm::scripts, 40, kMoveSteps),
    // The same on the other desktops: a flat screen, a larger notched laptop, and the laptop with
    // an external display carrying the bar (seed 2's step 31 there: a move after that display was
    // made primary, whose drags missed while the global coordinates did not start at its origin).
    desktopSeedRow("FlatMoves1", "flat", Storm::moves, 1, kMoveSteps),
    desktopSeedRow("FlatScripts2", "flat", Storm::scripts, 2, kMoveSteps),
    desktopSeedRow("WideScripts3", "wide", Storm::scripts, 3, kMoveSteps),
    desktopSeedRow("ExternalMoves1", "external", Storm::moves, 1, kMoveSteps),
    desktopSeedRow("ExternalScripts2", "external", Storm::scripts, 2, kMoveSteps),
    // A start's take-back of a move a kill cut short waited for the move asked right after the
    // launch, a move of the same icon into Always Hidden, then took the icon out of it again.
    desktopSeedRow("FlatMoves15613", "flat", Storm::moves, 15613, 708),
    // A display plugged in beside a laptop wider than the default one overlapped it, which no
    // Mac allows: once it was made primary, our items on the laptop read as stale for good.
    desktopSeedRow("WideScripts18335", "wide", Storm::scripts, 18335, 4663, true),
    // An application that stopped answering Accessibility a moment before left its allow-listed
    // icon named only by its owner in the scan the rule's replay read after a restart: the rule
    // took it for another icon of that owner and moved it out of Visible.
    desktopSeedRow("WideMoves39031", "wide", Storm::moves, 39031, 7284, true),
    // The hide-all-other enforcement of a wake had dragged storm92 from Visible into Hidden; the
    // person then moved it on into Always Hidden, and the enforcement's second pass, planning
    // from the zones its first scan had read, dragged it back into Hidden without waiting for
    // any move (step 3810), on the laptop below the external display carrying the bar.
    desktopSeedRow("ExternalScripts32551", "external", Storm::scripts, 32551, 3811, true),
    // A Hidden icon off the bar for a flap while the drop of a hide-all-other move after a start
    // gave every icon on it a new stored position came back in Always Hidden, off the screen
    // while only the hidden icons were shown: the move could not take it back and undid itself
    // (step 8234). Once it could, the storm blamed the move for the icon it took back to the
    // section the person had it in.
    desktopSeedRow("FlatMoves34309", "flat", Storm::moves, 34309, 8234, true),
    // A reorder on the flat screen let go of Wi-Fi a slot off, beyond the always-hidden separator
    // under the front application's menus, which reach that far while every section is shown:
    // the reorder's way back could not pick it up there, and it stayed in Always Hidden (step
    // 4181).
    desktopSeedRow("FlatMoves37947", "flat", Storm::moves, 37947, 4181, true),
    // A move of Input Sources into Always Hidden on the wider laptop let go of it a slot right,
    // beside the always-hidden separator, under the camera housing's left end, where no press
    // picks it up; our separator stood so near the housing's right end that the Hidden lane's end
    // lay under it too, a few points in: the way back could take it neither out of Hidden nor
    // back into Visible (step 68).
    desktopSeedRow("WideScripts7871", "wide", Storm::scripts, 7871, 68),
    // An Icon Panel move into Visible after a wake was refused while our items awaited their
    // anchors, and the storm took the wake's hide-all-other move that started next for the
    // drop's, which reported success (step 3540); on the external display, another, still waiting
    // for the always-hidden separator, saw the rule's moves start first (seed 36211, step 7536).
    desktopSeedRow("FlatMoves36211", "flat", Storm::moves, 36211, 3541, true),
    // The three below found faults of the storm's own judgement, each at its last step, while the
    // program's hide-all-other enforcement still judged icons from scans cached before the bar
    // settled; since it reads them afresh, the seeds take other roads there and stand as seeds.
    // The rule was taking an icon the person had just moved into Visible back out of it when the
    // external display carrying the bar was unplugged: the drag let go of it in Always Hidden, and
    // the move's retry took it on into Hidden, where the rule puts it; the storm blamed a reorder
    // refused meanwhile for it.
    desktopSeedRow("ExternalScripts30807", "external", Storm::scripts, 30807, 2491, true),
    // A second menu bar's move of an icon out of Always Hidden into Visible ended with it there,
    // and the rule, whose enforcement it had waited for, took it on into Hidden (it is not
    // allow-listed): the bar's checks while the rule's moves ran judged that against the
    // arrangement before the person's move, and blamed the move.
    desktopSeedRow("ExternalScripts40854", "external", Storm::scripts, 40854, 6305, true),
    // Applications launched just before an Icon Panel click crowded Visible icons under the camera
    // housing; the housing's judgement and the click both waited for the start-up's
    // hide-all-other moves, and the repair ran once the click had been answered, moving the
    // separator right of the housing, into Hidden with the icons it covered: the housing's doing,
    // judged by the sections' check, not the click's.
    {"Scripts32441", {}, {}, {}, SeedSteps{Storm::scripts, 32441, 818, true}},

    // ---- Long seeds up to just after the step that failed.
    // After a kill -9 and a start, the hide-all-other repair moved the allow-listed icons that
    // stood in Always Hidden out to Visible; ClipKeep's move (ClipKeep stood there unpinned) was
    // refused, and the failed move out pinned it where it stayed, as a failed move out of Always
    // Hidden does whether the icon was pinned before or not. The storm took the new pin for one
    // the relaunch had made up (step 598).
    foundRow("AFailedMoveOutAfterAStartPinsTheIconWhereItStayed", Storm::moves, 20240104, 598),
    // The hide-all-other enforcement of a wake, its moves refused one after another, revealed
    // every section for a move of its own just as the bar had been quiet long enough to be judged:
    // the separator was still sliding from its hiding length to its place, so our items' windows
    // read as detached ("unattachedWindows") for the few hundredths of a second the slide lasts
    // (step 1577). Our items are judged once they stand where they slide to.
    foundRow("OurItemsAreJudgedOnceTheySettle", Storm::moves, 20240101, 1580, true),
    // A quit that fell inside one of the program's own Command-drags: the hide-all-other
    // enforcement was dragging storm15 out of Hidden when the person quit the program; the drag's
    // thread ended with the process, its mouse-up unposted, and the icon followed the pointer
    // right of the separator, in sight, while the started program kept it Hidden (step 858).
    foundRow("AQuitDuringTheProgramsDragLetsGoOfTheIcon", Storm::moves, 20240104, 862),
    // Two applications launched one after the other crowded the housing: the first arrival's
    // repair tried to move the separator right of it, each try hiding what the housing covered
    // (Spotlight, Wi-Fi, LegacyTray), then gave up and put them back while a reorder waited for
    // our items, and the storm blamed the reorder for the put-back (step 850). The start-up now
    // keeps a reveal asked as it settles, and the seed no longer reaches that repair; the row
    // below does.
    {"Moves11054275", {}, {}, {}, SeedSteps{Storm::moves, 11054275, 850, true}},
    // Six applications launched while hidden push Visible icons under the housing, and its repair
    // begins to try places of the separator; four more, launched while it tries, push icons right
    // of our main icon under the housing, which no place of the separator clears. The repair gives
    // up and puts back what its tries hid: every icon is in the section it stood in before.
    {"AHousingRepairThatGivesUpPutsBackWhatItsTriesHid",
     {{"time passes", {0.9, 0.5}},
      {"launch an application", {0.9, 0.5}},
      {"launch an application", {0.9, 0.5}},
      {"launch an application", {0.9, 0.5}},
      {"launch an application", {0.9, 0.5}},
      {"launch an application", {0.9, 0.5}},
      {"launch an application", {0.9, 0.5}},
      {"time passes", {0.1, 0.5}},
      {"launch an application", {0.9, 0.99}},
      {"launch an application", {0.9, 0.99}},
      {"launch an application", {0.9, 0.99}},
      {"launch an application", {0.9, 0.99}},
      {"time passes", {0.9, 0.5}}}},
    // Hide-all-other switched on while the bar was hidden and its Visible section could not be
    // read kept the allow-list it had, which names ClipKeep (an icon without an identifier) by its
    // owner and its place among the owner's items; ClipKeep had quit and came back with a restart
    // of the Mac. After a kill -9 and a start, the rule's replay took it from Hidden, where the
    // person had put it, back to Visible, as it does with every allow-listed icon; the storm could
    // not name an icon without an identifier and took it for one outside the allow-list (step
    // 6968; step 7041 took it out of Always Hidden, its pin cleared, the same way).
    {"Moves52733", {}, {}, {}, SeedSteps{Storm::moves, 52733, 7045, true}},

    // ---- Found by the fixed seeds of the move storm.
    // A display attached, then a move whose owner hangs: the main loop waited out its
    // Accessibility time-out, the display's validation ran the moment the move's teardown hid the
    // icons and took the hidden icons, still on their way out, for Visible icons under the camera
    // housing; its repair moved the separator right and carried six Visible icons into Hidden
    // (seed 17).
    {"TheHousingIsJudgedOnTheSettledBar",
     {{"attach a display", {0.316, 0.917}},
      {"an owner stops reacting", {0.733, 0.269, 0.487, 0.448, 0.134}}}},
    // A move into Always Hidden asked right after a launch: the start-up's first hide ran under
    // the move's shield, the failed move's teardown showed the bar again, and the start-up
    // validation then found the shown separator under the housing and moved a Visible icon into
    // Hidden (seed 4).
    {"TheStartUpHidesOnceAMoveUnderWayHasEnded",
     {{"a gesture in the menu bar", {0.100, 0.295, 0.260}},
      {"drag the separator", {0.096}},
      {"click a tile in the Icon Panel", {0.442, 0.484, 0.156}},
      {"a drag ignored at one tap", {0.305, 0.321, 0.378, 0.487, 0.729}},
      {"move through the queue", {0.457, 0.376, 0.254}},
      {"launch an application", {0.014, 0.335}},
      {"relaunch", {0.443, 0.381}},
      {"reorder", {0.993, 0.994, 0.424}},
      {"launch an application", {0.168, 0.047}},
      {"relaunch", {0.527, 0.532}},
      {"relaunch", {0.811, 0.986}},
      {"move through the queue", {0.299, 0.764, 0.231}}}},
    // A move whose cache refresh waits out a hung owner's time-outs ran longer than the quiet
    // time: the bar was judged before the move had reported, against the arrangement before it
    // (seed 6).
    {"TheBarIsNotQuietWhileAMoveIsServed",
     {{"an owner stops reacting", {0.622, 0.021, 0.591, 0.026, 0.260}},
      {"move through the queue", {0.172, 0.174, 0.387}}}},
    // A drop in the second menu bar while the hide-all-other audit's move ran: the engine refused
    // the drop's move, and the audit's move was taken for it (seed 40).
    {"ADropsMoveIsTheOneItStarted",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.287, 0.983}},
      {"sleep and wake", {0.571}},
      {"drag a tile in the second menu bar", {0.755, 0.635, 0.781}}}},
    // The same with the Icon Panel: the audit's next move, started after the refused drop, was
    // taken for the drop's (seed 40 again).
    {"ARefusedDropStartsNoMove",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.287, 0.983}},
      {"drag an icon across", {0.178, 0.275}},
      {"drag an icon across", {0.118, 0.266}},
      {"sleep and wake", {0.571}},
      {"drag a tile in the Icon Panel", {0.345, 0.030, 0.662}}}},
    // LegacyTray, which has no Accessibility element, allow-listed and then put in Hidden by the
    // person, dropped on the second menu bar's Visible row between two moves of the wake's
    // hide-all-other replay: the engine refused the drop's move at once, within the 50 ms between
    // two looks of the storm, and the replay's next move, which had waited for it, was taken for
    // the drop's: "moved", while LegacyTray stayed in Hidden (seed 28114, moves, step 2851).
    {"ADropsMoveRefusedAtOnceIsNotTheRulesNextMove",
     {{"click main icon", {}},
      {"drag an icon across", {0.9, 0.6}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.1, 0.95}},
      {"drag an icon across", {0.1, 0.2}},
      {"drag an icon across", {0.1, 0.5}},
      {"drag an icon across", {0.1, 0.8}},
      {"sleep and wake", {0.8}},
      {"time passes", {0.1, 0.44}},
      {"drag a tile in the second menu bar", {0.6, 0.1, 0.15}}},
     {"the second menu bar: a move of com.example.legacytray|LegacyTray from hidden to visible: "
      "failed"}},
    // A move out of Always Hidden whose road past the camera housing stalled failed with its
    // icon where it stood; the wake's hide-all-other replay then took the allow-listed icon to
    // Visible, as its rule says, and the failed move was blamed for it (seed 40360, step 669).
    // The road now takes its retry at the session tap and the move lands, beside the replay.
    {"TheRulesReplayAfterAFailedMoveIsNotTheMoves",
     {{"click a tile in the Icon Panel", {0.944, 0.613, 0.222}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.697, 0.289}},
      {"sleep and wake", {0.905}},
      {"move through the queue", {0.146, 0.627, 0.638}},
      {"a drag stalls past the watchdog", {0.935, 0.232, 0.469, 0.087, 0.771}}},
     {"from alwaysHidden to visible: moved"}},
    // An unpin right before the bar was judged quiet after a relaunch: the pins to hold were taken
    // after the check (seed 30).
    {"AnUnpinIsThePersonsAtOnce",
     {{"drag a tile in the Icon Panel", {0.028, 0.756, 0.239}},
      {"relaunch", {0.658, 0.899}},
      {"change a setting", {0.074, 0.539}},
      {"click main icon", {}},
      {"time passes", {0.741, 0.175}},
      {"pin or unpin", {0.170}}}},
    // ---- The always-hidden separator keeps its slot through a move's geometry repair.
    // A move out of Always Hidden whose icon stood under the camera housing: its Command-drag
    // picked nothing up, yet our items' stored positions were rewritten as their distances from
    // the right end, which a launched icon without a stored position had moved away from the
    // positions the bar orders by. The next move into Always Hidden re-created the always-hidden
    // separator from that distance, one icon further left, and a failed move carried an Always
    // Hidden icon into Hidden (seed 39).
    {"ACommandDragThatMovedNothingKeepsTheStoredPositions",
     {{"an owner stops reacting", {0.400, 0.415, 0.356, 0.502, 0.967}},
      {"launch an application", {0.873, 0.995}},
      {"move through the queue", {0.812, 0.633, 0.162}},
      {"drag a tile in the second menu bar", {0.308, 0.412, 0.031}}}},
    // ---- A person's move that outlasts the quiet time.
    // An owner that hangs makes the next move's cache refresh wait out its time-outs: the second
    // menu bar's drop of a Visible icon onto the Hidden row ran over 8 s, longer than the quiet
    // time, and the bar was judged quiet in the half second after the move had reported and
    // before the drop's result was taken, so the icon the person had just moved counted as one
    // that left Visible on its own (seed 20240103, step 502).
    {"ADropsMoveIsThePersonsBeforeTheBarIsQuiet",
     {{"an owner stops reacting", {0.854, 0.042, 0.632, 0.793, 0.408}},
      {"drag a tile in the second menu bar", {0.169, 0.464, 0.493}}},
     // The person's move really ran and landed: without it the row would pass for nothing.
     {": moved"}},
    // ---- The browse windows' drops.
    // A reorder right of an always-hidden icon that stands under the camera housing once every
    // section is shown: the drop point fell under the housing, and the menu bar put the icon in
    // the first place clear of it, right of the always-hidden separator (seed 39).
    {"AReorderNeverLetsGoUnderTheHousing",
     {{"an owner stops reacting", {0.400, 0.415, 0.356, 0.502, 0.967}},
      {"move through the queue", {0.812, 0.633, 0.162}},
      {"change a setting", {0.827, 0.078}},
      {"launch an application", {0.844, 0.804}},
      {"reorder", {0.828, 0.325, 0.169}}}},
    // A Space switch's validation judged the camera housing while a reorder's shield showed every
    // section: the separator's shown form reached into the housing, and the repair moved it right
    // over a Visible icon (seed 20240104, step 291).
    {"TheHousingIsNotJudgedWhileAMoveRuns",
     {{"drag a tile in the Icon Panel", {0.220, 0.346, 0.584}},
      {"move through the queue", {0.405, 0.025, 0.848}},
      {"launch an application", {0.327, 0.644}},
      {"launch an application", {0.363, 0.638}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.506, 0.677}},
      {"move through the queue", {0.596, 0.098, 0.300}},
      {"change a setting", {0.946, 0.696}},
      {"switch Space", {}},
      {"a trigger fires", {0.108, 0.137, 0.040}},
      {"an owner stops reacting", {0.653, 0.289, 0.008, 0.902, 0.006}}}},
    // An allow-listed icon dropped on the Icon Panel's Hidden tab while the wake's hide-all-other
    // replay was pending: the drop's move landed it in Hidden, and the replay put it back in
    // Visible at once, as the rule wants (seed 20240104, step 1982).
    {"TheWakeReplayTakesAnAllowListedIconBack",
     {{"a drag stalls past the watchdog", {0.026, 0.454, 0.637, 0.106, 0.986}},
      {"move through the queue", {0.264, 0.164, 0.893}},
      {"relaunch", {0.057, 0.749}},
      {"click a tile in the Icon Panel", {0.012, 0.569, 0.071}},
      {"hide-all-other on or off", {}},
      {"launch an application", {0.490, 0.825}},
      {"launch an application", {0.205, 0.264}},
      {"move through the queue", {0.951, 0.877, 0.566}},
      {"launch an application", {0.030, 0.910}},
      {"drag a tile in the second menu bar", {0.048, 0.930, 0.675}},
      {"move through the queue", {0.550, 0.428, 0.444}},
      {"sleep and wake", {0.202}},
      {"reorder", {0.524, 0.274, 0.026}},
      {"click a tile in the Icon Panel", {0.315, 0.556, 0.288}},
      {"drag a tile in the Icon Panel", {0.177, 0.256, 0.765}}}},
    // A person dropped PowerPal in Visible next to the separator, by the camera housing; a Space
    // switch's validation judged the housing while the person's reorder in the second menu bar
    // waited, found it covering what should be in sight, and moved the separator right of it,
    // hiding PowerPal: the housing's doing, judged by the sections' check, not the reorder's
    // (seed 8940, moves, step 7645).
    {"AHousingRepairDuringABrowseReorderIsNotTheReorders",
     {{"hide-all-other on or off", {}},
      {"a drop one slot off", {0.410, 0.265, 0.180, 0.687, 0.882}},
      {"hide-all-other on or off", {}},
      {"a drag stalls past the watchdog", {0.042, 0.843, 0.452, 0.217, 0.188}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"click a tile in the Icon Panel", {0.792, 0.379, 0.648}},
      {"a drop one slot off", {0.656, 0.544, 0.019, 0.345, 0.834}},
      {"move through the queue", {0.855, 0.132, 0.009}},
      {"hide-all-other on or off", {}},
      {"launch an application", {0.588, 0.747}},
      {"hide-all-other on or off", {}},
      {"drag a tile in the Icon Panel", {0.589, 0.374, 0.965}},
      {"switch the Always Hidden section", {}},
      {"switch the Always Hidden section", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.409, 0.229}},
      {"hide-all-other on or off", {}},
      {"move through the queue", {0.451, 0.507, 0.787}},
      {"launch an application", {0.844, 0.682}},
      {"launch an application", {0.507, 0.789}},
      {"health repair", {}},
      {"drag an icon across", {0.829, 0.691}},
      {"time passes", {0.831, 0.593}},
      {"switch Space", {}},
      {"drag a tile in the second menu bar", {0.569, 0.939, 0.280}}},
     {"the second menu bar: a reorder", "powerpal.gauge: visible → hidden"}},
    // ---- Moves that fail change no section.
    // An Always Hidden → Hidden move whose first drop landed a slot off, right of the separator:
    // the whole Hidden lane stood under the camera housing, where no drop can rest, so the retry
    // could not land and the move failed with the icon in Visible (seed 36).
    {"AFailedMoveFromAlwaysHiddenPutsTheIconBack",
     {{"switch the Always Hidden section", {}},
      {"drag a tile in the second menu bar", {0.221, 0.289, 0.911}},
      {"drag a tile in the Icon Panel", {0.428, 0.114, 0.571}},
      {"launch an application", {0.286, 0.020}},
      {"Accessibility fault", {0.627, 0.853, 0.678}},
      {"click main icon", {}},
      {"move through the queue", {0.732, 0.069, 0.040}},
      {"launch an application", {0.232, 0.963}},
      {"click main icon", {}},
      {"quit an application", {0.100}},
      {"launch an application", {0.230, 0.133}},
      {"click main icon", {}},
      {"drag an icon across", {0.921, 0.827}},
      {"change a setting", {0.999, 0.383}},
      {"a drop one slot off", {0.844, 0.646, 0.608, 0.602, 0.293}}}},
    // With two applications gone, the always-hidden separator (left of every icon, the section
    // empty) stood just left of the camera housing. A move of Wi-Fi into Always Hidden from the
    // Icon Panel let its first drop slip a slot right, beside the separator, and the icon came to
    // rest under the housing, where no drag can pick it up: the retry and the way back were
    // refused, and the failed move left Wi-Fi in Hidden (seed 17). A slip never rests under the
    // housing when the place aimed at was clear of it.
    {"ASlippedDropBesideTheAlwaysHiddenSeparatorRestsClearOfTheHousing",
     {{"quit an application", {0.526}},
      {"quit an application", {0.519}},
      {"a drop one slot off", {0.009, 0.466, 0.281, 0.542, 0.501}}},
     // The drop slipped and the move ended with every icon where it belongs.
     {"one slot right", "wifi from visible to alwaysHidden"}},
    // Auto-rehide off, so the bar stayed shown after the launch: the shown separator reached 6 pt
    // into the camera housing's right edge while every icon stood clear of it, and the start-up
    // validation's housing repair moved the separator right of StatMon, carrying it into Hidden
    // while a failed move into Always Hidden was judged (seed 4).
    {"TheSeparatorAtTheHousingsEdgeMovesNoIcon",
     {{"press an icon's hotkey", {0.688, 0.365}},
      {"drag an icon across", {0.910, 0.741}},
      {"drag the separator", {0.096}},
      {"click a tile in the Icon Panel", {0.442, 0.484, 0.156}},
      {"a drag ignored at one tap", {0.305, 0.321, 0.378, 0.487, 0.729}},
      {"change a setting", {0.990, 0.416}},
      {"move through the queue", {0.457, 0.376, 0.254}},
      {"click a tile in the Icon Panel", {0.887, 0.440, 0.578}},
      {"launch an application", {0.168, 0.047}},
      {"relaunch", {0.527, 0.532}},
      {"change a setting", {0.079, 0.028}},
      {"attach a display", {0.463, 0.469}},
      {"relaunch", {0.811, 0.986}},
      {"move through the queue", {0.299, 0.764, 0.231}}}},
    // ---- The hotkeys and the gestures.
    // Hotkeys for twelve applications, one after another: the storm gave the twelfth the
    // combination of the second (a digit per application, ten digits), the system kept it for the
    // name registered first, and the press brought that other application to the front.
    {"EachApplicationsHotkeyIsItsOwn",
     {
         {"press an icon's hotkey", {0.100, 0.020}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.333}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.645}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.958}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.270}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.583}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.895}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.207}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.520}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.833}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.145}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.458}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.770}},
     }},
    // A reveal asked while the wake's replay ran its moves waited for them, and the hotkey pressed
    // after it, once the replay had hidden the icons again, waited behind it: when the moves
    // ended the earlier reveal showed the icons, so the press found them shown and rightly
    // brought nothing to the front (seed 39031 on the external desktop, step 6487).
    {"AHotkeyPressedBehindAWaitingRevealBringsNothingForward",
     {{"press an icon's hotkey", {0.1, 0.3}},
      {"hide-all-other on or off", {}},
      {"restart the Mac", {0.5}},
      {"sleep and wake", {0.05}},
      {"sleep and wake", {0.05}},
      {"Accessibility fault", {0.5, 0.5, 0.9}},
      {"show or hide", {0.1}},
      {"press an icon's hotkey", {0.1, 0.6}}},
     {"hotkey pressed"}},
    // The Icon Panel closed with the icons shown under the wake replay's series of moves, begun
    // hidden, and armed its fallback rehide; the series put the icons back hidden, a script's move
    // took the session's rehide away, and the hotkey pressed a moment before the fallback fell
    // due: the fallback, which had not counted the series' hide, hid the reveal 50 ms after it
    // showed (seed 39621, step 8721).
    {"AHotkeysRevealAfterASeriesOutlivesThePanelsFallbackRehide",
     {{"click main icon", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.1, 0.2}},
      {"drag an icon across", {0.1, 0.5}},
      {"click main icon", {}},
      {"sleep and wake", {0.0}},
      {"drag a tile in the Icon Panel", {0.678, 0.391, 0.647}},
      {"a script moves an icon", {0.432, 0.903, 0.995}},
      {"time passes", {0.8, 0.066}},
      {"press an icon's hotkey", {0.690, 0.746}}},
     {"hotkey pressed"}},
    // A drop in the second menu bar, followed by moves of the wake's replay: the person's Escape
    // came while one of them ran, when the window stays up by design, and the storm's person
    // never pressed it again. The gesture monitor stayed suspended under the window, so the
    // scroll in the bar revealed nothing (seed 20240103, step 373).
    {"EscapeAgainOnceTheMoveIsOver",
     {{"a drag ignored at one tap", {0.079, 0.253, 0.619, 0.021, 0.386}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag a tile in the Icon Panel", {0.624, 0.327, 0.683}},
      {"drag a tile in the second menu bar", {0.302, 0.773, 0.847}},
      {"hide-all-other on or off", {}},
      {"relaunch", {0.396, 0.945}},
      {"sleep and wake", {0.799}},
      {"an icon flaps", {0.006, 0.363}},
      {"drag a tile in the second menu bar", {0.096, 0.376, 0.028}},
      {"a gesture in the menu bar", {0.480, 0.036, 0.409}}}},
    // The Icon Panel closed with the icons shown armed the session's forced fallback; the icons
    // hid in between, and the fallback, still pending, hid the pointer's dwell reveal the moment
    // it came (seed 20240103, step 737).
    {"ASpentFallbackLeavesTheDwellsReveal",
     {{"click main icon", {}},
      {"drag a tile in the Icon Panel", {0.488, 0.245, 0.668}},
      {"switch Space", {}},
      {"save and apply a profile", {}},
      {"a gesture in the menu bar", {0.897, 0.543, 0.565}}}},
    // The pointer left the bar (from the main icon) while the icons were hidden and armed a
    // rehide; the scroll's reveal came just before it fell due, and a display attached a moment
    // earlier made the reveal wait for the separator's live frame: the old rehide fell due in
    // that wait and hid the icons again 20 ms after they were shown (seed 22232, step 6494).
    {"ARehideArmedWhileHiddenLeavesTheScrollsReveal",
     {{"change a setting", {0.500, 0.097}},
      {"click main icon", {}},
      {"attach a display", {0.500, 0.200}},
      {"a gesture in the menu bar", {0.100, 0.588, 0.300}}}},
    // ---- Our main icon held off the bar keeps the layout.
    // A display wider than the laptop stands left of it and the system holds our main icon off
    // the bar across a Space switch: the hiding separator's window mostly lies on that display,
    // so the recovery judged the stored layout by that display's width, took it for a layout that
    // no longer holds and reset it to the launch-safe pair: SafeTunnel went from Visible to Hidden
    // (seed 1, shrunk to these seven steps).
    {"AMainIconHeldOffTheBarIsJudgedOnTheLaptopBesideALeftDisplay",
     {{"change a setting", {0.222, 0.419}},
      {"attach a display", {0.020, 0.507}},
      {"a failed save", {0.609}},
      {"Accessibility fault", {0.872, 0.162, 0.796}},
      {"health repair", {}},
      {"click main icon", {}},
      {"the main icon held off the bar", {0.183, 0.057}}},
     // The recovery really ran: without it the row would pass for nothing.
     {"1 recreations"}},
    // ---- Found by seeds outside the fixed ones.
    // A second display, and the owner of a moved icon hangs while it is the front application:
    // a full scan's system-wide hit tests waited out the time-out at every column of the new
    // display's menu bar, where the front application's menus answer. The main thread stood still
    // for half an hour, and the schedule's window opened and closed unseen (seed 43128, scripts,
    // step 3494).
    {"AHungFrontApplicationHoldsNoScanForMoreThanOneTimeOut",
     {{"attach a display", {0.454, 0.349}},
      {"activate an application", {0.22}},
      {"an owner stops reacting", {0.483, 0.923, 0.083, 0.604, 0.379}},
      {"a trigger fires", {0.59, 0.492, 0.573}}},
     {"the schedule's window opens"}},
    // A launched icon without a stored position moved every item left of it; a reorder then
    // picked an icon up and let it go in the slot it left. The bar took every item's distance as
    // its position, but our stored positions stayed where they were (the bar's windows stood as
    // before, so the drop was taken for a drag that picked nothing up): the start after kill -9
    // put the separator one icon to the right and SafeTunnel into Hidden (seed 57, step 53).
    {"AnIconLetGoInItsOwnSlotIsADrop",
     {{"drag a tile in the Icon Panel", {0.013, 0.795, 0.126}},
      {"a drag stalls past the watchdog", {0.409, 0.023, 0.544, 0.296, 0.372}},
      {"launch an application", {0.406, 0.469}},
      {"reorder", {0.253, 0.778, 0.095}},
      {"relaunch", {0.401, 0.509}}}},
    // The Hidden section held no icon (the Always Hidden section had taken them all) and a move
    // of a Visible icon into Hidden let its first drop go one slot left, left of the always-hidden
    // separator. Measured against the separators as they stood before the drag (the icon's
    // crossing had pushed them right by its width), the icon seemed to be in the hidden lane: the
    // move reported success with Battery in Always Hidden (seed 81, step 36).
    {"ADropLetGoInAlwaysHiddenIsNoMoveIntoHidden",
     {{"launch an application", {0.911, 0.309}},
      {"a gesture in the menu bar", {0.782, 0.474, 0.730}},
      {"drag an icon across", {0.468, 0.254}},
      {"drag a tile in the Icon Panel", {0.362, 0.007, 0.535}},
      {"a drop one slot off", {0.120, 0.262, 0.220, 0.585, 0.073}}}},
    // The retry's first post of a move (the pointer's way to the drag's start) stalled past the
    // watchdog and landed after the watchdog had put the pointer back; the drag's body ended
    // there and the move, accepted by its classification, left the pointer at the drag's start
    // (seed 115, step 61).
    {"ADragThatEndsLatePutsThePointerBack",
     {{"a gesture in the menu bar", {0.599, 0.423, 0.259}},
      {"drag an icon across", {0.590, 0.835}},
      {"a drag stalls past the watchdog", {0.232, 0.296, 0.551, 0.561, 0.943}}}},
    // On the laptop with an external display above it, the external detached: Visible reached
    // from the right end to just right of the camera housing, and with every section shown our
    // separator stood under the housing's right end. A reorder of a Hidden icon right of Hidden's
    // right-most icon let its first drop go one slot right, past the separator, into Visible under
    // the housing, where no press picks it up; its retry's drop point was under the housing, and
    // the way back's press picked nothing up: the icon stayed in Visible (seed 46025 on the
    // external desktop, step 487).
    {"AReorderDroppedUnderTheHousingPastTheSeparatorGoesBack",
     {{"move through the queue", {0.114, 0.894, 0.382}},
      {"drag a tile in the second menu bar", {0.048, 0.613, 0.736}},
      {"move through the queue", {0.414, 0.236, 0.696}},
      {"switch the Always Hidden section", {}},
      {"click main icon", {}},
      {"drag an icon across", {0.666, 0.109}},
      {"move an icon by the housing", {0.297, 0.890, 0.463}},
      {"detach the display", {}},
      {"launch an application", {0.699, 0.382}},
      {"a gesture in the menu bar", {0.200, 0.059, 0.975}},
      {"drag an icon across", {0.630, 0.918}},
      {"drag an icon across", {0.845, 0.306}},
      {"launch an application", {0.057, 0.150}},
      {"drag a tile in the Icon Panel", {0.985, 0.257, 0.816}},
      {"click main icon", {}},
      {"drag a tile in the second menu bar", {0.781, 0.375, 0.728}},
      {"a drop one slot off", {0.672, 0.096, 0.168, 0.771, 0.964}}},
     {"its first drop lands one slot right", "a reorder of"},
     {},
     std::nullopt,
     "external"},
    // ---- A pin that a move into Always Hidden settled while its drag stalled.
    // The Option-click that opens the Icon Panel switches the Always Hidden section on; after a
    // relaunch (the pins it must hold taken) the person moves weatherly into Always Hidden and
    // one of the drag's posts stalls past the watchdog. The move lands and pins weatherly, as
    // every move into Always Hidden that lands does; the quiet check after the relaunch fell
    // while the stalled drag's end was waited out, before the storm had taken that pin as the
    // person's, and reported a pin nobody had asked for (seed 19; the icon's argument picks
    // weatherly again now that the new section starts with no icon in it).
    {"APinTheMoveSettledAfterARelaunchIsThePersons",
     {{"click a tile in the Icon Panel", {0.861, 0.168, 0.240}},
      {"relaunch", {0.799, 0.908}},
      {"a drag stalls past the watchdog", {0.617, 0.694, 0.040, 0.043, 0.756}}},
     // The move lands: the pin it settled is there.
     {"stalls", "to alwaysHidden: moved"}},
    // ---- Icons that did not stay where the person put them (a pin lost, an icon gone from its
    // section).
    // With hide-all-other on, the person puts an allow-listed icon into Always Hidden from the
    // Icon Panel; the wake's repair takes it back to Visible with a standard move, which dropped
    // its pin before the drags: the pin was gone while the move ran, and for good when the move
    // failed and the icon stayed in Always Hidden (seed 20240101, step 120).
    {"APinStaysWhileTheWakeRepairsMoveRuns",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.660, 0.410}},
      {"drag a tile in the Icon Panel", {0.144, 0.677, 0.057}},
      {"sleep and wake", {0.592}},
      {"time passes", {0.9, 0.9}},
      {"time passes", {0.9, 0.9}}}},
    // A move into Always Hidden whose drag stalls past the watchdog: the storm waited out the
    // stalled drag's end before it took the move's pin as the person's, and a quiet check in
    // between found a pin nobody had asked for (seed 20240102, step 1235).
    {"AMovesPinIsThePersonsBeforeAStalledDragEnds",
     {{"relaunch", {0.9, 0.5}},
      {"switch the Always Hidden section", {}},
      {"a drag stalls past the watchdog", {0.1, 0.9, 0.5, 0.5, 0.33}},
      {"time passes", {0.9, 0.9}}}},
    // The Option-click that opens the Icon Panel switches the Always Hidden section on, which
    // takes the Hidden icons (the person's new arrangement, taken once the section stands); a
    // quiet check fell due in the very instant the section appeared, after a long move, and
    // counted those icons lost (seed 20240104, step 359).
    {"TheSectionTheIconPanelSwitchesOnIsThePersons",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.780, 0.583}},
      {"relaunch", {0.237, 0.568}},
      {"a trigger fires", {0.063, 0.141, 0.940}},
      {"move through the queue", {0.909, 0.209, 0.701}},
      {"move through the queue", {0.327, 0.135, 0.661}},
      {"drag a tile in the Icon Panel", {0.627, 0.313, 0.522}}}},
    // ---- A reorder whose drop slipped across a separator.
    // Moves out of Visible leave safetunnel next to the separator, with textinput the first icon
    // right of it. A reorder of safetunnel left of textinput whose first drop lands one slot left
    // lets it go left of the separator, in Hidden: the drag was posted, and the reorder reported
    // done with the icon in another section. It must see the slip and drag it back.
    {"AReorderWhoseDropSlipsPastTheSeparatorStaysInItsSection",
     {{"drag a tile in the Icon Panel", {0.500, 0.165, 0.289}},
      {"move through the queue", {0.015, 0.161, 0.572}},
      {"switch the Always Hidden section", {}},
      {"a drag stalls past the watchdog", {0.179, 0.531, 0.175, 0.417, 0.632}},
      {"drag a tile in the second menu bar", {0.096, 0.376, 0.028}},
      {"a drop one slot off", {0.110, 0.159, 0.187, 0.177, 0.941}},
      {"move through the queue", {0.143, 0.841, 0.644}},
      {"move through the queue", {0.296, 0.382, 0.477}},
      {"a drop one slot off", {0.061, 0.432, 0.740, 0.883, 0.241}}},
     // The reorder's drop slipped, and the icon stayed in its section.
     {"a reorder of"},
     {"→"}},
    // ---- The visibility rules (hide-all-other and the Always Hidden pins).
    // Battery, allow-listed, is moved into Always Hidden (which pins it) and the bar hidden; the
    // wake's enforcement takes it back out, through Hidden past the camera housing, to Visible,
    // clearing the pin. The person switches the rule off between the two legs: the move ends, the
    // enforcement puts the hidden state back, and all of it is still the rule's doing, not a
    // hidden icon shown nor a pin lost (seed 16424, step 5033: Weatherly).
    {"TheRuleSwitchedOffDuringItsEnforcementOwnsWhatThatEnforcementDid",
     {{"time passes", {0.9, 0.9}},
      {"switch the Always Hidden section", {}},
      {"hide-all-other on or off", {}},
      {"move through the queue", {0.0, 0.9, 0.0}},
      {"show or hide", {0.9}},
      {"sleep and wake", {0.1}},
      {"time passes", {0.5, 0.4}},
      {"hide-all-other on or off", {}}},
     {"hide-all-other off [com.apple.menuextra.battery: hidden → visible]"}},
    // Three allow-listed icons are moved into Always Hidden, and the wake's enforcement takes them
    // back out to Visible one after another, each through Hidden past the camera housing. The
    // person reorders two of them in the second menu bar between two of those moves: the storm
    // judged the reorder while the next move's icon stood in Hidden on its road, and blamed the
    // reorder for it (seed 43775 scripts, step 9403: SnapIt).
    {"AReorderDuringTheRulesEnforcementIsJudgedOnceItsMovesEnd",
     {{"switch the Always Hidden section", {}},
      {"hide-all-other on or off", {}},
      {"move through the queue", {0.0, 0.9, 0.1}},
      {"move through the queue", {0.0, 0.9, 0.3}},
      {"move through the queue", {0.0, 0.9, 0.5}},
      {"click main icon", {}},
      {"sleep and wake", {0.0}},
      {"time passes", {0.1, 0.22}},
      {"drag a tile in the second menu bar", {0.9, 0.9, 0.5}}},
     {"the second menu bar: a reorder of", "in alwaysHidden: moved"}},
    // A toggle during the first move after a start reveals the icons the start had just hidden;
    // the start's replay of hide-all-other then takes the allow-listed Battery back to Visible in
    // a series of moves, each of which holds the auto-rehide back and arms it again from its end:
    // the icons hide the rehide delay after the last of them, not after the toggle (seeds 53136
    // step 2076 and 55167 step 2416).
    {"ARevealDuringAMoveHidesAgainAfterTheProgramsLastMove",
     {{"time passes", {0.9, 0.9}},
      {"hide-all-other on or off", {}},
      {"move through the queue", {0.0, 0.0, 0.0}},
      {"relaunch", {0.1, 0.5}},
      {"something lands during a move", {0.0, 0.0, 0.6, 0.7, 0.99}}},
     {"a toggle lands during a move"}},
    // A hide during the first move after a wake: the wake's hide-all-other enforcement puts four
    // allow-listed icons back in Visible while two owners hang, so each of its moves waits out
    // their time-outs; its move budget lapses after 30 s, and every move after that is refused
    // under a shield of its own, the series and the replay's next attempts running for minutes.
    // The hide waits for all of it. The storm judged the hide 180 s after the move, in the middle
    // of one of those shields (seeds 64205 step 9095 and 880013 step 5130, a toggle there); and a
    // toggle's reveal by the rehide delay after a move 180 s on, while the series still ran.
    {"AHideDuringAWakesLongEnforcementIsJudgedOnceItEnds",
     wakeEnforcementUnderHangingOwners(
         {"something lands during a move", {0.1, 0.5, 0.5, 0.3, 0.2}}),
     {"a hide lands during a move"}},
    {"ARevealDuringAWakesLongEnforcementIsJudgedOnceItEnds",
     wakeEnforcementUnderHangingOwners(
         {"something lands during a move", {0.1, 0.5, 0.5, 0.7, 0.2}}),
     {"a toggle lands during a move"}},
    // With hide-all-other on, a relaunch found the ended manager still alive (seed 4711).
    {"QuitWithHideAllOtherOnLeavesNothingBehind",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.631, 0.376}},
      {"sleep and wake", {0.817}},
      {"click main icon", {}},
      {"drag the separator", {0.947}},
      {"drag an icon across", {0.257, 0.016}},
      {"move through the queue", {0.118, 0.003, 0.227}},
      {"relaunch", {0.021, 0.413}}}},
    // With hide-all-other on, a duplicate launch that yields found the preferences changed
    // (seed 1); and a task of the program killed while hide-all-other's launch repair ran still
    // waited a minute after the end.
    {"AYieldingLaunchWithHideAllOtherOnWritesNothing",
     {{"change a setting", {0.209, 0.631}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.182, 0.021}},
      {"relaunch", {0.328, 0.665}},
      {"launch an application", {0.936, 0.661}},
      {"click main icon", {}},
      {"click main icon", {}},
      {"change a setting", {0.812, 0.762}},
      {"pin or unpin", {0.226}},
      {"duplicate launch", {}}}},
    // An icon dragged into Hidden and pinned, then a sleep and a wake: the pin was gone
    // (seed 20240101). The program pins nothing outside Always Hidden (a move or a drag into the
    // section pins, a script pins an icon already there), and with hide-all-other on the wake's
    // repair moves an allow-listed icon back to Visible and drops a pin it finds on it; the
    // storm's pin now follows the program's own pin paths, so here it finds nothing to pin.
    {"APinHoldsAcrossAWake",
     {{"duplicate launch", {}},
      {"drag the separator", {0.982}},
      {"change a setting", {0.814, 0.467}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.219, 0.387}},
      {"pin or unpin", {0.200}},
      {"sleep and wake", {0.775}}}},
    // With hide-all-other on and an allow-listed icon dragged into Hidden, the rule switched off
    // right after a wake: the wake's repair still dragged the icon back to Visible (seed 2).
    {"SwitchingHideAllOtherOffStopsTheWakeRepair",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.426, 0.358}},
      {"sleep and wake", {0.588}},
      {"change a setting", {0.531, 0.785}},
      {"hide-all-other on or off", {}}}},
    // With hide-all-other on, an allow-listed icon moved into Hidden, then a wake: the repair
    // brought it back while a reorder waited for the running move (seed 36).
    {"AReorderMeanwhileTheWakeRepairMovesAnIcon",
     {{"hide-all-other on or off", {}},
      {"move through the queue", {0.052, 0.730, 0.458}},
      {"click main icon", {}},
      {"sleep and wake", {0.312}},
      {"time passes", {0.117, 0.105}},
      {"reorder", {0.595, 0.632, 0.718}}}},
    // With hide-all-other on, the person drags the allow-listed SafeTunnel into Hidden and a new
    // icon next to the separator; after a wake the rule takes SafeTunnel back to Visible while
    // the new icon flaps. Off the bar at the rule's drop, the new icon kept its stored position
    // while every icon on the bar, our separator too, was given a new one, and back on the bar it
    // stood right of the separator: where AppKit put it, as at a launch. The storm blamed the
    // program for it, a hidden icon in sight here, an icon out of its section in the seed
    // (13923, scripts, step 2955: storm68).
    {"AnIconOffTheBarAtTheRulesDropComesBackWhereItsStoredPositionPutsIt",
     {{"click main icon", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.1, 0.9}},
      {"launch an application", {0.9, 0.5}},
      {"drag an icon across", {0.1, 0.0}},
      {"click main icon", {}},
      {"sleep and wake", {0.0}},
      {"time passes", {0.1, 0.25}},
      {"an icon flaps", {0.34, 0.9}}},
     {"com.example.storm0.icon flaps 6 times", "[com.example.safetunnel.vpn: hidden → visible]",
      "[com.example.storm0.icon: hidden → visible]"}},
    // The same with the Always Hidden section on and an icon right of DayPeek quit since the
    // person's drop: back from its flap while the rule's move after a wake ran, DayPeek, the
    // left-most icon of Hidden, stood beyond the always-hidden separator's new position, in
    // Always Hidden. The move found it carried and took it back to Hidden, where the person had
    // it, and the storm blamed the move for that (34309, moves, flat screen, step 8234).
    {"AnIconBackFromAFlapBeyondTheSeparatorIsTakenBackWhereThePersonHadIt",
     {{"switch the Always Hidden section", {}},
      {"click main icon", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.1, 0.9}},
      {"quit an application", {0.1}},
      {"click main icon", {}},
      {"sleep and wake", {0.0}},
      {"time passes", {0.1, 0.25}},
      {"an icon flaps", {0.99, 0.1}}},
     {"com.example.daypeek.today flaps 2 times",
      "[com.example.daypeek.today comes back in alwaysHidden]"}},
    // With hide-all-other on, the person moved the allow-listed Weatherly into Always Hidden,
    // which pinned it; after a wake, a health repair's replay of the rule took it back to Visible
    // and dropped the pin, as the rule wants, and Weatherly quit before the bar was quiet: the
    // pins' check found no icon to judge the dropped pin by (seed 61598, moves, step 3585). The
    // same through each door that pins: a move before the wake, a move while the wake's replay
    // is pending, a pin of the icon already standing in Always Hidden.
    {"APinTheRuleTookBackIsJudgedWhereItsIconLeftTheBar",
     pinnedThenTakenBackThenQuit({{"move through the queue", {0.1, 0.9, 0.65}},
                                  {"show or hide", {0.9}},
                                  {"sleep and wake", {0.0}}}),
     {"com.example.dropsync quit"}},
    {"APinMadeWhileTheRulesReplayIsPendingIsJudgedWhereItsIconLeftTheBar",
     pinnedThenTakenBackThenQuit({{"show or hide", {0.9}},
                                  {"sleep and wake", {0.0}},
                                  {"move through the queue", {0.1, 0.9, 0.65}}}),
     {"com.example.dropsync quit"}},
    {"APinOfAnIconInAlwaysHiddenTheRuleTookBackIsJudgedWhereItsIconLeftTheBar",
     pinnedThenTakenBackThenQuit({{"move through the queue", {0.1, 0.9, 0.65}},
                                  {"pin or unpin", {0.5}},
                                  {"pin or unpin", {0.5}},
                                  {"show or hide", {0.9}},
                                  {"sleep and wake", {0.0}}}),
     {"com.example.dropsync quit"}},
    // DropSync stands in Always Hidden, a display is attached left of the laptop and made primary,
    // and the program is killed and started there: its first scan fills the menu bar's cache with
    // the laptop's icons 3,008 points right of the origin. The laptop is made primary again, and
    // the start-up's hide-all-other enforcement read the icons from that cache against a separator
    // measured afresh: every icon stood right of it, and the rule dragged DropSync out of Always
    // Hidden into Hidden (seed 9300 scripts, shrunk from step 4859 onwards).
    {"TheRuleReadsNoIconFromBeforeTheLaptopWasMadePrimary",
     {{"hide-all-other on or off", {}},
      {"change a setting", {0.303, 0.561}},
      {"hide-all-other on or off", {}},
      {"change a setting", {0.041, 0.273}},
      {"a drag ignored at one tap", {0.022, 0.454, 0.635, 0.543, 0.780}},
      {"attach a display", {0.696, 0.577}},
      {"hide-all-other on or off", {}},
      {"swap the primary", {}},
      {"change a setting", {0.242, 0.716}},
      {"relaunch", {0.266, 0.059}},
      {"swap the primary", {}},
      {"Accessibility fault", {0.227, 0.510, 0.995}},
      {"a trigger fires", {0.947, 0.426, 0.459}}},
     {"a script answers"}},
    // ---- A script's zone moves ("move icon to hidden" and its siblings, through the control
    // socket).
    // Opening the Icon Panel switched the Always Hidden section on, which took the Hidden icons
    // left of its separator; a script then asked for one of them in Hidden while the icons were
    // hidden, and got true without a drag: the icon stayed in Always Hidden (seed 40, step 20).
    {"AScriptsMoveToHiddenOfAnAlwaysHiddenIconMovesIt",
     {{"drag a tile in the Icon Panel", {0.694, 0.049, 0.381}},
      {"a script moves an icon", {0.803, 0.497, 0.822}}}},
    // The same after a health repair (seed 35, step 50).
    {"AScriptsMoveToHiddenAfterAHealthRepairMovesTheIcon",
     {{"drag a tile in the Icon Panel", {0.007, 0.760, 0.965}},
      {"health repair", {}},
      {"a script moves an icon", {0.805, 0.644, 0.373}}}},
    // ---- A move of the program's own still under way when the program quits: its drag went on
    // posting
    // after the process had ended, the drop re-keyed the bar with nobody left to make our stored
    // positions follow, and the next start put the separator right of SafeTunnel (seed 101). An
    // ended process's threads end with it: nothing it would post after its end reaches the bar.
    // The hotkey's move is still dragging when the relaunch quits the program.
    {"AMoveUnderWayAtAQuitPostsNothingAfterTheEnd",
     {{"hide-all-other on or off", {}},
      {"switch the Always Hidden section", {}},
      {"move through the queue", {0.460, 0.509, 0.032}},
      {"a trigger fires", {0.275, 0.239, 0.116}},
      {"drag a tile in the second menu bar", {0.160, 0.786, 0.138}},
      {"sleep and wake", {0.934}},
      {"launch an application", {0.537, 0.514}},
      {"press an icon's hotkey", {0.732, 0.203}},
      {"relaunch", {0.905, 0.197}}}},
    // ---- With the front application showing no menus of its own on a display without a camera
    // housing,
    // the hiding separator stretched over the empty bar left of the icons, so the person's dwell
    // and scroll there reached our own item and not the gesture monitor (seed 20240106, steps 1725
    // and 1731).
    // The external display made primary carries the bar; the application brought to the front
    // lists no menus, and the system menu alone stands at the bar's left end.
    {"ADwellBesideTheSystemMenuShowsTheHiddenIcons",
     {{"attach a display", {0.1, 0.9}},
      {"swap the primary", {}},
      {"activate an application", {0.99}},
      {"a gesture in the menu bar", {0.9, 0.5, 0.5}}}},
    {"AScrollBesideTheSystemMenuShowsTheHiddenIcons",
     {{"attach a display", {0.1, 0.9}},
      {"swap the primary", {}},
      {"activate an application", {0.99}},
      {"a gesture in the menu bar", {0.1, 0.9, 0.5}}}},
    // ---- A kill -9 while a move of the program's own is still dragging (seed 80, step 61): the
    // drag
    // body, on the global queue, went on posting after the process ended; its drop landed in a bar
    // without our items, every item took its distance there as its key, and the next start found
    // Battery right of the always-hidden separator. Every thread of a killed process ends with it.
    // The Icon Panel switches the Always Hidden section on and takes Battery and DropSync (both
    // allow-listed) into it; after the wake the audit moves ClipKeep out of Visible, then starts
    // dragging DropSync back into Visible, and the kill comes 0.1 s into that drag.
    {"AKillWhileAMoveDragsLeavesTheBarAsItWas",
     {{"hide-all-other on or off", {}},
      {"drag a tile in the second menu bar", {0.158, 0.698, 0.670}},
      {"move through the queue", {0.079, 0.649, 0.080}},
      {"drag a tile in the Icon Panel", {0.598, 0.358, 0.503}},
      {"sleep and wake", {0.210}},
      {"a gesture in the menu bar", {0.658, 0.690, 0.365}},
      {"relaunch", {0.303, 0.436}}}},
    // A health repair's replay of the hide-all-other rule drags Lingo and Weatherly from Visible
    // into Hidden, and the program is killed a moment after the second drop: the drop carried our
    // separator by the icon's room, but our separator's stored position was only written once the
    // bar had settled, so the next start stood it where it stood before the drop and SafeTunnel,
    // just left of it, came back in Visible (seed 880003, moves, step 3780).
    {"AKillRightAfterARulesDropKeepsTheSeparatorsNewPlace",
     {{"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"a drop one slot off", {0.170, 0.555, 0.499, 0.350, 0.275}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag a tile in the Icon Panel", {0.232, 0.301, 0.861}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag a tile in the second menu bar", {0.141, 0.620, 0.966}},
      {"hide-all-other on or off", {}},
      {"restart the Mac", {0.636}},
      {"attach a display", {0.921, 0.849}},
      {"click main icon", {}},
      {"drag an icon across", {0.641, 0.085}},
      {"drag an icon across", {0.969, 0.546}},
      {"relaunch", {0.790, 0.057}},
      {"switch the Always Hidden section", {}},
      {"health repair", {}},
      {"relaunch", {0.054, 0.369}}},
     {"kill -9, then a start"}},
    // A kill cut a pin's move into Always Hidden short with DropSync on its road, in Hidden; the
    // next start took it back into Always Hidden, where the person had pinned it, while a reorder
    // the person asked waited for that move: the start's doing, not the reorder's (seed 880006,
    // scripts, step 5217). The time that passes at the ninth step was a second menu bar's move
    // of the second StatMon out from under the housing, which failed there then and changed
    // nothing; it reaches Visible now.
    {"AStartsTakeBackDuringAReorderIsNotTheReorders",
     {{"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.580, 0.676}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.591, 0.633}},
      {"drag an icon across", {0.102, 0.457}},
      {"time passes", {0.9, 0.3}},
      {"attach a display", {0.408, 0.497}},
      {"switch Space", {}},
      {"click a tile in the Icon Panel", {0.804, 0.209, 0.151}},
      {"move through the queue", {0.649, 0.719, 0.031}},
      {"the main icon held off the bar", {0.979, 0.194}},
      {"detach the display", {}},
      {"pin or unpin", {0.609}},
      {"pin or unpin", {0.571}},
      {"switch Space", {}},
      {"relaunch", {0.253, 0.542}},
      {"reorder", {0.765, 0.090, 0.342}}},
     {"a reorder of", "dropsync.status: hidden → alwaysHidden"}},
    // ---- A move into Always Hidden that began while the hide-all-other enforcement of a wake
    // waited.
    // With hide-all-other on, a display came and went; the visibility replay's enforcement
    // revealed every section and waited. A move of Spotlight into Always Hidden began meanwhile
    // and revealed them for its own drags, and the enforcement, finding nothing to move, took
    // the reveal away under it: Always Hidden collapsed, the drag aimed at a seeded boundary and
    // let Spotlight go in Hidden, and with no live always-hidden boundary the failed move could
    // not even tell where Spotlight had started (seed 92, step 71: Wi-Fi Visible → Hidden).
    {"TheEnforcementKeepsTheRevealOfAMoveUnderWay",
     {{"hide-all-other on or off", {}},
      {"attach a display", {0.701, 0.910}},
      {"click a tile in the Icon Panel", {0.676, 0.301, 0.046}},
      {"move through the queue", {0.469, 0.886, 0.099}},
      {"detach the display", {}},
      {"click main icon", {}},
      {"move through the queue", {0.058, 0.563, 0.416}}}},
    // ---- The person Command-drags the main icon far left, applications launched afterwards put
    // their
    // icons right of it and carry it further from the right end than the distance stored for it,
    // and the next start took that for drift: the start-up recovery applied the launch-safe
    // positions and six icons changed section (seed 93, step 51).
    {"IconsLaunchedRightOfAMainIconDraggedFarLeftAreNoDriftAtTheNextStart",
     {{"launch an application", {0.445, 0.896}},
      {"switch the Always Hidden section", {}},
      {"launch an application", {0.478, 0.850}},
      {"a drag stalls past the watchdog", {0.545, 0.187, 0.378, 0.038, 0.372}},
      {"show or hide", {0.148}},
      {"drag the main icon", {0.982, 0.169}},
      {"launch an application", {0.093, 0.717}},
      {"launch an application", {0.538, 0.865}},
      {"relaunch", {0.806, 0.130}},
      {"move through the queue", {0.955, 0.775, 0.068}}}},
    // ---- Icons the person did not move stay in their sections.
    // DropSync quits; the person moves Spotlight, right of it, into Hidden, which carries the
    // separator past the place DropSync's stored position names. The Mac restarts and brings
    // DropSync back left of the separator, where its own position puts it: its application's
    // doing, as at any launch, not an icon the program moved (seed 57980, step 1173: SnapIt and
    // Weatherly, quit while icons between them and the always-hidden separator moved into
    // Always Hidden, came back there).
    {"AnApplicationThatComesBackWithTheMacLandsWhereItsOwnPositionPutsIt",
     {{"time passes", {0.9, 0.9}},
      {"move through the queue", {0.0, 0.0, 0.99}},
      {"quit an application", {0.02}},
      {"move through the queue", {0.0, 0.0, 0.5}},
      {"restart the Mac", {0.5}}},
     {"the Mac restarts [com.example.dropsync.status comes back in hidden]"}},
    // The hide-all-other rule's replay after a wake asks its first pass's moves again in its
    // second pass. The standard move dragged an icon already in Hidden towards the lane's edge
    // next to the separator once more; that drag was under way when the program was killed and
    // started again, and an icon changed sections (seed 20240104, step 913: the second drag let
    // go past the separator and carried the icon into Visible).
    {"AnIconAlreadyInItsSectionIsNotDraggedAgain",
     {{"click main icon", {}},
      {"reorder", {0.722, 0.644, 0.914}},
      {"switch the Always Hidden section", {}},
      {"drag an icon across", {0.613, 0.019}},
      {"hide-all-other on or off", {}},
      {"change a setting", {0.315, 0.265}},
      {"relaunch", {0.237, 0.568}},
      {"a trigger fires", {0.063, 0.141, 0.940}},
      {"move through the queue", {0.909, 0.209, 0.701}},
      {"drag a tile in the Icon Panel", {0.627, 0.313, 0.522}},
      {"sleep and wake", {0.121}},
      {"change a setting", {0.973, 0.835}},
      {"change a setting", {0.021, 0.099}},
      {"time passes", {0.846, 0.297}},
      {"a trigger fires", {0.037, 0.127, 0.745}},
      {"change a setting", {0.242, 0.200}},
      {"relaunch", {0.831, 0.496}},
      {"launch an application", {0.328, 0.708}},
      {"time passes", {0.861, 0.084}},
      {"drag an icon across", {0.290, 0.304}},
      {"duplicate launch", {}}}},
    // ---- A move of the program's own while the person drags a tile in the Icon Panel: the
    // person's
    // press and release in the panel reached the position follower between the move's Command-drag
    // events and made it lose the drop (seed 20240103, step 2221).
    // The wake's hide-all-other audit moves the icon the person's separator drag made Visible
    // back to Hidden while the person drags a tile in the Icon Panel; the relaunch after must
    // find the separator where that drop left it.
    {"AMovesDropUnderAnIconPanelDragIsWhatTheNextStartReads",
     {{"hide-all-other on or off", {}},
      {"relaunch", {0.842, 0.321}},
      {"drag the separator", {0.245}},
      {"sleep and wake", {0.834}},
      {"quit an application", {0.666}},
      {"time passes", {0.073, 0.160}},
      {"click main icon", {}},
      {"switch Space", {}},
      {"drag a tile in the Icon Panel", {0.393, 0.022, 0.200}},
      {"time passes", {0.829, 0.297}},
      {"relaunch", {0.923, 0.435}}}},
    // ---- The wake replay.
    // Hide-all-other on, an icon pinned, then a display attached on the left: the display change
    // opened the wake window, and the replay's pin audit never found the always-hidden boundary
    // (the always-hidden separator has no live frame while the bar is hidden or shown). The
    // window stayed open on the pins alone, and every attempt ran the allow-list's enforcement
    // again, every section shown and hidden about once a second for the window's 45 s; the quiet
    // check fell in one of those reveals, the separator's window still sliding from 10000 points
    // (seed 32).
    {"TheAllowListIsPutBackOnceWhilePinsWait",
     {{"drag a tile in the Icon Panel", {0.984, 0.814, 0.085}},
      {"drag a tile in the second menu bar", {0.217, 0.243, 0.989}},
      {"click main icon", {}},
      {"drag an icon across", {0.545, 0.988}},
      {"relaunch", {0.045, 0.672}},
      {"drag an icon across", {0.503, 0.648}},
      {"hide-all-other on or off", {}},
      {"an owner stops reacting", {0.742, 0.951, 0.276, 0.425, 0.479}},
      {"drag an icon across", {0.717, 0.691}},
      {"show or hide", {0.717}},
      {"attach a display", {0.608, 0.731}},
      {"a drag ignored at one tap", {0.428, 0.625, 0.469, 0.692, 0.839}},
      {"click main icon", {}},
      {"pin or unpin", {0.725}},
      {"click a tile in the Icon Panel", {0.344, 0.429, 0.456}},
      {"move through the queue", {0.684, 0.607, 0.720}},
      {"change a setting", {0.365, 0.473}},
      {"move through the queue", {0.322, 0.436, 0.022}},
      {"time passes", {0.953, 0.045}}}},
    // ---- The Always Hidden section.
    // A relaunch once the section is on kept every icon in its section (seeds 24 and 4711).
    {"ARelaunchAfterTheSectionIsSwitchedOnSeed24",
     {{"move through the queue", {0.891, 0.820, 0.211}},
      {"switch the Always Hidden section", {}},
      {"time passes", {0.750, 0.532}},
      {"relaunch", {0.979, 0.412}}}},
    {"ARelaunchAfterTheSectionIsSwitchedOnSeed4711",
     {{"launch an application", {0.866, 0.918}},
      {"reorder", {0.538, 0.719, 0.151}},
      {"time passes", {0.969, 0.465}},
      {"switch the Always Hidden section", {}},
      {"relaunch", {0.910, 0.109}}}},
    // Switching the section on leaves its zone out of sight (seeds 1234 and 7).
    {"TheSectionSwitchedOnSeed1234",
     {{"hide-all-other on or off", {}},
      {"click main icon", {}},
      {"attach a display", {0.417, 0.204}},
      {"switch the Always Hidden section", {}}}},
    {"TheSectionSwitchedOnSeed7",
     {{"hide-all-other on or off", {}},
      {"duplicate launch", {}},
      {"switch the Always Hidden section", {}},
      {"sleep and wake", {0.572}}}},
    // A move into Always Hidden moves that icon alone (seeds 35 and 17).
    {"AMoveIntoAlwaysHiddenSeed35",
     {{"switch the Always Hidden section", {}},
      {"relaunch", {0.714, 0.210}},
      {"drag the main icon", {0.473, 0.325}},
      {"move through the queue", {0.613, 0.845, 0.474}}}},
    {"AMoveIntoAlwaysHiddenSeed17",
     {{"change a setting", {0.396, 0.728}},
      {"hide-all-other on or off", {}},
      {"switch the Always Hidden section", {}},
      {"drag an icon across", {0.190, 0.632}},
      {"move through the queue", {0.357, 0.975, 0.314}},
      {"relaunch", {0.153, 0.624}}}},
    // A move out of Always Hidden is not undone by a validation that judged the order while the
    // move ran (seed 24 at 300 steps, step 285).
    {"AValidationDuringAMoveOutOfAlwaysHidden",
     {{"switch the Always Hidden section", {}},
      {"attach a display", {0.925, 0.107}},
      {"click main icon", {}},
      {"pin or unpin", {0.424}},
      {"move through the queue", {0.891, 0.820, 0.211}}}},
    // ---- A person's drag of the separator while the Always Hidden zone slides out of sight.
    // A health repair's hide-all-other moves raise a showAll, with the Hidden section empty after
    // the person's first separator drag; the person's second drag starts in the instant the
    // showAll ends, while the Always Hidden zone is still in sight. Dropped 38 points left of the
    // separator's centre, the separator went past the always-hidden separator, which then took its
    // 10000-point length and pushed our separator off the screen. The program's recovery of that
    // order reset the stored positions to the launch-safe pair, so a duplicate launch emptied
    // Visible (seed 20240101, shrunk from its first 1153 steps); without a start, our items stayed
    // unhealthy.
    {"ADuplicateLaunchKeepsVisible", separatorDraggedPastTheZone({"duplicate launch", {}})},
    {"OurItemsStayHealthy", separatorDraggedPastTheZone({"time passes", {0.9, 0.9}})},
};

class StormRows : public ::testing::TestWithParam<Row> {};

TEST_P(StormRows, EveryInvariantHolds) {
    const Row& row = GetParam();
    setDesktop(std::string(row.desktop ? row.desktop : ""));
    struct DesktopBack {
        ~DesktopBack() { setDesktop(std::nullopt); }
    } desktopBack;
    Outcome outcome;
    std::string report;
    if (row.seed) {
        const SeedSteps& seed = *row.seed;
        if (kSanitized && seed.longUnderSanitizer)
            GTEST_SKIP() << seed.count
                         << " storm steps outlast the test time-out under a sanitizer";
        if (seed.asFound) {
            outcome = play(generate(seed.seed, seed.count, seed.storm, false));
            report = outcome.text();
        } else {
            // A short seed's failure is shrunk for the report.
            Report played = run(seed.seed, seed.count, seed.count <= kHidingSteps, seed.storm);
            outcome = played.outcome;
            report = played.text();
        }
        if (seed.storm != Storm::hiding) {
            EXPECT_GT(outcome.figures.movesAsked, 0) << report;
        }
    } else {
        outcome = play(row.steps);
        report = outcome.text();
    }
    EXPECT_TRUE(outcome.failures.empty()) << report;
    EXPECT_EQ(outcome.figures.iconsLost, 0) << report;
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << report;
    if (!row.lastStepSays.empty() || !row.lastStepNeverSays.empty()) {
        ASSERT_FALSE(outcome.transcript.empty());
        const std::string& last = outcome.transcript.back();
        for (const auto& text : row.lastStepSays)
            EXPECT_NE(last.find(text), std::string::npos)
                << text << "\nthe last step: " << last << "\n"
                << report;
        for (const auto& text : row.lastStepNeverSays)
            EXPECT_EQ(last.find(text), std::string::npos) << text << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StormRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The generator is the seed's alone, and every operation it names exists.
TEST(StormSteps, ASeedGivesTheSameStepsAndEveryStepNamesAnOperation) {
    const auto steps = generate(99, 200);
    const auto again = generate(99, 200);
    const auto hiding = generate(99, 200, Storm::hiding);
    for (const auto& step : hiding)
        EXPECT_FALSE(isMoveEngineOperation(step.operation)) << step.operation;
    ASSERT_EQ(again.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(again[i].describe(), steps[i].describe());
        bool known = false;
        for (const auto& operation : operations())
            known = known || steps[i].operation == operation.name;
        EXPECT_TRUE(known) << steps[i].operation;
    }
}

/// Steps written as "operation (a, b, c); operation; …", as a report prints them.
std::vector<Step> stepsFrom(const std::string& text) {
    std::vector<Step> steps;
    std::stringstream all(text);
    std::string part;
    while (std::getline(all, part, ';')) {
        const auto open = part.find('(');
        std::string name = part.substr(0, open);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty())
            continue;
        Step step{name, {}};
        if (open != std::string::npos) {
            std::stringstream arguments(part.substr(open + 1, part.find(')') - open - 1));
            std::string argument;
            while (std::getline(arguments, argument, ','))
                step.arguments.push_back(std::stod(argument));
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

/// "1-40,57" as its seeds.
std::vector<std::uint64_t> seedsFrom(const std::string& text) {
    std::vector<std::uint64_t> seeds;
    std::stringstream all(text);
    std::string part;
    while (std::getline(all, part, ',')) {
        const std::size_t dash = part.find('-');
        const std::uint64_t low = std::stoull(part.substr(0, dash));
        const std::uint64_t high =
            dash == std::string::npos ? low : std::stoull(part.substr(dash + 1));
        for (std::uint64_t seed = low; seed <= high; ++seed)
            seeds.push_back(seed);
    }
    return seeds;
}

// Plays what the environment names: the steps STORM_PLAY lists, or the seeds STORM_SEEDS lists
// (STORM_STEPS steps each, 80 when unset, in STORM_MODE: hiding, moves or scripts, scripts when
// unset), shrunk on a failure unless STORM_NO_SHRINK is set, and towards the invariant
// STORM_SHRINK_FOR names when it is; STORM_TRANSCRIPT prints every step, STORM_ECHO_LOGS the
// program's logs with them.
TEST(StormRows, DISABLED_WhatTheEnvironmentNames) {
    if (const char* text = std::getenv("STORM_PLAY")) {
        const Outcome outcome = play(stepsFrom(text));
        std::fputs(outcome.text().c_str(), stdout);
        EXPECT_TRUE(outcome.failures.empty());
        return;
    }
    const char* seeds = std::getenv("STORM_SEEDS");
    if (!seeds)
        GTEST_SKIP() << "neither STORM_PLAY nor STORM_SEEDS names anything to play";
    const char* steps = std::getenv("STORM_STEPS");
    const std::string mode = std::getenv("STORM_MODE") ? std::getenv("STORM_MODE") : "scripts";
    const Storm storm = mode == "hiding"  ? Storm::hiding
                        : mode == "moves" ? Storm::moves
                                          : Storm::scripts;
    for (std::uint64_t seed : seedsFrom(seeds)) {
        Report report = run(seed, steps ? std::atoi(steps) : 80,
                            std::getenv("STORM_NO_SHRINK") == nullptr, storm);
        std::fputs(report.text().c_str(), stdout);
        if (std::getenv("STORM_TRANSCRIPT"))
            for (const auto& line : report.outcome.transcript)
                std::printf("    %s\n", line.c_str());
        EXPECT_TRUE(report.outcome.failures.empty()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace tovelin::storm
