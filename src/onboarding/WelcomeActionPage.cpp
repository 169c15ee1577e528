/*
 * Looks for another manager's preference file when the page appears, offers to import it and turns
 * the outcome into a coloured card. `body` creates the states and passes them as one `PageState`
 * to the helpers that draw the page. A press on the card's button goes through `importDetected`,
 * which spawns one of two coroutines; these write their result into the same states, and the card
 * is drawn from them. Nothing detected means no card, a detected file means the offer, and a
 * stored result replaces the offer. The mock menu bar and the hint line share only `isHidden`.
 */
#include "onboarding/WelcomeActionPage.h"

#include <limits>
#include <utility>
#include <vector>

#include "app/MenuBarManager.h"
#include "app/TovelinImportJournal.h"
#include "import/BartenderImportService.h"
#include "import/IceImportService.h"
#include "onboarding/OnboardingLook.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin {

using namespace platform::ui;

// Adapts the journal's import to the page's function type. The typed failure is flattened to its
// description here, so a different `BartenderLayoutImport` can report any error as plain text.
platform::Async<BartenderLayoutImportResult> importBartenderLayoutFile(std::string path) {
    platform::Result<BartenderImportService::ImportSummary, BartenderImportService::Failure>
        summary = co_await TovelinImportJournal::runBartenderImport(std::move(path),
                                                                    *MenuBarManager::shared());
    if (!summary)
        co_return tl::unexpected(BartenderImportService::description(summary.error()));
    // `*summary` names an object that lives on in this frame, so without the explicit move the
    // result would be built from a copy.
    co_return std::move(*summary);
}

namespace {

// Puts the reason on the first line and the place to try again on the second. The failures of both
// imports and the missing path in `importDetected` come through here, so the hint is worded in one
// place.
WelcomeImportResult failed(const std::string& reason) {
    return {WelcomeImportResult::Kind::failed,
            reason + "\n" + WelcomeActionPage::importFailureText};
}

}  // namespace

// Tells three outcomes apart: an error, a complete run and a run that left icons out. With 12
// icons moved and an incomplete summary the text starts "Imported Bartender layout in part (12
// icons moved; not placed: " and then lists the names.
WelcomeImportResult WelcomeImportResult::ofBartender(const BartenderLayoutImportResult& outcome) {
    if (!outcome)
        return failed(outcome.error());
    const std::string moved = std::to_string(outcome->movedCount());
    if (outcome->isComplete())
        return {Kind::done, "Imported Bartender layout (" + moved + " icons moved)"};
    // `isComplete()` alone decides that the run was partial; this list only supplies the names for
    // the text and does not influence the kind.
    std::vector<std::string> names;
    for (const auto& icon : outcome->notPlaced)
        names.push_back(icon.name);
    return {Kind::partial, "Imported Bartender layout in part (" + moved +
                               " icons moved; not placed: " + platform::formatList(names) + ")"};
}

// Has no partial outcome: entries in `kept` only lengthen the text, and the kind stays `done`.
// Seven applied lines and one kept line give "Imported 7 settings from Ice (Always Hidden section
// kept on)".
WelcomeImportResult WelcomeImportResult::ofIce(
    const platform::Result<IceImportService::Lines, IceImportService::Failure>& outcome) {
    if (!outcome)
        return failed(IceImportService::description(outcome.error()));
    std::string text = "Imported " + std::to_string(outcome->applied.size()) + " settings from Ice";
    if (!outcome->kept.empty())
        text += " (Always Hidden section kept on)";
    return {Kind::done, std::move(text)};
}

// Only tests that a file exists and does not read it. The first match wins: with both
// "com.surteesstudios.Bartender-4.plist" and the Ice file present, the answer is Bartender with
// the path of the former. The returned name is more than a label, since `importDetected` and
// `importCard` compare it with "Ice" to choose the import and the wording.
std::optional<DetectedCompetitor> WelcomeActionPage::detectCompetitor() {
    // The trailing slash is needed because the file names are appended directly.
    const std::string folder = platform::ProcessContext::current()->home + "/Library/Preferences/";
    auto files = platform::FileSystem::current();
    for (const char* name : bartenderPreferenceFiles) {
        if (files->fileExists(folder + name))
            return DetectedCompetitor{"Bartender", folder + name};
    }
    if (files->fileExists(folder + icePreferencesFile))
        return DetectedCompetitor{"Ice", folder + icePreferencesFile};
    return std::nullopt;
}

