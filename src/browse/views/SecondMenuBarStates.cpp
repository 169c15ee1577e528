// The second menu bar's state panels and its usage help.
#include "browse/views/SecondMenuBarView.h"

#include "menubar/scan/AccessibilityService.h"
#include "uikit/VellButtons.h"

namespace tovelin {

namespace ui = platform::ui;

// Which of the two panels appears depends on isRefreshing alone; no icon count reaches this type,
// so the caller must build it just when the rows are empty.
ui::Node SecondMenuBarEmptyState::body(ui::Scope&) const {
    // A running scan wins over the empty message, so the first scan after opening reads
    // "Scanning..." and not "No icons found" before its result is in.
    if (isRefreshing) {
        return ui::VStack(ui::ProgressView().controlSize(ui::ControlSize::small),
                          ui::Text("Scanning...")
                              .font(ui::Font::system(11))
                              .foreground(palette.textSecondary))
            .spacing(6);
    }
    return ui::VStack(ui::Symbol("menubar.rectangle")
                          .font(ui::Font::system(18))
                          .foreground(palette.textMuted),
                      ui::Text("No icons found")
                          .font(ui::Font::system(11, ui::Font::Weight::medium))
                          .foreground(palette.textSecondary))
        .spacing(6);
}

// The two buttons do separate jobs: Grant opens the settings pane and does not call onRetry, so
// after granting, the refresh button is what tells the host to look again.
ui::Node SecondMenuBarAccessibilityPrompt::body(ui::Scope&) const {
    // Copied into a local so that the button's handler owns its callback and does not depend on
    // this prompt still existing when it is clicked.
    const auto retry = onRetry;
    return ui::HStack(
               ui::Symbol("hand.raised.circle.fill")
                   .font(ui::Font::system(16))
                   .foreground(ui::Color::orange()),
               ui::VStack(ui::Text("Grant Access")
                              .font(ui::Font::system(11, ui::Font::Weight::medium))
                              .foreground(palette.textPrimary),
                          ui::Text("Required to detect icons")
                              .font(ui::Font::system(11))
                              .foreground(palette.textSecondary))
                   .alignment(ui::Alignment::leading())
                   .spacing(1),
               ui::Spacer(),
               ui::Button("Grant",
                          [] { (void)AccessibilityService::shared()->openAccessibilitySettings(); })
                   .controlSize(ui::ControlSize::small)
                   .buttonStyle(VellActionButtonStyle(true)),
               ui::Button(ui::Symbol("arrow.clockwise"),
                          [retry] {
                              // The host may leave onRetry empty, and calling an empty
                              // std::function throws std::bad_function_call.
                              if (retry)
                                  retry();
                          })
                   .controlSize(ui::ControlSize::small)
                   .accessibilityLabel("Refresh"))
        .spacing(8);
}

// The numbered lines describe click, drag, right-click and chips as the rows wire them, so a
// change to one of those interactions needs a change of wording here.
ui::Node SecondMenuBarUsageHelp::body(ui::Scope&) const {
    return ui::VStack(ui::Text("How Browse Icons works")
                          .font(ui::Font::system(13, ui::Font::Weight::semibold))
                          .foreground(ui::Color::primary()),
                      ui::Text("1. Click any icon here to open it."),
                      ui::Text("2. Drag an icon into another row to move it there."),
                      ui::Text("3. Right-click an icon for more actions."),
                      ui::Text("4. Use the chips above to show or hide rows."))
        .alignment(ui::Alignment::leading())
        .spacing(8)
        .font(ui::Font::system(12))
        .padding(12)
        .frame(ui::mod::Frame{.width = 280, .alignment = ui::Alignment::leading()});
}

}  // namespace tovelin
