/*
 * Wraps the caller's binding in a second one whose setter also applies the new value, so the
 * toggle needs no knowledge of the policy.
 */
#include "uikit/settings/VellDockIconToggle.h"

#include "uikit/settings/CompactRows.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {

using namespace platform::ui;

Node VellDockIconToggle::body(Scope&) const {
    Binding<bool> stored = showDockIcon;
    // Both closures copy the binding, so neither depends on this view outliving the call.
    Binding<bool> applying([stored] { return stored.get(); },
                           [stored](bool value) {
                               stored.set(value);
                               VellActivationPolicy::apply(value);
                           });
    return view(CompactToggle{"Show app in Dock", std::nullopt, Color::white(), applying})
        .help("Show this app's icon in the Dock and Cmd+Tab switcher");
}

}  // namespace tovelin
