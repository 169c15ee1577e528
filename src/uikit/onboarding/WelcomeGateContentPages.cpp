// The gate's welcome, walkthrough and workflow pages, the companion section, and the per-product
// rows they are built from. This application's own key ("tovelin") has a tagline of its own and
// otherwise the fallback rows; the family's other applications have rows of their own.
#include <limits>
#include <map>

#include "platform/appkit/Application.h"
#include "platform/appkit/Bundle.h"
#include "platform/foundation/Image.h"
#include "platform/runtime/Task.h"
#include "platform/system/Workspace.h"
#include "uikit/onboarding/WelcomeGateView.h"
#include "uikit/support/VellProjectLinks.h"

namespace tovelin::vellui {

using namespace platform::ui;
using W = Font::Weight;
using D = Font::Design;

namespace {

// Given as a maximum width or height, infinity lets a frame grow to all the space its parent
// offers. The frame's own alignment then decides where the content sits inside that space.
constexpr double kContentPagesUnbounded = std::numeric_limits<double>::infinity();

// The family's other applications, by product key.
constexpr const char* kPadKey = "rovapad";
// Product keys are lower case with no spaces. The checks made on an application's name keep the
// space, as in "rova note", so the two spellings can't be swapped: a key passed to a name lookup
// would match no row and get the fallback.
constexpr const char* kNoteKey = "rovanote";

/// An image of the application's own resources by name, when there is one that loads.
std::shared_ptr<const platform::Image> resourceImage(const std::string& folder,
                                                     const std::string& name) {
    // An empty name would otherwise turn into a request for a file called ".png" in the folder.
    if (name.empty())
        return nullptr;
    // The extension is added here, so names are passed without it and only PNG files are found. A
    // failed load gives null instead of an error, and each caller has something else to draw in
    // that case.
    auto image = platform::Image::contentsOfFile(folder + "/" + name + ".png");
    return image ? std::make_shared<const platform::Image>(std::move(*image)) : nullptr;
}

// Assumes the application runs from a Mac bundle, whose resources sit in Contents/Resources. The
// result has no trailing slash, because resourceImage adds one and companion icons append a nested
// bundle name.
std::string resourcesFolder() {
    return platform::appkit::Bundle::main().bundlePath() + "/Contents/Resources";
}

// Takes the content with its padding already applied and adds only the look. The shadow belongs to
// the background shape, so the text on the card casts none. Fill and stroke must keep the same
// corner radius of 12, or the border leaves the edge of the fill.
Node gateCard(Node content) {
    return std::move(content).background(
        RoundedRectangle(12, true)
            .fill(gateNavy())
            .overlay(RoundedRectangle(12, true).stroke(gateTeal().opacity(0.24), 1))
            .shadow(gateDeepTeal().opacity(0.16), 8, 0, 3));
}

/// "How " + the name in the gradient + " Works", as one run.
Node titleRun(const std::string& lead, const std::string& middle, const std::string& tail) {
    // The stack has zero spacing, so the gaps between words must come from the strings: "Set Up "
    // ends with a space and " Once" begins with one. Each piece keeps its ideal size, which
    // prevents one of the three from being shortened on its own when width is tight.
    const Font font = Font::system(30, W::bold, D::serif);
    return HStack(Text(lead).font(font).foreground(Color::white()).fixedSize(),
                  Text(middle).font(font).foreground(gateGradient()).fixedSize(),
                  Text(tail).font(font).foreground(Color::white()).fixedSize())
        .spacing(0);
}

// Expects the product key, not the display name that workflowNote takes.
std::string workflowCardSubtitle(const std::string& key) {
    if (key == kPadKey)
        return "Capture, sort and find your notes in seconds.";
    return "What runs for you once it is set up.";
}

// Takes the lower-cased display name with its space kept, so "rova note" matches and "rovanote"
// does not. With nullopt the workflow page leaves the note card out.
std::optional<std::pair<std::string, std::string>> workflowNote(const std::string& lowerName) {
    if (lowerName == "rova note")
        return std::make_pair(std::string("Sync stays optional"),
                              std::string("Notes live on this Mac unless you turn on sync."));
    return std::nullopt;
}

// The whole workflow page for one product, used in place of the feature list; it reads nothing
// from the gate, so its product name and steps are fixed texts. It answers a Group, so the header,
// cards and status line become children of the caller's stack and take that stack's spacing.
Node setupLayout() {
    Node header = VStack(titleRun("Set Up ", "RovaPad", " Once"),
                         gateText("Two steps, then it stays out of your way.", 17, W::medium)
                             .multilineTextAlignment(TextAlignment::center))
                      .spacing(8)
                      .frame(mod::Frame{.maxWidth = kContentPagesUnbounded});
    // The inner frame widens the content before the padding and background are added, so the
    // background spans the card's width rather than hugging the text. Content starts at the top
    // leading corner, which keeps the two titles level when one card has more lines.
    auto card = [](Node content) {
        return gateCard(VStack(std::move(content))
                            .spacing(12)
                            .alignment(Alignment::leading())
                            .frame(mod::Frame{.maxWidth = kContentPagesUnbounded,
                                              .alignment = Alignment::topLeading()})
                            .padding(EdgeInsets{16, 18, 16, 18}))
            .frame(mod::Frame{.maxWidth = kContentPagesUnbounded,
                              .minHeight = 188,
                              .maxHeight = kContentPagesUnbounded,
                              .alignment = Alignment::topLeading()});
    };
    // The cards may grow without limit in height, so the row is fixed to its own ideal height;
    // without that it would take up the free height of the page. Its width is capped at 720 first,
    // and the second frame then fills the page and centres the capped row in it.
    Node cards = HStack(card(numberedStepsCard(
                            "Quick setup", {{"1", "Pick a folder for your pads."},
                                            {"2", "Choose the shortcut that opens a new pad."}})),
                        card(bulletCard("What stays private",
                                        {"Pads never leave this Mac.", "No account is needed."})))
                     .spacing(16)
                     .alignment(Alignment::top())
                     .fixedSize(false, true)
                     .frame(mod::Frame{.maxWidth = 720})
                     .frame(mod::Frame{.maxWidth = kContentPagesUnbounded});
    Node status = HStack(Symbol("checkmark.seal.fill").foreground(gateCyan()),
                         gateText("Ready in under a minute.", 14, W::medium))
                      .spacing(6);
    return Group(std::move(header), std::move(cards), std::move(status));
}

}  // namespace

// Matches the display name without regard to ASCII case, so "Rova Pad" and "ROVA PAD" give the
// same style. The space counts: "rovapad" falls through to the default at the end.
CompanionStyle companionStyle(const std::string& name) {
    // Letters are folded by hand for A to Z only, so the result does not depend on the process
    // locale and the bytes of non-ASCII characters stay as they are.
    const std::string lower = [&] {
        std::string s = name;
        for (char& c : s)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return s;
    }();
    if (lower == "tovelin")
        return {"TovelinIcon", Color::rgb(0.22, 0.78, 0.92)};
    if (lower == "rova pad")
        return {"RovaPadIcon", Color::rgb(0.98, 0.62, 0.24)};
    if (lower == "rova note")
        return {"RovaNoteIcon", Color::rgb(0.55, 0.48, 0.96)};
    if (lower == "rova clip")
        return {"RovaClipIcon", Color::rgb(0.36, 0.82, 0.52)};
    // An unknown name still gets a usable style: this application's icon with the gate's teal
    // instead of a product colour.
    return {"TovelinIcon", gateTeal()};
}

// MARK: - Per-product rows

std::string WelcomeGateView::welcomeTagline() const {
    // The key is compared exactly, so it must already be in its lower-case, spaceless form. A
    // product without a line here gets the general one at the end, never an empty text.
    const std::string key = productKey();
    if (key == "tovelin")
        return "Take control of your menu bar so your Mac stays clean and focused.";
    if (key == kPadKey)
        return "Jot it down the moment you think of it.";
    if (key == kNoteKey)
        return "Long notes, kept calm and searchable.";
    return "A calm setup to get productive fast.";
}

std::string WelcomeGateView::welcomeSecondLine() const {
    if (productKey() == kPadKey)
        return "Two quick steps and your first pad is ready.";
    return "This takes about a minute. Follow each step in order.";
}

// A product given chips of its own here should also be considered in welcomeChipsAccent, which
// picks the chip colours by a separate test of the key.
std::vector<WelcomeGateIconText> WelcomeGateView::welcomeChips() const {
    if (productKey() == kPadKey)
        return {{"square.and.pencil", "Write"}, {"folder", "Sort"}, {"magnifyingglass", "Find"}};
    return {{"checkmark.seal", "Set Up"}, {"sparkles", "Learn"}, {"arrow.right.circle", "Launch"}};
}

// One answer covers the whole row: welcomePage reads it once and passes it to every chip.
bool WelcomeGateView::welcomeChipsAccent() const {
    return productKey() == kPadKey;
}

// Takes the leading features in the order they were given, so the most important ones belong
// first. Five features give the first three, two give both, and none gives an empty list, for
// which welcomePage shows no highlight block.
std::vector<WelcomeGateIconText> WelcomeGateView::welcomeHighlights() const {
    std::vector<WelcomeGateIconText> out = features;
    if (out.size() > 3)
        out.resize(3);
    return out;
}

// Looks the application up by its lower-cased display name, space included. A name without a list,
// this application's own among them, gives an empty result.
std::vector<CompanionApp> WelcomeGateView::companionApps() const {
    std::string lower;
    for (char c : appName)
        lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    struct Row {
        std::string name, detail, slug;
    };
    // Built once, on the first call, and shared by all gates afterwards. Each list leaves out the
    // product it belongs to, so an application does not advertise itself. Map keys must be lower
    // case, as the name is lowered before the search.
    static const std::map<std::string, std::vector<Row>> lists = {
        {"rova pad",
         {{"Tovelin", "Hide menu bar clutter fast", "tovelin"},
          {"Rova Note", "Long notes, kept calm", "rova-note"},
          {"Rova Clip", "A clipboard that remembers", "rova-clip"}}},
        {"rova note",
         {{"Tovelin", "Hide menu bar clutter fast", "tovelin"},
          {"Rova Pad", "Quick notes in a keystroke", "rova-pad"},
          {"Rova Clip", "A clipboard that remembers", "rova-clip"}}},
    };
    auto it = lists.find(lower);
    if (it == lists.end())
        return {};
    std::vector<CompanionApp> out;
    for (const Row& row : it->second) {
        // The row's name also selects its icon and accent, so a renamed row needs a matching
        // branch in companionStyle or it silently gets the default look. The slug is used only in
        // the address: for "rova-note" opened from the product key "rovapad", the part after the
        // base is "/rova-note?ref=rovapad-app".
        CompanionStyle style = companionStyle(row.name);
        out.push_back(
            {row.name, row.detail, style.iconResourceName, style.accent,
             VellProjectLinks::moreAppsURL() + "/" + row.slug + "?ref=" + productKey() + "-app"});
    }
    return out;
}

// MARK: - Pages

Node WelcomeGateView::welcomePage() const {
    // The icon is tried in three steps: a PNG named by appIcon in the application's resources,
    // then the running application's own icon, then a symbol. The same appIcon string serves as
    // file name and symbol name.
    std::shared_ptr<const platform::Image> image = resourceImage(resourcesFolder(), appIcon);
    if (!image)
        image = platform::appkit::Application::shared()->applicationIconImage();
    Node icon = image ? ImageView(image).resizable().frame(80, 80).shadow(
                            Color::black().opacity(0.15), 10, 0, 5)
                      : Symbol(appIcon).font(Font::system(56)).foreground(gateCyan());

    // The accent flag is read once before the loop, so all chips in the row share one style.
    std::vector<Node> chips;
    const bool accent = welcomeChipsAccent();
    for (const auto& chip : welcomeChips())
        chips.push_back(welcomeChip(chip.icon, chip.text, accent));

    // Rows get their identity from their position, not their text, so two features with the same
    // wording remain distinct. An empty list yields no block, which also avoids its vertical
    // padding.
    const auto highlights = welcomeHighlights();
    Node highlightBlock = when(!highlights.empty(), [&] {
        std::vector<Node> rows;
        for (std::size_t i = 0; i < highlights.size(); ++i) {
            rows.push_back(HStack(featureRow(highlights[i].icon, highlights[i].text, true, 14, 14))
                               .spacing(8)
                               .alignment(Alignment::top())
                               .id("highlight-" + std::to_string(i)));
        }
        return VStack(std::move(rows))
            .spacing(6)
            .alignment(Alignment::leading())
            .frame(
                mod::Frame{.maxWidth = kContentPagesUnbounded, .alignment = Alignment::leading()})
            .padding(EdgeInsets::symmetric(8, 0));
    });

    // The parts are grouped without a stack of their own, so the gaps between them are those of
    // the stack the caller puts them in. Tagline and second line are wrapped because their length
    // varies by product.
    return Group(
        std::move(icon), gateText("Welcome to " + appName, 30, W::bold, D::serif),
        wrapping(gateText(welcomeTagline(), 17, W::medium)
                     .multilineTextAlignment(TextAlignment::center)),
        wrapping(gateText(welcomeSecondLine(), 14).multilineTextAlignment(TextAlignment::center)),
        HStack(std::move(chips)).spacing(10), std::move(highlightBlock),
        gateText("This setup takes under 60 seconds.", 14, W::medium));
}

// The spacers at both ends share the free height, which centres the texts vertically in the
// enclosing stack. The line break in the message is part of the string, so the second sentence
// starts on a new line at any width.
Node WelcomeGateView::walkthroughPage() const {
    return Group(Spacer(), Symbol("hand.wave.fill").font(Font::system(48)).foreground(gateTeal()),
                 gateText("One quick walkthrough.", 28, W::bold, D::serif),
                 wrapping(gateText("See how " + appName +
                                       " works, step by step.\nYour content stays on this Mac.",
                                   17)
                              .multilineTextAlignment(TextAlignment::center)),
                 gateText("Takes under a minute.", 15, W::medium), Spacer());
}

// Two different pages: the product with a fixed setup layout returns early and its features are
// not shown here, while the others get a card built from their features and, for some names, a
// note below it.
Node WelcomeGateView::workflowPage() const {
    if (productKey() == kPadKey) {
        return VStack(setupLayout()).spacing(18).padding(EdgeInsets::symmetric(21.034, 13));
    }
    // The space in the name is kept on purpose, since workflowNote compares with "rova note".
    std::string lower;
    for (char c : appName)
        lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);

