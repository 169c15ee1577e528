#pragma once
// The generic settings shell: a sidebar listing every tab of a caller-defined tab type and a
// detail pane showing the caller's view for the selected tab. The shell knows nothing of the
// program's settings; a tab type describes itself through `VellSettingsTabTraits`:
//
//     template <> struct VellSettingsTabTraits<SettingsTab> {
//         static std::vector<SettingsTab> allCases();          // the sidebar's order
//         static std::string rawValue(SettingsTab);            // its identity
//         static std::string title(SettingsTab);
//         static std::string icon(SettingsTab);                 // a system symbol name
//         static platform::ui::Color iconColor(SettingsTab);
//     };
//
// The selection is the caller's binding when one is given, else the shell's own view state
// (starting at `defaultTab`, living as long as the shell keeps its identity); the detail pane
// shows the selection, or `defaultTab` while nothing is selected. Clicking a row selects its tab;
// coming on screen fills an empty selection with `defaultTab`. The sidebar scrolls the first
// selection's row to its centre once per view state, and a later selection's row each time the
// selection changes to a tab. Main thread.
#include <concepts>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/VellSettingsWindow.h"

namespace tovelin {

template <class Tab>
struct VellSettingsTabTraits;

template <class Tab>
concept VellSettingsTab = std::equality_comparable<Tab> && requires(const Tab& tab) {
    { VellSettingsTabTraits<Tab>::allCases() } -> std::convertible_to<std::vector<Tab>>;
    { VellSettingsTabTraits<Tab>::rawValue(tab) } -> std::convertible_to<std::string>;
    { VellSettingsTabTraits<Tab>::title(tab) } -> std::convertible_to<std::string>;
    { VellSettingsTabTraits<Tab>::icon(tab) } -> std::convertible_to<std::string>;
    { VellSettingsTabTraits<Tab>::iconColor(tab) } -> std::convertible_to<platform::ui::Color>;
};

/// A sidebar row's fill: the accent (accent blue without one) at 0.4 when selected, else white
/// at 0.06, in a rounded rectangle of radius 8.
ui::Node VellSettingsSidebarRowBackground(bool isSelected, const std::optional<ui::Color>& accent);

template <VellSettingsTab Tab>
struct VellSettingsContainer {
    using Traits = VellSettingsTabTraits<Tab>;

    Tab defaultTab;
    /// The caller's selection; none: the shell keeps its own.
    std::optional<ui::Binding<std::optional<Tab>>> externalSelection;
    VellSettingsWindowSizingBehavior windowSizing = VellSettingsWindowSizingBehavior::embedded;
    std::function<ui::Node(const Tab&)> detail;

    ui::Node body(ui::Scope& s) const {
        using namespace platform::ui;
        auto internal = s.state<std::optional<Tab>>("internalSelectedTab", defaultTab);
        auto didReveal = s.state("didRevealInitialSidebarSelection", false);
        Binding<std::optional<Tab>> selection =
            externalSelection ? *externalSelection : internal.binding();
        std::optional<Tab> current = selection.get();
        Tab shown = current.value_or(defaultTab);
        std::optional<Color> accent = brandAccent(s.environment());
        ScrollProxy proxy = s.scrollProxy();
        Tab fallback = defaultTab;

        std::vector<Node> rows;
        for (const Tab& tab : Traits::allCases())
            rows.push_back(sidebarRow(tab, current == tab, selection, accent));
        Node sidebar =
            ScrollView(VStack(std::move(rows))
                           .alignment(Alignment::leading())
                           .spacing(6)
                           .padding(10)
                           .attribute("lazy", true),
                       Axis::vertical, /*showsIndicators=*/false)
                .onAppear([didReveal, selection, fallback, proxy] {
                    if (*didReveal)
                        return;
                    didReveal.set(true);
                    proxy.scrollTo(Traits::rawValue(selection.get().value_or(fallback)),
                                   UnitPoint::center());
                })
                .onChange(current,
                          [proxy](const std::optional<Tab>& newValue) {
                              if (newValue)
                                  proxy.scrollTo(Traits::rawValue(*newValue), UnitPoint::center());
                          })
                .frame(mod::Frame{.minWidth = 168,
                                  .idealWidth = 180,
                                  .maxWidth = 220,
                                  .maxHeight = infinity(),
                                  .alignment = Alignment::topLeading()})
                .background(ZStack(
                    view(VellGradientBackground{VellGradientBackgroundStyle::panel,
                                                VellGradientBackgroundMotion::animated, true}),
                    Fill(VellColors::deepNavy().opacity(0.08)).ignoresSafeArea(Edges::all)))
                .testId("vell.settings.sidebar");
        Node divider = Rectangle()
                           .fill(Color::white().opacity(0.12))
                           .frame(mod::Frame{.width = 1, .maxHeight = infinity()});
        Node pane = detail(shown)
                        .font(VellTypography::bodyMedium())
                        .controlSize(ControlSize::regular)
                        .frame(mod::Frame{.maxWidth = infinity(),
                                          .maxHeight = infinity(),
                                          .alignment = Alignment::topLeading()})
                        .background(view(
                            VellGradientBackground{VellGradientBackgroundStyle::panel,
                                                   VellGradientBackgroundMotion::animated, true}))
                        .testId("vell.settings.detail");
        Node shell = HStack(std::move(sidebar), std::move(divider), std::move(pane))
                         .spacing(0)
                         .alignment(Alignment::center())
                         .style("groupBox", GlassGroupBoxStyle)
                         .tint(Paint(accent.value_or(VellColors::accentBlue())));
        Node sized = vellSettingsWindowSizing(std::move(shell), windowSizing);
        if (windowSizing == VellSettingsWindowSizingBehavior::standalone)
            sized.background(view(
                VellSettingsWindowConfigurator{VellSettingsWindowDefaults::minimumContentSize,
                                               VellSettingsWindowDefaults::defaultContentSize}));
        return std::move(sized).onAppear([selection, fallback] {
            if (!selection.get())
                selection.set(fallback);
        });
    }

  private:
    static double infinity() { return std::numeric_limits<double>::infinity(); }

    static ui::Node sidebarRow(const Tab& tab, bool isSelected,
                               const ui::Binding<std::optional<Tab>>& selection,
                               const std::optional<ui::Color>& accent) {
        using namespace platform::ui;
        std::string title = Traits::title(tab);
        Node label = HStack(Symbol(Traits::icon(tab))
                                .font(ui::Font::system(13, ui::Font::Weight::semibold))
                                .foreground(Traits::iconColor(tab))
                                .frame(mod::Frame{.width = 22}),
                            Text(title)
                                .font(VellTypography::bodySemibold())
                                .foreground(VellTypography::primaryOnDark())
                                .lineLimit(1)
                                .minimumScaleFactor(1.0))
                         .alignment(Alignment::center())
                         .maxWidthInfinity(Alignment::leading())
                         .padding(EdgeInsets::symmetric(12, 10))
                         .background(VellSettingsSidebarRowBackground(isSelected, accent));
        Node row = Button(std::move(label), [selection, tab] {
                       selection.set(tab);
                   }).buttonStyle(ButtonStyle::plain());
        row = vellHelp(std::move(row), title).accessibilityLabel(title);
        if (isSelected)
            row.accessibilityTrait("selected");
        return std::move(row).id(Traits::rawValue(tab));
    }
};

}  // namespace tovelin
