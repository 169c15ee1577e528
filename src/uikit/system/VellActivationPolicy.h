#pragma once
// Switches the application between the regular activation policy (a Dock icon, an entry in the
// Command-Tab switcher) and the accessory one, from one Boolean the caller keeps
// (`showDockIcon`). Besides the immediate `apply`, two entry points start a short chain of timed
// re-checks that put the wanted policy back whenever something changed it meanwhile: at launch
// (11 checks 0.35 s apart) and after a window closes (5 checks from 0.1 s). Chains run side by
// side; none is cancelled or merged, each re-asserts its own value. While the shared application
// object does not exist yet, a chain retries every 0.1 s, spending one check per retry.
//
// Nothing changes in a continuous-integration run ("CI" or "GITHUB_ACTIONS" set, whatever the
// value) or a test run (VellDistribution.h). Hiding the Dock icon never activates the
// application. Main thread; the delays are task sleeps on the main loop.
#include "platform/appkit/RunningApplication.h"

namespace tovelin {

struct VellActivationPolicy {
    /// Sets the policy at once (without comparing first) and, when showing, activates.
    static void apply(bool showDockIcon);
    /// A chain of 10 re-checks after a first one on the next turn of the main loop.
    static void applyAtLaunch(bool showDockIcon);
    /// A chain of 4 re-checks after a first one 0.1 s from now.
    static void scheduleApply(bool showDockIcon);
    /// One check (set only when it differs) and, while checks remain, the next one scheduled.
    static void enforce(bool showDockIcon, int remainingChecks);
    static bool isAutomatedEnvironment();

    static platform::appkit::ApplicationActivationPolicy wantedPolicy(bool showDockIcon);
};

}  // namespace tovelin