    // Unlike the welcome page, this lists every feature, in the larger, non-compact row.
    std::vector<Node> rows;
    for (std::size_t i = 0; i < features.size(); ++i) {
        rows.push_back(HStack(featureRow(features[i].icon, features[i].text, false, 14, 16))
                           .spacing(12)
                           .alignment(Alignment::top())
                           .id("row-" + std::to_string(i)));
    }
    // The title pair sits in an inner stack with a gap of 2, while the feature rows are grouped
    // and so take the outer gap of 12. Passing all of them to one stack would spread title and
    // subtitle as far apart as the rows.
    Node card = gateCard(
        VStack(VStack(titleSubtitle("Core Workflow", workflowCardSubtitle(productKey()), 19, 15))
                   .spacing(2)
                   .alignment(Alignment::leading()),
               Group(std::move(rows)))
            .spacing(12)
            .alignment(Alignment::leading())
            .frame(
                mod::Frame{.maxWidth = kContentPagesUnbounded, .alignment = Alignment::leading()})
            .padding(18));
    auto note = workflowNote(lower);
    // The builder dereferences the note, so it relies on being run only when the condition holds.
    Node noteCard = when(note.has_value(), [&] {
        return VStack(gateText(note->first, 14, W::semibold), wrapping(gateText(note->second, 14)))
            .spacing(8)
            .alignment(Alignment::leading())
            .frame(
                mod::Frame{.maxWidth = kContentPagesUnbounded, .alignment = Alignment::leading()})
            .padding(12)
            .background(
                RoundedRectangle(10, true)
                    .fill(gateNavy())
                    .overlay(RoundedRectangle(10, true).stroke(gateTeal().opacity(0.2), 1)));
    });

