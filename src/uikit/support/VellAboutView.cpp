/*
 * Builds the About page and the sheets it opens. `body` creates one optional sheet state and hands
 * it to the links section, whose buttons either open an address or set that state; the sheet
 * builder then turns the value into the licence list or the feedback view, and Done clears it
 * again. Button and sheet closures run after `body` has returned, so they capture copies instead
 * of references to the view. Labels, the version line and the licence catalogue supply the
 * content.
 */
#include "uikit/support/VellAboutView.h"

#include "platform/appkit/Application.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Uuid.h"
#include "platform/system/Workspace.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellStrings.h"
#include "uikit/settings/CompactRows.h"
#include "uikit/settings/VellLanguageSettingsRow.h"
#include "uikit/support/VellDonation.h"
#include "uikit/support/VellProjectLinks.h"
#include "uikit/system/VellDistribution.h"

namespace tovelin {

namespace {

using namespace platform::ui;
using SheetDestination = VellAboutView::SheetDestination;

Color pink() {
    return Color::named("pink", 1, 0.18, 0.33);
}

/// Opens the text as a URL with the default handler; a text that forms none opens nothing.
void openAddress(const std::string& text) {
    if (!platform::URL::parse(text))
        return;
    // Parsing serves only as a check; the text itself is passed on unchanged.
    platform::system::Workspace::shared().open(text);
}

Node openButton(std::string title, std::string icon, std::function<void()> action) {
    return view(ActionButton{std::move(title), std::move(icon), ActionButton::Style::secondary,
                             std::move(action)});
}

// The id is fixed by the calling code and separate from the label, which can vary with language or
// with an action supplied by the application.
Node linkRow(std::string id, std::string label, std::string icon, Color iconColor, Node control) {
    return view(CompactRow{std::move(label), std::move(icon), std::move(iconColor),
                           std::move(control)})
        .id(std::move(id));
}

// The symbol name alone decides between the two forms: without it the application icon is shown
// and `identitySymbolColor` has no effect.
Node identityImage(const VellAboutView& about) {
    if (!about.identitySymbolName) {
        auto icon = platform::appkit::Application::shared()->applicationIconImage();
        // An application that supplies no icon falls back to the image named "AppIcon".
        Node image = icon ? ImageView(icon) : ImageView("AppIcon");
        return std::move(image).resizable().frame(64, 64).shadow(Color::black().opacity(0.1), 6, 0,
                                                                 4);
    }
    // One colour makes the whole badge: it fades from 0.82 opacity at the top left to 0.34 at the
    // bottom right, beneath a white symbol.
    const Color& color = about.identitySymbolColor;
    return ZStack(
        Circle()
            .fill(Paint::linearGradient({color.opacity(0.82), color.opacity(0.34)},
                                        UnitPoint::topLeading(), UnitPoint::bottomTrailing()))
            .overlay(Circle().stroke(Color::white().opacity(0.18), 1))
            .frame(64, 64)
            .shadow(Color::black().opacity(0.18), 8, 0, 4),
        Symbol(*about.identitySymbolName)
            .font(Font::system(26, Font::Weight::semibold))
            .foreground(Color::white()));
}

Node header(const VellAboutView& about) {
    const auto& labels = about.labels;
    Font medium = Font::system(14, Font::Weight::medium);
    // The trust line is three pieces in a stack with zero spacing, so the spaces around the heart
    // are added here and the labels need none of their own. "Made with" and "in the USA" read as
    // one sentence with the heart between them.
    return VStack(identityImage(about),
                  VStack(Text(about.appName)
                             .font(Font::system(26, Font::Weight::bold))
                             .foreground(Color::white()),
                         Text(VellAboutView::versionLine(platform::appkit::Bundle::main(),
                                                         about.versionLineText))
                             .font(medium)
                             .foreground(Color::white()))
                      .spacing(6),
                  VStack(HStack(Text(labels.trustPrefix + " "),
                                Symbol("heart.fill").foreground(pink()),
                                Text(" " + labels.trustSuffix))
                             .spacing(0)
                             .testId("about-trust-line"),
                         Text(labels.secondaryTrustLine))
                      .spacing(4)
                      .font(medium)
                      .foreground(Color::white())
                      .multilineTextAlignment(TextAlignment::center))
        .spacing(10)
        .maxWidthInfinity();
}

// An undetected channel counts as a direct build, so the Donate row disappears only when a
// different channel is positively identified.
bool showsDonateRow() {
    auto channel = detectDistributionChannel(platform::appkit::Bundle::main());
    return !channel || *channel == VellDistributionChannel::direct;
}

Node linksSection(const VellAboutView& about, const State<std::optional<SheetDestination>>& sheet) {
    const auto& labels = about.labels;
    // The base address must end in a slash because the repository name is appended directly; a
    // name of "Demo" gives a path ending in "Demo/issues" for the issues page.
    std::string repository = VellAboutView::repositoryBaseURL() + about.githubRepo;
    std::string issues = repository + "/issues";
    std::vector<Node> rows;
    {
        // A primary action replaces the address and the title together, so the row never pairs a
        // custom title with the repository's address.
        std::string address = about.primaryAction ? about.primaryAction->url : repository;
        rows.push_back(
            linkRow("links.primary",
                    about.primaryAction ? about.primaryAction->title : labels.githubButtonTitle,
                    "link", Color::white(),
                    openButton("Open", "arrow.up.right", [address] { openAddress(address); })));
    }
    rows.push_back(linkRow(
        "links.moreApps", labels.moreAppsButtonTitle, "square.grid.2x2", Color::white(),
        openButton("Open", "arrow.up.right", [] { openAddress(VellAboutView::moreAppsURL()); })));
    // With no licences the row is left out, so an empty licence sheet cannot be opened from this
    // section.
    if (!about.licenses.empty()) {
        rows.push_back(linkRow(
            "links.licenses", labels.licensesButtonTitle, "doc.text", Color::white(),
            openButton("View", "doc.text", [sheet] { sheet.set(SheetDestination::licenses); })));
    }
    // The button needs only to know whether a service exists; the service itself reaches the
    // feedback view through the copy captured in `body`.
    bool hasService = about.diagnosticsService != nullptr;
    rows.push_back(linkRow("links.report", labels.reportBugButtonTitle, "ladybug", Color::white(),
                           openButton("Report", "ladybug", [sheet, hasService, issues] {
                               if (hasService)
                                   sheet.set(SheetDestination::feedback);
                               else
                                   openAddress(issues);
                           })));
    {
        // The fallback is the issues page. With neither a support action nor a diagnostics
        // service, this row and the Report row therefore open the same address.
        std::string address = about.supportAction ? about.supportAction->url : issues;
        rows.push_back(
            linkRow("links.support",
                    about.supportAction ? about.supportAction->title : labels.viewIssuesButtonTitle,
                    "arrow.up.right.square", Color::white(),
                    openButton("Open", "arrow.up.right", [address] { openAddress(address); })));
    }
    if (showsDonateRow()) {
        rows.push_back(linkRow("links.donate", "Donate", "heart.fill", pink(),
                               view(VellStickyDonateButton{VellDonation::url()})));
    }
    std::vector<Node> content;
    // Dividers go between rows only, whichever optional rows are present: six rows produce five
    // dividers and eleven children. Each row is moved out, so `rows` must not be read afterwards.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            content.push_back(view(CompactDivider{}));
        content.push_back(std::move(rows[i]));
    }
    return view(CompactSection{"Links", std::nullopt, Color::white(), std::move(content)});
}

Node sheetButton(std::string title, std::function<void()> action) {
    return Button(std::move(title), std::move(action))
        .buttonStyle(VellActionButtonStyle())
        .controlSize(ControlSize::small);
}

// Gives every licence its own section, with a source row above the selectable notice text. Only
// the sections are inside the scroll view, so the title and the Done button stay visible however
// long the notices are.
Node licensesSheet(const VellAboutView& about,
                   const State<std::optional<SheetDestination>>& sheet) {
    const auto& labels = about.labels;
    std::vector<Node> sections;
    for (const auto& entry : about.licenses) {
        // Copied for the button's closure, because `entry` refers to an element of the caller's
        // view, which may no longer exist when the button is pressed.
        std::string address = entry.url;
        sections.push_back(
            view(CompactSection{
                     entry.name,
                     "doc.text",
                     VellColors::cyan(),
                     {view(CompactRow{labels.licenseSourceLabel, std::nullopt, Color::white(),
                                      sheetButton(labels.openSourceButtonTitle,
                                                  [address] { openAddress(address); })}),
                      view(CompactDivider{}),
                      Text(entry.text)
                          .font(Font::system(14, Font::Weight::regular, Font::Design::monospaced))
                          .foreground(Color::white())
                          .maxWidthInfinity(Alignment::leading())
                          .padding(Edges::horizontal, 12)
                          .padding(Edges::vertical, 10)
                          .attribute("textSelection", true)}})
                .id(entry.id));
    }
    // Done dismisses the sheet by setting the shared state to none; there is no separate close
    // call. As the default action it also responds to the Return key.
    return ZStack(view(VellGradientBackground{VellGradientBackgroundStyle::panel,
                                              VellGradientBackgroundMotion::static_, true})
                      .ignoresSafeArea(),
                  VStack(HStack(Text(labels.licensesSheetTitle)
                                    .font(Font::headline())
                                    .foreground(Color::white()),
                                Spacer(),
                                sheetButton(labels.doneButtonTitle,
                                            [sheet] { sheet.set(std::nullopt); })
                                    .keyboardShortcut(Shortcut::defaultAction()))
                             .padding(),
                         Divider(),
                         ScrollView(VStack(std::move(sections))
                                        .alignment(Alignment::leading())
                                        .spacing(16)
                                        .padding()))
                      .spacing(0))
        .frame(540, 460);
}

}  // namespace

