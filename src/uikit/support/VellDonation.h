#pragma once
// The library's donation link: the maker's donation page (`VellDonation::url`), a small capsule
// "Donate" button that opens an address in the browser (`VellStickyDonateButton`, found by the
// accessibility identifier "sticky-donate"), and `stickyDonateButton`, which pins such a button to
// the bottom-trailing corner of any view without changing that view's size. The About view's
// Donate row carries the button; the row decides whether it is shown. Main thread.
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

struct VellDonation {
    /// The donation page on GitHub Sponsors (a library setting, created on first use).
    static const std::string& url();
};

struct VellStickyDonateButton {
    std::string url;  // what the button opens, whatever `VellDonation::url` is
    bool operator==(const VellStickyDonateButton&) const = default;
    platform::ui::Node body(platform::ui::Scope&) const;
};

/// `content` with a `VellStickyDonateButton` of `url` laid over its bottom-trailing corner, inset
/// by the two paddings.
platform::ui::Node stickyDonateButton(platform::ui::Node content, std::string url,
                                      double trailingPadding, double bottomPadding);

}  // namespace tovelin