    // The application's name goes in as it is, so this title is as long as the name makes it.
    Node header = VStack(titleRun("How ", appName, " Works"),
                         gateText("Set it up once, then let it work quietly in the background.", 17,
                                  W::medium)
                             .multilineTextAlignment(TextAlignment::center))
                      .spacing(8.06)
                      .frame(mod::Frame{.maxWidth = kContentPagesUnbounded})
                      .padding(Edges::top, 4.55);
    // The page scrolls vertically because the number of features has no limit here and a long list
    // can exceed the window's height.
    return ScrollView(
        VStack(std::move(header), VStack(std::move(card), std::move(noteCard)).spacing(8.06))
            .spacing(13)
            .frame(mod::Frame{.maxWidth = kContentPagesUnbounded, .alignment = Alignment::top()})
            .padding(EdgeInsets{13, 21.034, 18.2, 21.034}),
        Axis::vertical, false);
}

// Cards are identified by application name, so names must be unique within one list. Each card's
// action holds copies of the gate, the live state and the application, because it runs on a later
// click, when the loop variable is gone and this view value may be too.
Node WelcomeGateView::companionSection(const Live& live) const {
    std::vector<Node> cards;
    for (const CompanionApp& app : companionApps()) {
        cards.push_back(view(CompanionAppCard{
                                 app, [gate = *this, live, app] { gate.openCompanion(live, app); }})
                            .id(app.name));
    }
    return Group(HStack(gateText("More helpful RovaVude", 14, W::semibold),
                        gateText("for this Mac", 14, W::medium))
                     .spacing(6)
                     .alignment(Alignment::bottom()),
                 HStack(std::move(cards)).spacing(8));
}

