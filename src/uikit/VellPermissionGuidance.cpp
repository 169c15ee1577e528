/*
 * Turns a permission kind into a System Settings URL and draws the card whose buttons open it. A
 * destination goes through privacyAnchor() and url() when an action is made, so the action carries
 * only the finished address. A click, perform() or open() then passes an address to openURL(), the
 * one place here that talks to the workspace. The card's body stacks heading, message, steps and
 * buttons and holds no state. A new enumerator must be added by hand to the list, to rawValue()
 * and to privacyAnchor().
 */
#include "uikit/VellPermissionGuidance.h"

#include "platform/system/Workspace.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;

const std::vector<VellSystemSettingsDestination>& allDestinations() {
    using D = VellSystemSettingsDestination;
    static const std::vector<D> all = {D::accessibility,   D::automation,     D::screenRecording,
                                       D::microphone,      D::camera,         D::photos,
                                       D::filesAndFolders, D::fullDiskAccess, D::loginItems};
    return all;
}

std::string rawValue(VellSystemSettingsDestination destination) {
    using D = VellSystemSettingsDestination;
    switch (destination) {
        case D::accessibility:
            return "accessibility";
        case D::automation:
            return "automation";
        case D::screenRecording:
            return "screenRecording";
        case D::microphone:
            return "microphone";
        case D::camera:
            return "camera";
        case D::photos:
            return "photos";
        case D::filesAndFolders:
            return "filesAndFolders";
        case D::fullDiskAccess:
            return "fullDiskAccess";
        case D::loginItems:
            return "loginItems";
    }
    return "accessibility";
}

namespace {

// Some anchors differ from the case name: screenRecording gives ScreenCapture and fullDiskAccess
// gives AllFiles. An empty result makes url() return the login items address.
std::optional<std::string> privacyAnchor(VellSystemSettingsDestination destination) {
    using D = VellSystemSettingsDestination;
    switch (destination) {
        case D::accessibility:
            return "Accessibility";
        case D::automation:
            return "Automation";
        case D::screenRecording:
            return "ScreenCapture";
        case D::microphone:
            return "Microphone";
        case D::camera:
            return "Camera";
        case D::photos:
            return "Photos";
        case D::filesAndFolders:
            return "FilesAndFolders";
        case D::fullDiskAccess:
            return "AllFiles";
        case D::loginItems:
            return std::nullopt;
    }
    return std::nullopt;
}

void openURL(const std::string& address) {
    (void)platform::system::Workspace::shared().open(address);
}

Node actionButton(const VellPermissionAction& a) {
    // The click handler captures its own copy of the address, because it can run after the
    // referenced action is gone.
    std::string address = a.url;
    return Button(a.title, a.systemImage, [address] { openURL(address); })
        .buttonStyle(VellActionButtonStyle(a.prominent))
        .controlSize(ControlSize::small)
        .help(a.help);
}

// The index counts from 0 and the badge from 1, so index 0 shows 1. Top alignment keeps the badge
// beside the first line when a long step wraps.
Node stepRow(std::size_t index, const std::string& step, const Color& color) {
    return HStack(Text(std::to_string(index + 1))
                      .font(Font::system(14, Font::Weight::bold, Font::Design::rounded))
                      .foreground(Color::white())
                      .frame(24, 24)
                      .background(Circle().fill(color.opacity(0.32))),
                  Text(step)
                      .font(Font::system(14, Font::Weight::medium))
                      .foreground(Color::white())
                      .fixedSize(false, true))
        .spacing(10)
        .alignment(Alignment::top());
}

}  // namespace

std::string url(VellSystemSettingsDestination destination) {
    if (auto anchor = privacyAnchor(destination))
        return "x-apple.systempreferences:com.apple.preference.security?Privacy_" + *anchor;
    return "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
}

void open(VellSystemSettingsDestination destination) {
    openURL(url(destination));
}

VellPermissionAction VellPermissionAction::make(std::string title, std::string systemImage,
                                                VellSystemSettingsDestination destination,
                                                std::optional<std::string> help, bool prominent) {
    // Inside the struct a plain url would name the string member, so the free function needs its
    // namespace. Its string result selects the overload below, which fills in the action.
    return make(std::move(title), std::move(systemImage), tovelin::url(destination),
                std::move(help), prominent);
}

VellPermissionAction VellPermissionAction::make(std::string title, std::string systemImage,
                                                std::string address,
                                                std::optional<std::string> help, bool prominent) {
    VellPermissionAction a;
    a.id = platform::Uuid::random();
    // Must come before title is moved from, because the default text reads it: the title Camera
    // gives "Open Camera." A help text that is present but empty is kept as it is.
    a.help = help ? std::move(*help) : "Open " + title + ".";
    a.title = std::move(title);
    a.systemImage = std::move(systemImage);
    a.url = std::move(address);
    a.prominent = prominent;
    return a;
}

void VellPermissionAction::perform() const {
    openURL(url);
}

Node VellPermissionGuidanceView::body(Scope&) const {
    Node heading = HStack(Symbol(icon)
                              .font(Font::system(22, Font::Weight::semibold))
                              .foreground(iconColor)
                              .frame(28, 28),
                          Text(title)
                              .font(Font::system(21, Font::Weight::bold, Font::Design::rounded))
                              .foreground(Color::white())
                              .lineLimit(2)
                              .minimumScaleFactor(0.86))
                       .spacing(12)
                       .alignment(Alignment::center());
    Node text = vellHelp(Text(message)
                             .font(Font::system(14, Font::Weight::medium))
                             .foreground(Color::white())
                             .fixedSize(false, true),
                         message);
    Node stepsSection;
    // Without steps the section is not built, so no Steps header appears above an empty list.
    if (!steps.empty()) {
        std::vector<Node> rows;
        // Rows are identified by position, so two steps with the same text still get distinct ids;
        // inserting a step shifts the ids of those after it.
        for (std::size_t i = 0; i < steps.size(); ++i)
            rows.push_back(stepRow(i, steps[i], iconColor).id(std::to_string(i)));
        Node column = VStack(std::move(rows))
                          .alignment(Alignment::leading())
                          .spacing(10)
                          .padding(EdgeInsets::symmetric(12, 10));
        stepsSection = view(CompactSection{"Steps", "list.number", iconColor, {std::move(column)}});
    }
    Node buttons;
    // One action alone is enough for the row, with Empty() in the other slot. The spacer takes up
    // the remaining width and holds the buttons at the leading edge.
    if (primaryAction || secondaryAction) {
        buttons = HStack(primaryAction ? actionButton(*primaryAction) : Empty(),
                         secondaryAction ? actionButton(*secondaryAction) : Empty(), Spacer(0))
                      .spacing(10)
                      .alignment(Alignment::center());
    }
    // Order matters in this chain: padding comes before the width limit, so 640 includes it and
    // the content gets at most 640 - 2 * 22 = 596. Background and border follow the frame and
    // therefore cover the padded card.
    return VStack(std::move(heading), std::move(text), std::move(stepsSection), std::move(buttons))
        .alignment(Alignment::leading())
        .spacing(16)
        .padding(22)
        .frame(mod::Frame{.maxWidth = 640, .alignment = Alignment::leading()})
        .background(RoundedRectangle(14, true).fill(VellColors::deepNavy().opacity(0.74)))
        .overlay(RoundedRectangle(14, true).stroke(Color::white().opacity(0.14), 1));
}

}  // namespace tovelin
