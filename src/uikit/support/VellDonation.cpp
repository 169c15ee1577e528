/*
 * Builds the capsule "Donate" button and lays it over the corner of another view. The address
 * comes from the caller and travels through the button into its press handler, which hands it to
 * the workspace to open; VellDonation::url is only a source a caller may use for it.
 */
#include "uikit/support/VellDonation.h"

#include "platform/system/Workspace.h"
#include "uikit/VellColors.h"
#include "uikit/support/VellProjectLinks.h"

namespace tovelin {

using namespace platform::ui;

const std::string& VellDonation::url() {
    return VellProjectLinks::donationURL();
}

Node VellStickyDonateButton::body(Scope&) const {
    // One shape serves both the fill and the outline, so their edges coincide.
    Shape capsule = Shape::capsule(true);
    Node label = HStack(Symbol("heart.fill").font(Font::system(13, Font::Weight::bold)),
                        Text("Donate").font(Font::system(13, Font::Weight::bold)))
                     .spacing(6)
                     .foreground(Color::white())
                     .padding(EdgeInsets{8, 12, 8, 12})
                     .background(Fill(VellColors::brandTeal()).clipShape(capsule))
                     .overlay(ShapeView(capsule).stroke(Color::white().opacity(0.28), 1))
                     .shadow(Color::black().opacity(0.28), 10, 0, 4);
    // The handler captures a copy of the address, so it does not depend on this struct living
    // until the press.
    return Button(std::move(label),
                  [address = url] { platform::system::Workspace::shared().open(address); })
        .buttonStyle(ButtonStyle::plain())
        .testId("sticky-donate")
        .accessibilityLabel("Donate")
        .help("Donate on GitHub Sponsors");
}

Node stickyDonateButton(Node content, std::string url, double trailingPadding,
                        double bottomPadding) {
    // The paddings belong to the button, not to the content, and push it inwards from the corner:
    // 16 and 12 leave 16 points to the trailing edge and 12 to the bottom.
    return std::move(content).overlay(view(VellStickyDonateButton{std::move(url)})
                                          .padding(Edges::trailing, trailingPadding)
                                          .padding(Edges::bottom, bottomPadding),
                                      Alignment::bottomTrailing());
}

}  // namespace tovelin