// All cards share this one flag, so while it is set a click on any of them is dropped, not queued.
// This keeps a double click from opening the page twice.
void WelcomeGateView::openCompanion(const Live& live, const CompanionApp& app) const {
    if (*live.outboundActionInFlight)
        return;
    // Set before the open request, so a further click that arrives while the request is under way
    // already finds it set.
    live.outboundActionInFlight.set(true);
    (void)platform::system::Workspace::shared().open(app.url);
    // The flag clears a second later, whatever the opening gave.
    platform::spawn(
        [](ui::State<bool> inFlight) -> platform::Async<void> {
            // The state comes in as a parameter, not a capture. Parameters are copied into the
            // coroutine's frame, whereas captures live in the lambda object, which may be
            // destroyed before the sleep ends.
            co_await platform::sleep(platform::seconds(1));
            inFlight.set(false);
        },
        live.outboundActionInFlight);
}

// MARK: - Building blocks

Node welcomeChip(const std::string& icon, const std::string& text, bool isAccent) {
    // The foreground is set on the stack and reaches both icon and text, because iconLabel gives
    // its nodes a font but no colour.
    return HStack(iconLabel(icon, text))
        .spacing(6)
        .foreground(isAccent ? Color(gateCyan()) : Color::white())
        .padding(EdgeInsets{6, 10, 6, 10})
        .background(RoundedRectangle(8, true)
                        .fill(isAccent ? gateDeepTeal().opacity(0.4) : gateNavy())
                        .overlay(RoundedRectangle(8, true).stroke(
                            gateTeal().opacity(isAccent ? 0.55 : 0.2), 1)));
}

