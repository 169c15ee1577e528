/*
 * Attaches one string to a view as both tooltip and hint, and lays out a wrapping help paragraph.
 */
#include "uikit/VellHelp.h"

#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

Node vellHelp(Node view, const std::string& text) {
    return std::move(view).help(text).accessibilityHint(text);
}

Node VellInlineHelp::body(Scope&) const {
    // Padding comes after the full-width frame, so the insets lie outside it and the text wraps
    // within what remains.
    return Text(text)
        .font(VellTypography::bodyMedium())
        .foreground(VellTypography::primaryOnDark())
        .fixedSize(false, true)
        .maxWidthInfinity(Alignment::leading())
        .multilineTextAlignment(TextAlignment::leading)
        .padding(Edges::horizontal, 14)
        .padding(Edges::bottom, 4)
        .accessibilityLabel(text);
}

}  // namespace tovelin
