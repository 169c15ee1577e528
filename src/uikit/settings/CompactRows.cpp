/*
 * Builds the node trees for the settings rows, the section card and the scrolling page. The two
 * row types share the file-local helpers for icon, label and insets, which keeps their grids
 * equal: CompactRow stacks the parts itself, while CompactToggle hands its label to a toggle style
 * that adds the icon and the switch. The free functions wrap their arguments in the component
 * types, whose bodies then produce the layout. Nothing here stores a value; a toggle reads and
 * writes through its binding.
 */
#include "uikit/settings/CompactRows.h"

#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

namespace {

// As a maximum width or height this lets a frame take all the space its parent offers.
constexpr double compactUnbounded = std::numeric_limits<double>::infinity();

// Without an icon no 24 pt column is reserved, so labels line up only among rows that all have an
// icon or all lack one.
Node iconBox(const std::optional<std::string>& icon, const Color& color) {
    if (!icon)
        return Empty();
    return Symbol(*icon)
        .font(Font::system(13, Font::Weight::semibold))
        .foreground(color)
        .frame(mod::Frame{.width = 24});
}

// Priority 0 is below the 1 given to the trailing control and the switch, so in a narrow row the
// control gets its width first and the label wraps, to two lines at most.
Node rowLabel(const std::string& label) {
    return Text(label)
        .font(VellTypography::bodySemibold())
        .foreground(VellTypography::primaryOnDark())
        .lineLimit(2)
        .multilineTextAlignment(TextAlignment::leading)
        .layoutPriority(0);
}

Node rowInsets(Node row) {
    return std::move(row).padding(EdgeInsets::symmetric(14, 12));
}

ToggleStyle compactToggleStyle(std::optional<std::string> icon, Color iconColor) {
    ToggleStyle style;
    style.name = "CompactToggle";
    // The closure holds its own copies of the icon and colour, because the style outlives this
    // call. The switch is hidden from accessibility since CompactToggle describes the whole row as
    // one element.
    style.makeBody = [icon, iconColor](Node label, const ToggleConfiguration& c) {
        return HStack(iconBox(icon, iconColor), std::move(label), Spacer(8),
                      VellSwitch(c.isOn)
                          .accessibilityHidden(true)
                          .fixedSize(true, false)
                          .layoutPriority(1))
            .spacing(10)
            .alignment(Alignment::center());
    };
    return style;
}

}  // namespace

Node VellSwitch(bool isOn) {
    Node track =
        Capsule(true)
            .fill(isOn ? Paint(VellColors::accentBlue()) : Paint(Color::white().opacity(0.28)))
            .frame(48, 26);
    // The knob with its padding measures 20 + 2 × 3 = 26 pt, exactly the track's height. Aligning
    // that 26 pt box in the 48 pt track puts the knob's left edge at 3 pt when off and at 48 - 26
    // + 3 = 25 pt when on, so the gap to the edge is 3 pt either way.
    Node knob = Circle().fill(Color::white()).frame(20, 20).padding(3);
    return ZStack(std::move(track), std::move(knob))
        .alignment(isOn ? Alignment::trailing() : Alignment::leading())
        .attribute("switch.isOn", isOn);
}

Node CompactRow::body(Scope&) const {
    // The content is copied, not moved, because body is const and the component must keep its
    // node.
    Node trailing = Node(content)
                        .font(VellTypography::bodyMedium())
                        .foreground(VellTypography::primaryOnDark())
                        .controlSize(ControlSize::regular)
                        .frame(mod::Frame{.minWidth = 0, .alignment = Alignment::trailing()})
                        .layoutPriority(1);
    Node row = HStack(iconBox(icon, iconColor), rowLabel(label), Spacer(8), std::move(trailing))
                   .spacing(10)
                   .alignment(Alignment::center())
                   .font(VellTypography::bodySemibold())
                   .controlSize(ControlSize::regular);
    return rowInsets(std::move(row)).maxWidthInfinity(Alignment::leading());
}

Node CompactToggle::body(Scope&) const {
    // Read once here for the spoken value; the toggle itself gets the binding, through which a tap
    // writes.
    bool on = isOn.get();
    // One accessibility element for the whole row: its label, "On" or "Off", a button; a tap
    // anywhere in the row, empty space included, toggles.
    Node toggle = Toggle(rowLabel(label), isOn)
                      .toggleStyle(compactToggleStyle(icon, iconColor))
                      .contentShape(Shape::rectangle())
                      .font(VellTypography::bodyMedium())
                      .controlSize(ControlSize::regular)
                      .accessibilityIgnoresChildren()
                      .accessibilityTrait("button")
                      .accessibilityLabel(label)
                      .accessibilityValue(on ? "On" : "Off");
    return rowInsets(std::move(toggle));
}

// The leading 14 pt equals the row's horizontal inset, so the line starts where the row's content
// does and runs on to the card's trailing edge.
Node CompactDivider::body(Scope&) const {
    return Divider().overlay(Fill(Color::white().opacity(0.18))).padding(Edges::leading, 14);
}

// The initializer is positional and must follow the field order label, icon, iconColor, content;
// the colour has no effect without an icon.
Node compactRow(std::string label, Node content) {
    return view(CompactRow{std::move(label), std::nullopt, Color::white(), std::move(content)});
}

Node compactSection(std::string title, std::vector<Node> rows) {
    return view(CompactSection{std::move(title), std::nullopt, Color::white(), std::move(rows)});
}

Node compactDivider() {
    return view(CompactDivider{});
}

Node CompactSection::body(Scope&) const {
    Node header =
        HStack(
            icon
                ? Symbol(*icon).font(Font::system(13, Font::Weight::semibold)).foreground(iconColor)
                : Empty(),
            Text(title)
                .font(VellTypography::headingSemibold())
                .foreground(VellTypography::primaryOnDark()))
            .spacing(8)
            .alignment(Alignment::center())
            .padding(Edges::horizontal, 2);
    VellGlassParameters glass{14, VellColors::slateBlue(), std::nullopt, 0.12, 0.14, true, 0.28, 16,
                              6};
    // Spacing is 0 because the rows bring their own 12 pt above and below. The outer 2 pt comes
    // after the background, so it insets the glass itself and matches the header's 2 pt.
    Node card = VStack(content)
                    .spacing(0)
                    .alignment(Alignment::center())
                    .font(VellTypography::bodyMedium())
                    .controlSize(ControlSize::regular)
                    .maxWidthInfinity(Alignment::leading())
                    .background(view(VellGlassRoundedBackground{glass}))
                    .padding(Edges::horizontal, 2);
    return VStack(std::move(header), std::move(card))
        .alignment(Alignment::leading())
        .spacing(12)
        .maxWidthInfinity(Alignment::leading());
}

Node VellSettingsPage::body(Scope&) const {
    // The larger third inset is the bottom one: 20 + 22 + 7 = 49 pt, against 20 pt on the other
    // sides.
    Node column =
        VStack(content)
            .alignment(Alignment::leading())
            .spacing(VellSettingsChrome::sectionSpacing)
            .padding(EdgeInsets{VellSettingsChrome::pageInset, VellSettingsChrome::pageInset,
                                VellSettingsChrome::pageBottomInset, VellSettingsChrome::pageInset})
            .maxWidthInfinity(Alignment::topLeading());
    return ScrollView(std::move(column), Axis::vertical, /*showsIndicators=*/false)
        .frame(mod::Frame{.maxWidth = compactUnbounded,
                          .maxHeight = compactUnbounded,
                          .alignment = Alignment::topLeading()});
}

}  // namespace tovelin