namespace {

using W = Font::Weight;
using OptionalText = std::optional<std::string>;

using OptionalResult = std::optional<WelcomeImportResult>;

// Copies of these handles reach the same stored values. That is why closures and coroutines can
// take them by value, and why `set` works through a const reference to this struct.
struct PageState {
    State<bool> isHidden;
    State<OptionalText> detectedCompetitor;
    State<OptionalText> detectedCompetitorPlistURL;
    State<OptionalResult> importResult;
    State<bool> isImporting;
};

// The states outlive the page: after it was left these writes reach nobody.
platform::Async<void> runBartenderImport(BartenderLayoutImport run, std::string path,
                                         State<OptionalResult> importResult,
                                         State<bool> isImporting) {
    // Starts out as a failure, so an empty `run` ends with a readable message. Calling an empty
    // `std::function` would throw instead, and the two writes below would not be reached.
    BartenderLayoutImportResult outcome =
        tl::unexpected(std::string("The import could not start."));
    if (run)
        outcome = co_await run(std::move(path));
    // Cleared for success and failure alike; while the flag stays true, `importDetected` ignores
    // presses.
    isImporting.set(false);
    importResult.set(WelcomeImportResult::ofBartender(outcome));
}

// Counterpart of `runBartenderImport` for Ice. It calls the service directly, so unlike the
// Bartender import it cannot be swapped through a field of the page. The path is a value
// parameter, which keeps it alive in the coroutine across the wait.
platform::Async<void> runIceImport(std::string path, State<OptionalResult> importResult,
                                   State<bool> isImporting) {
    platform::Result<IceImportService::Lines, IceImportService::Failure> outcome =
        co_await IceImportService::importSettings(std::move(path), *MenuBarManager::shared(),
                                                  IceImportService::askToTurnSectionOff);
    isImporting.set(false);
    importResult.set(WelcomeImportResult::ofIce(outcome));
}

// Acts on the states as they are at the moment of the press. A running import makes it return
// without a trace, and a missing path stores a failure without raising the flag, because no task
// would be there to lower it.
void importDetected(const PageState& st, const BartenderLayoutImport& importBartender) {
    if (*st.isImporting)
        return;
    const OptionalText& url = *st.detectedCompetitorPlistURL;
    if (!url) {
        st.importResult.set(failed("No preferences file was found."));
        return;
    }
    // Raised before the spawn: should the task run to its end inside `spawn`, raising it
    // afterwards would overwrite the task's `false` and block later presses.
    st.isImporting.set(true);
    // Any name but "Ice" takes the Bartender route, which fits because `detectCompetitor` yields
    // only these two names.
    if (*st.detectedCompetitor == "Ice")
        platform::spawn(runIceImport, *url, st.importResult, st.isImporting);
    else
        platform::spawn(runBartenderImport, importBartender, *url, st.importResult, st.isImporting);
}

Node applicationIcon() {
    auto image = platform::appkit::Application::shared()->applicationIconImage();
    if (!image)
        return Empty();
    return ImageView(image).resizable().frame(80, 80).shadow(Color::black().opacity(0.15), 10, 0,
                                                             5);
}

// The sentence is split into five texts to colour two words. The blanks are part of the strings,
// hence the spacing of 0, and the label gives the row back as one sentence for accessibility.
Node subtitle() {
    auto run = [](const char* text, Color color) {
        return onboardingText(text, 17, std::move(color)).fixedSize();
    };
    const Color rest = onboardingSecondaryWhite();
    return HStack(run("One click to ", rest), run("hide", OnboardingPalette::cyan()),
                  run(". One click to ", rest), run("reveal", OnboardingPalette::cyan()),
                  run(".", rest))
        .spacing(0)
        .accessibilityLabel("One click to hide. One click to reveal.");
}

// Hiding only sets the opacity of the icons and the slash to 0. They keep their place in the row,
// so the button does not move away from the pointer between two clicks.
Node mockMenuBar(const PageState& st) {
    const bool hidden = *st.isHidden;
    const double shown = hidden ? 0 : 1;
    std::vector<Node> icons;
    for (const char* symbol : {"key.fill", "bubble.left.fill", "headphones", "cloud.fill"})
        icons.push_back(Symbol(symbol).font(Font::system(14)).foreground(Color::white()));
    Node mainIcon =
        Button(HStack(Symbol("line.3.horizontal.decrease").font(Font::system(14, W::semibold)),
                      Text("CLICK!").font(Font::system(13, W::bold)))
                   .spacing(5)
                   .foreground(OnboardingPalette::cyan())
                   .padding(EdgeInsets{5, 9, 5, 9})
                   .background(OnboardingPalette::surfaceDeep())
                   .clipShape(Shape::roundedRectangle(6, true)),
               [isHidden = st.isHidden] {
                   // Reads the state at the time of the click and not the `hidden` value this row
                   // was built with.
                   withAnimation(Animation::easeInOut(0.3), [&] { isHidden.set(!isHidden.get()); });
               })
            .buttonStyle(ButtonStyle::plain())
            .testId("welcome-mock-main-icon");
    return HStack(HStack(std::move(icons)).spacing(8).opacity(shown).testId("welcome-mock-icons"),
                  Text("/")
                      .font(Font::system(18, W::medium))
                      .foreground(onboardingSecondaryWhite())
                      .opacity(shown),
                  std::move(mainIcon),
                  Symbol("switch.2").font(Font::system(14)).foreground(Color::white()))
        .spacing(10)
        .animation(Animation::easeInOut(0.3), hidden)
        .padding(EdgeInsets{10, 16, 10, 16})
        .background(RoundedRectangle(10, true).fill(Color::black().opacity(0.85)));
}

Node hintLine(bool hidden) {
    const Font font = Font::system(13, W::medium);
    Node content =
        hidden ? Text("Hidden! Click again to reveal.").font(font).foreground(Color::white())
               : HStack(Text("Tip").font(font.bold()).foreground(OnboardingPalette::cyan()),
                        Text(": ⌘ + drag icons in your menu bar to rearrange")
                            .font(font)
                            .foreground(Color::white()))
                     .spacing(0);
    // Both variants get the same height of 18, so switching between them does not shift what lies
    // below; the width is left open.
    return std::move(content).frame(std::nullopt, 18).testId("welcome-hint");
}

// Draws either the result or the offer. Nothing on the page clears a stored result, so after one
// attempt the offer does not return while the page is shown. `ice` uses the same comparison as
// `importDetected`, which keeps the button title and note in step with the import that will run.
Node importCard(const PageState& st, const BartenderLayoutImport& importBartender) {
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    const std::string name = st.detectedCompetitor->value_or("");
    const bool ice = name == "Ice";
    if (const OptionalResult& result = *st.importResult) {
        // Only a whole success is green; a layout placed in part or a failure is a warning.
        const bool done = result->kind == WelcomeImportResult::Kind::done;
        const Color color = done ? Color::green() : Color::orange();
        return HStack(Symbol(done ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"),
                      Text(result->text).font(Font::system(13, W::medium)))
            .spacing(6)
            .foreground(color)
            .padding(10)
            .frame(mod::Frame{.maxWidth = kUnbounded})
            .background(color.opacity(0.10))
            .clipShape(Shape::roundedRectangle(8, true))
            .testId("welcome-import-result")
            .padding(Edges::horizontal, 20);
    }
    // The closure must hold copies: `st` refers to a local of `body`, which is gone by the time
    // the button is pressed.
    Node button =
        Button(Text(ice ? "Import Settings" : "Import Layout").font(Font::system(13, W::semibold)),
               [st, importBartender] { importDetected(st, importBartender); })
            .buttonStyle(ButtonStyle::borderedProminent())
            .tint(OnboardingPalette::teal())
            .controlSize(ControlSize::small);
    const char* note =
        ice ? "Tovelin can import your Ice settings here, but Ice does not store icon positions."
            : "Tovelin can import your Bartender layout and matching settings from the detected "
              "plist.";
    auto shape = Shape::roundedRectangle(8, true);
    return VStack(HStack(Symbol("arrow.right.arrow.left.circle.fill")
                             .foreground(OnboardingPalette::teal()),
                         onboardingText("Switching from " + name + "?", 13, Color::white()),
                         std::move(button))
                      .spacing(8),
                  onboardingText(note, 12, onboardingSecondaryWhite()))
        .alignment(Alignment::leading())
        .spacing(4)
        .padding(10)
        .frame(mod::Frame{.maxWidth = kUnbounded, .alignment = Alignment::leading()})
        .background(RoundedRectangle(8, true).fill(OnboardingPalette::tealDeep().opacity(0.12)))
        .overlay(ShapeView(shape).stroke(OnboardingPalette::teal().opacity(0.28), 1))
        .testId("welcome-import-card")
        .padding(Edges::horizontal, 20);
}

}  // namespace

Node WelcomeActionPage::body(Scope& s) const {
    PageState st{s.state("isHidden", false), s.state<OptionalText>("detectedCompetitor", {}),
                 s.state<OptionalText>("detectedCompetitorPlistURL", {}),
                 s.state<OptionalResult>("importResult", {}), s.state("isImporting", false)};
    // Captures the handles by value because it runs after `body` has returned. Name and path are
    // set together from one match, so the import chosen by name gets the path that belongs to it.
    // When nothing is found the states stay as they are.
    auto detect = [st] {
        if (auto found = detectCompetitor()) {
            st.detectedCompetitor.set(found->name);
            st.detectedCompetitorPlistURL.set(found->path);
        }
    };
    return VStack(applicationIcon(),
                  onboardingText("Welcome to Tovelin", 30, Color::white(), W::bold,
                                 Font::Design::serif),
                  subtitle(), VStack(mockMenuBar(st), hintLine(*st.isHidden)).spacing(8),
                  when(st.detectedCompetitor->has_value(),
                       [&] { return importCard(st, importBartenderLayout); }))
        .spacing(20)
        .padding(32)
        .onAppear(detect);
}

}  // namespace tovelin