Node gradientLeadTitle(const std::string& title) {
    // Splits at the first space only: "Quick setup" has it at index 5, giving "Quick" in the
    // gradient and " setup" in white, and "What stays private" keeps "stays private" together. A
    // single word, a title that starts with a space, or one whose first space is its last
    // character is drawn whole in the gradient.
    const auto space = title.find(' ');
    if (space != std::string::npos && space > 0 && space + 1 < title.size()) {
        // The space is put back in front of the second part, because the stack adds no gap. No
        // font is set here; callers apply one to the result, so both parts share it.
        return HStack(Text(title.substr(0, space)).foreground(gateGradient()).fixedSize(),
                      Text(" " + title.substr(space + 1)).foreground(Color::white()).fixedSize())
            .spacing(0);
    }
    return Text(title).foreground(gateGradient());
}

// The first text of each pair is the label in the circle. It is shown as given and not counted
// from the position, so callers number the steps themselves and keep the label short enough for a
// 19 point circle. Only the row identity uses the index.
Node numberedStepsCard(const std::string& title,
                       const std::vector<std::pair<std::string, std::string>>& steps) {
    std::vector<Node> rows;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        rows.push_back(
            HStack(gateText(steps[i].first, 14, W::bold)
                       .frame(19, 19)
                       .background(Circle()
                                       .fill(gateDeepTeal().opacity(0.8))
                                       .overlay(Circle().stroke(gateTeal().opacity(0.7), 1))),
                   wrapping(gateText(steps[i].second, 14, W::medium)))
                .spacing(8)
                .alignment(Alignment::top())
                .id("step-" + std::to_string(i)));
    }
    return Group(gradientLeadTitle(title).font(Font::system(16, W::semibold)),
                 VStack(std::move(rows)).spacing(10).alignment(Alignment::leading()));
}

