#pragma once
// The hiding storm: what a person and the system do to a menu bar over a long afternoon, played
// against the program on the default desktop from a seed, with faults injected, while the
// desktop's own truth is checked after every step and every 50 ms of virtual time.
//
// It is three tables and a loop:
// - operations: what can happen (a click on the main icon, show and hide, a person's
//   Command-drag of an icon across the separator, of the separator or of our main icon, a
//   relaunch, kill -9 and a start, a duplicate launch, sleep and wake, displays attached,
//   detached and made primary, applications activated, launched and quit, a Space switch, a
//   health repair, a profile saved and applied, a settings change, time passing) and the faults
//   (an application that answers Accessibility slowly or not at all, the Accessibility
//   permission revoked for a while, a flapping icon, a failed save). The move engine's own
//   requests play too: zone moves through the move queue between every pair of sections (Always
//   Hidden while its section is on), reorders within a section, the Always Hidden section
//   switched on and off, pins and unpins, the hide-all-other rule switched on (its allow-list
//   taken from the Visible icons) and off. With every operation, script commands move icons, and
//   hides, toggles, script triggers and script commands land while a move runs.
//   Each draws its arguments from the seed when the sequence is generated and finds what it acts
//   on when it is played, so any part of a sequence still plays (shrinking relies on it);
// - invariants: what must hold, checked through the probe (DesktopTruth.h) — on every sample
//   (no hidden icon in sight while the program says hidden, the Always Hidden zone out of sight,
//   at most one Command-drag in flight), after each move (a move reported successful put the
//   icon in the section asked, one reported failed changed no section), or once the bar has been
//   quiet for a while (every icon in the section the last arrangement left it in — a verified
//   move is the person's new arrangement, and with hide-all-other on an icon may go where the
//   allow-list puts it —, nothing visible under the camera housing, our items healthy, the pins
//   held across relaunches and wakes);
// - the rig: the desktop, the program as a process, the person's last arrangement, the figures.
// A later issue adds its operations (the browse windows' drags, activations, hotkeys, triggers)
// and invariants to the tables; the loop, the shrinking and the report stay as they are.
//
// `play` runs one sequence in a fresh world; `run` generates, plays and, on a failure, shrinks
// the sequence to a short one that still fails, for the report (seed and steps). Main thread;
// virtual time only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin::storm {

class Rig;

/// One generated step: the operation by name and the arguments drawn for it (each in [0, 1)).
struct Step {
    std::string operation;
    std::vector<double> arguments;
    std::string describe() const;
};

struct Operation {
    const char* name;
    /// How often the generator picks it, relative to the others.
    double weight;
    /// How many arguments it draws.
    int arguments;
    /// Whether it is a fault the system inflicts (counted apart).
    bool fault;
    /// Plays the step; returns what it did (empty when it found nothing to act on).
    std::function<std::string(Rig&, const std::vector<double>&)> play;
};

enum class When { everySample, whenQuiet };

struct Invariant {
    const char* name;
    When when;
    /// A violation's description, or none.
    std::function<std::optional<std::string>(Rig&)> check;
};

/// The figures of a run.
struct Figures {
    long steps = 0;
    long faults = 0;
    long failures = 0;
    /// Icons found in another section than the last arrangement left them in.
    long iconsLost = 0;
    /// Sampled frames in which a hidden icon was in sight while the program said hidden.
    long hiddenIconFlashes = 0;
    /// Own items replaced while the program ran (a recreation, a recycled namespace).
    long recreations = 0;
    /// Moves asked of the move engine (zone moves through the queue and reorders), and those
    /// the desktop shows in the section asked.
    long movesAsked = 0;
    long movesVerified = 0;
    Figures& operator+=(const Figures& other);
};

struct Failure {
    long step = 0;
    std::string invariant;
    std::string what;
};

struct Outcome {
    Figures figures;
    std::vector<Failure> failures;
    /// The steps as they played, with what each did.
    std::vector<std::string> transcript;
    /// The transcript, then each failure with its step: what a failed expectation prints.
    std::string text() const;
};

const std::vector<Operation>& operations();
const std::vector<Invariant>& invariants();

/// Which operations a seed draws from: the hiding storm's alone (the sequences its seeds gave
/// before the move engine's operations joined), those and the move engine's (the sequences its
/// seeds gave before the script commands' moves joined), or every operation.
enum class Storm { hiding, moves, scripts };
/// Whether the operation is one of the move engine's requests (moves, reorders, the Always
/// Hidden section, pins, hide-all-other, a script's zone move).
bool isMoveEngineOperation(std::string_view name);
/// Whether the operation arrives as a script command (through the control socket's door), or
/// lands (a script's command, a hide, a trigger) while a move runs.
bool isScriptOperation(std::string_view name);

/// Whether the operation is one of the whole machine's (a restart of the Mac, our main icon
/// held off the bar): the sequences seeds gave before these joined leave them out.
bool isMachineOperation(std::string_view name);

/// The steps a seed gives (without the whole machine's operations, as the seed gave them before
/// those joined, when `machineEvents` is false).
std::vector<Step> generate(std::uint64_t seed, int count, Storm storm = Storm::moves,
                           bool machineEvents = true);
/// Plays the steps in a fresh world (the default desktop unless `setDesktop` or STORM_DESKTOP
/// names another, the program launched first).
Outcome play(const std::vector<Step>& steps);
/// The shortest part of `steps` found that still fails.
std::vector<Step> shrink(const std::vector<Step>& steps);
/// The same, keeping only sequences that break `invariant` (any, when null): the shrinker
/// otherwise follows whichever failure a shorter sequence finds first. The one-argument form
/// follows the invariant STORM_SHRINK_FOR names.
std::vector<Step> shrink(const std::vector<Step>& steps, const char* invariant);

struct Report {
    std::uint64_t seed = 0;
    Outcome outcome;
    /// On a failure: the shrunk sequence and what it gave.
    std::vector<Step> shrunk;
    std::optional<Outcome> shrunkOutcome;
    std::string text() const;
};

/// Generates `count` steps from `seed`, plays them, and shrinks a failing sequence when asked.
Report run(std::uint64_t seed, int count, bool shrinkFailures = true, Storm storm = Storm::moves);

/// Called after every step `play` plays, while set (the long run measures its memory by it).
void setStepObserver(std::function<void()> observer);

/// The desktop the plays after it start on, while set: "flat", "wide" or "external" (a variant of
/// the default desktop, see STORM_DESKTOP); else the one STORM_DESKTOP names, else the default.
void setDesktop(std::optional<std::string> desktop);

}  // namespace tovelin::storm