// Inside the parentheses the names mean the parameters, outside them the members. A constructor
// body would see the moved-from parameters under the same names. Because the defaulted equality
// includes the random id, two entries built from identical texts compare unequal.
VellAboutView::LicenseEntry::LicenseEntry(std::string name, std::string url, std::string text)
    : id(platform::Uuid::random().uuidString()),
      name(std::move(name)),
      url(std::move(url)),
      text(std::move(text)) {}

const VellAboutView::Labels& VellAboutView::Labels::standard() {
    // The values are matched to the fields by position, and all are strings, so a swapped or
    // misplaced line would still compile and put a text in the wrong place. Keep the order of the
    // declaration in `Labels`. Initialisation happens on the first call and is thread-safe.
    static const Labels labels{
        vellLocalizedString("vellui.about.github_button_title", "GitHub"),
        vellLocalizedString("vellui.about.licenses_button_title", "Licenses"),
        vellLocalizedString("vellui.about.report_bug_button_title", "Report a Bug"),
        vellLocalizedString("vellui.about.view_issues_button_title", "View Issues"),
        vellLocalizedString("vellui.about.trust_prefix", "Made with"),
        vellLocalizedString("vellui.about.trust_suffix", "in the USA"),
        vellLocalizedString("vellui.about.secondary_trust_line",
                            "On-Device by Default · No Personal Data"),
        vellLocalizedString("vellui.about.license_source_label", "Source"),
        vellLocalizedString("vellui.about.open_source_button_title", "Open Source"),
        vellLocalizedString("vellui.about.licenses_sheet_title", "Third-Party Licenses"),
        vellLocalizedString("vellui.about.done_button_title", "Done"),
        vellLocalizedString("vellui.about.more_apps_button_title", "More Apps"),
    };
    return labels;
}