// Answers a group of title and rows without padding or background; the caller supplies the card
// around it.
Node bulletCard(const std::string& title, const std::vector<std::string>& lines) {
    std::vector<Node> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Rows are aligned at the top so that the dot stays beside the first line when the text
        // wraps. The padding of 5 above the dot lowers it from the row's top edge towards the
        // middle of that line.
        rows.push_back(HStack(Circle().fill(gateCyan()).frame(5, 5).padding(Edges::top, 5),
                              wrapping(gateText(lines[i], 14, W::medium)))
                           .spacing(8)
                           .alignment(Alignment::top())
                           .id("line-" + std::to_string(i)));
    }
    return Group(gradientLeadTitle(title).font(Font::system(16, W::semibold)),
                 VStack(std::move(rows)).spacing(10).alignment(Alignment::leading()));
}

// Looks inside the library's resource bundle, nested in the application's resources, not among the
// application's own images. If the file can't be loaded, a faint white fill takes its place, so
// the card keeps its layout.
Node CompanionIconImage::body(Scope&) const {
    if (auto image = resourceImage(resourcesFolder() + "/VellUI_VellUI.bundle", resourceName))
        return ImageView(image).resizable();
    return Fill(Color::white().opacity(0.08));
}

// Hover is kept as view state of the card, so pointing at one card does not light up its
// neighbours. A change of it rebuilds the body with stronger tint, border and shadow and a scale
// of 1.015.
Node CompanionAppCard::body(Scope& s) const {
    auto isHovered = s.state("isHovered", false);
    const bool hovered = *isHovered;
    const double scale = hovered ? 1.015 : 1;
    // The clip must come before the border and shadow: applied after them, it would cut off the
    // shadow, which falls outside the rounded shape.
    Node icon = view(CompanionIconImage{app.iconResourceName})
                    .aspectRatio(std::nullopt, false)
                    .clipShape(Shape::roundedRectangle(9, true))
                    .overlay(RoundedRectangle(9, true).stroke(Color::white().opacity(0.24), 1))
                    .shadow(Color::black().opacity(0.18), 3, 0, 2)
                    .frame(38, 38);
    Node arrow = Symbol("arrow.up.forward")
                     .font(Font::system(14, W::bold))
                     .foreground(Color::white())
                     .frame(24, 24)
                     .background(Circle().fill(Color::white().opacity(0.12)));
    // The name keeps to one line and the detail to two, and the minimum height of 126 evens out
    // cards whose details need fewer lines. The animation is tied to the hover flag, so other
    // changes to the card are not animated by it.
    Node card =
        VStack(
            HStack(std::move(icon), Spacer(0), std::move(arrow)).spacing(8),
            VStack(gateText(app.name, 14, W::semibold).lineLimit(1),
                   gateText(app.detail, 14, W::medium).lineLimit(2).fixedSize(false, true))
                .spacing(3)
                .alignment(Alignment::leading()),
            HStack(
                gateText("Open", 14, W::semibold),
                Symbol("chevron.right").font(Font::system(14, W::bold)).foreground(Color::white()))
                .spacing(4)
                .padding(Edges::top, 1))
            .spacing(8)
            .alignment(Alignment::leading())
            .frame(mod::Frame{.maxWidth = kContentPagesUnbounded,
                              .minHeight = 126,
                              .alignment = Alignment::topLeading()})
            .padding(10)
            .background(
                RoundedRectangle(12, true)
                    .fill(Paint::linearGradient({Color::white().opacity(hovered ? 0.13 : 0.09),
                                                 app.accent.opacity(hovered ? 0.18 : 0.10)},
                                                UnitPoint::topLeading(),
                                                UnitPoint::bottomTrailing()))
                    .overlay(RoundedRectangle(12, true).stroke(
                        app.accent.opacity(hovered ? 0.58 : 0.28), 1))
                    .shadow(app.accent.opacity(hovered ? 0.2 : 0.1), hovered ? 10 : 6, 0, 4))
            .scaleEffect(scale, scale)
            .animation(Animation::easeInOut(0.14), hovered);
    // The hover callback captures the state handle by value, because it runs after this body has
    // returned. The label gives name and detail as one phrase, such as "Tovelin: Hide menu bar
    // clutter fast".
    return Button(std::move(card), action)
        .buttonStyle(ButtonStyle::plain())
        .onHover([isHovered](bool inside) { isHovered.set(inside); })
        .accessibilityLabel(app.name + ": " + app.detail);
}

}  // namespace tovelin::vellui
