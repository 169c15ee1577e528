#pragma once
// The sheet that shows what an import would change before anything is applied: where the file
// comes from, how many icons it shows, hides and always hides (or that it has no visibility
// rules), what else it brings, and a warning when it would let scripts control the system; then
// Cancel and Import (Return). It serves every import source: the system's own archive and
// settings file, and another manager's profile.
//
// No state of its own: it is rebuilt from `plan` whenever shown, neither closes itself nor
// applies anything; the settings window's two closures do. Main thread.
#include <functional>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "settings/TovelinImportPreviewPlan.h"

namespace tovelin {

struct ImportPreviewSheet {
    TovelinImportPreviewPlan plan;
    std::function<void()> onCancel;
    std::function<void()> onImport;

    /// Some behaviour line turns on the script trigger (any case).
    bool enablesScriptControl() const;
    platform::ui::Node body(platform::ui::Scope&) const;
};

}  // namespace tovelin