const std::string& VellAboutView::repositoryBaseURL() {
    return VellProjectLinks::repositoryBaseURL();
}

const std::string& VellAboutView::moreAppsURL() {
    return VellProjectLinks::moreAppsURL();
}

std::string VellAboutView::versionLine(const platform::appkit::Bundle& bundle,
                                       const std::optional<std::string>& override) {
    // Trimming is used only to detect a blank text. An override of spaces is ignored, whereas one
    // with text keeps its surrounding spaces.
    if (override && !platform::trimmed(*override).empty())
        return *override;
    auto version = bundle.infoString("CFBundleShortVersionString");
    if (version && !platform::trimmed(*version).empty()) {
        std::string line = vellLocalizedString("vellui.about.version_line_format", "Version %@");
        // With the default format and version "2.1", the placeholder is found at index 8 and its
        // two characters are replaced, giving "Version 2.1".
        auto at = line.find("%@");
        // A translation may lack the placeholder; it is then returned as it stands, since
        // `replace` at `npos` would throw. Only the first placeholder is filled in.
        if (at != std::string::npos)
            line.replace(at, 2, *version);
        return line;
    }
    // Reached when there is no usable override and the bundle's version is missing or blank.
    return vellLocalizedString("vellui.about.shared_source_fallback", "Shared Source of Truth");
}

// `body` uses these strings to identify the presented sheet, so they must differ between
// destinations. Any value other than `licenses` maps to "feedback", so a new destination needs a
// case of its own here.
const char* VellAboutView::sheetDestinationRawValue(SheetDestination destination) {
    return destination == SheetDestination::licenses ? "licenses" : "feedback";
}

Node VellAboutView::body(Scope& scope) const {
    auto sheet = scope.state("activeSheet", std::optional<SheetDestination>());
    // The sheet builder is called later, when the state changes, so it works on this copy rather
    // than on `this`. The copy also shares ownership of the diagnostics service.
    VellAboutView about = *this;
    return view(VellSettingsPage{{header(*this), linksSection(*this, sheet)}})
        .sheetItem(
            sheet, [](SheetDestination d) { return std::string(sheetDestinationRawValue(d)); },
            [about, sheet](SheetDestination d) -> Node {
                if (d == SheetDestination::licenses)
                    return licensesSheet(about, sheet);
                // The Report button selects feedback only when a service exists; this check keeps
                // a feedback state without one from building the view on a null service.
                if (!about.diagnosticsService)
                    return Empty();
                return view(
                    VellFeedbackView{about.diagnosticsService, about.feedbackExtraAttachments});
            });
}

// The address follows the shared repository base, so it changes along with the page's other
// project links. The third argument is only the licence's name, which the sheet shows as the
// entire notice text.
VellAboutView::LicenseEntry VellAboutLicenseCatalog::vellUI() {
    return {"VellUI", VellProjectLinks::repositoryBaseURL() + "VellUI", "PolyForm Shield 1.0.0"};
}

// The id serves as the section's identity in the sheet, so build an entry once and keep it;
// calling this on each update would make the same notice look like a new section.
VellAboutView::LicenseEntry VellAboutLicenseCatalog::updateFramework() {
    return {"Sparkle", "https://sparkle-project.org", "MIT License"};
}

VellAboutView::LicenseEntry VellAboutLicenseCatalog::keyboardShortcutPackage() {
    return {"KeyboardShortcuts", "https://github.com/sindresorhus/KeyboardShortcuts",
            "MIT License"};
}

VellAboutView::LicenseEntry VellAboutLicenseCatalog::hotKeyRegistrationPackage() {
    return {"HotKey", "https://github.com/soffes/HotKey", "MIT License"};
}

// Like the other entries, it is shown only if the application adds it to `licenses`; nothing here
// registers it with the page.
VellAboutView::LicenseEntry VellAboutLicenseCatalog::speechRecognitionPackage() {
    return {"WhisperKit", "https://github.com/argmaxinc/WhisperKit", "MIT License"};
}

}  // namespace tovelin
