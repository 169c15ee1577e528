/*
 * Shows the issue form and carries out its two actions: copying the diagnostics, or opening a
 * pre-filled issue with the chosen media laid ready in a folder. body makes one Actions value from
 * the scope's state and hands it to the section builders, whose buttons call back into it. Copy
 * and Report set collectingAction and spawn a coroutine that awaits the report, clears the flag
 * and finishes the work. While the flag has a value both buttons are disabled, which keeps a
 * second collection from starting in this form.
 */
#include "uikit/support/VellFeedbackView.h"

#include <algorithm>

#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Clock.h"
#include "platform/system/Workspace.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellButtons.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

namespace {

using namespace platform::ui;
using Actions = VellFeedbackView::Actions;
using CollectingAction = VellFeedbackView::CollectingAction;

// How long the Copy button reads "Copied" before its label returns.
constexpr double copiedLabelSeconds = 2;
constexpr std::size_t titleLimit = 60;

std::string lastPathComponent(const std::string& path) {
    // "/a/b.png" gives "b.png", and a name without a slash is returned whole. A path that ends in
    // a slash gives an empty name.
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash when the folder already ends in one: "/tmp/" and "x" give "/tmp/x",
    // as do "/tmp" and "x".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The actions are taken by value, so the coroutine's frame holds them across the waits; a
// reference could dangle once the button handler has returned.
platform::Async<void> runCopy(Actions actions) {
    VellDiagnosticReport report = co_await actions.diagnosticsService->collectDiagnostics();
    // Read after the wait, so text typed while the diagnostics were being collected is included.
    std::string description = *actions.issueDescription;
    // Copy works without a description, unlike Report, so the report gets a placeholder to fill
    // in.
    if (description.empty())
        description = "<describe what happened here>";
    auto pasteboard = platform::appkit::Pasteboard::general();
    pasteboard->clearContents();
    pasteboard->setString(report.markdown(description));
    // Cleared before the pause below, so the buttons return at once and not only after the label's
    // two seconds.
    actions.collectingAction.set(std::nullopt);
    actions.didCopyDiagnostics.set(true);
    co_await platform::sleep(platform::Duration(copiedLabelSeconds));
    actions.didCopyDiagnostics.set(false);
}

platform::Async<void> runReport(Actions actions) {
    VellDiagnosticReport report = co_await actions.diagnosticsService->collectDiagnostics();
    // Cleared first because openIssue can return early, for instance when the folder cannot be
    // prepared, and the buttons must work again in that case too.
    actions.collectingAction.set(std::nullopt);
    actions.openIssue(report);
}

/// A folder only this user can enter: made 0700, or an existing one taken when it is a real
/// folder (not a link) of this user; one of this user's that others can enter is closed first.
bool privateFolder(const std::string& folder) {
    auto fileSystem = platform::FileSystem::current();
    // Creation is tried first and the checks run only when it fails, for instance because the
    // folder is already there. Asking first would leave a gap in which the folder could appear.
    if (fileSystem->createDirectory(folder, false, 0700))
        return true;
    auto attributes = fileSystem->attributesOfItem(folder);
    // A folder owned by somebody else is refused even when its permissions look right, since its
    // owner could change them at will.
    if (!attributes || attributes->type != platform::FileType::directory ||
        attributes->ownerIdentifier != platform::ProcessContext::current()->userIdentifier)
        return false;
    // The mask 077 covers the group's and the others' bits: 0755 & 077 is 055, so the folder is
    // set to 0700, while 0700 & 077 is 0 and needs no change. If the change fails, the folder is
    // refused.
    return (attributes->permissions & 077) == 0 ||
           fileSystem->setPermissions(folder, 0700).has_value();
}

/// Steps 2 to 4 of the preparation: the folders, the report, the copies. Stops at the first
/// failure, leaving what was written.
bool prepareAttachmentFolder(const std::string& folder, const std::string& markdown,
                             const std::vector<std::string>& files) {
    auto fileSystem = platform::FileSystem::current();
    // The root comes first because the report's folder lies inside it and can only be made once
    // the root exists.
    if (!privateFolder(VellFeedbackView::attachmentsRoot()) || !privateFolder(folder))
        return false;
    platform::WriteOptions privateFile{.atomically = true, .permissions = 0600};
    // The report is written before the media, so a chosen file that is also called
    // "diagnostics.md" becomes "diagnostics-2.md" and does not overwrite it.
    if (!fileSystem->writeFile(joinPath(folder, "diagnostics.md"), markdown, privateFile))
        return false;
    for (const auto& file : files) {
        // The name is picked just before each copy, so it takes the files copied so far into
        // account: two files named "clip.mov" from different folders arrive as "clip.mov" and
        // "clip-2.mov".
        auto destination = VellFeedbackView::uniqueAttachmentURL(lastPathComponent(file), folder);
        if (!fileSystem->copyFile(file, destination, 0600))
            return false;
    }
    return true;
}

Node spinner() {
    return ProgressView().controlSize(ControlSize::small).padding(Edges::horizontal, 8);
}

Node row(std::string label, std::string icon, Color color, Node trailing = Empty()) {
    return view(
        CompactRow{std::move(label), std::move(icon), std::move(color), std::move(trailing)});
}

/// Rows with a divider between every two.
std::vector<Node> dividedRows(std::vector<Node> rows) {
    std::vector<Node> out;
    // The divider goes before each row but the first: three rows give five nodes, and one row
    // gives no divider.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out.push_back(view(CompactDivider{}));
        out.push_back(std::move(rows[i]));
    }
    return out;
}

Node section(std::string title, std::string icon, Color color, std::vector<Node> rows) {
    return view(CompactSection{std::move(title), std::move(icon), std::move(color),
                               dividedRows(std::move(rows))});
}

Node smallButton(std::string title, std::function<void()> action) {
    return Button(std::move(title), std::move(action))
        .buttonStyle(VellActionButtonStyle())
        .controlSize(ControlSize::small);
}

Node descriptionEditor(const Actions& actions, bool dark) {
    Shape shape = Shape::roundedRectangle(10, true);
    // The editor is bound to the state itself, so canReport and the two coroutines see each edit
    // without a separate save.
    return TextEditor(actions.issueDescription.binding())
        .font(Font::body())
        .style("scrollContentBackground", "hidden")
        .frame(mod::Frame{.minHeight = 128})
        .padding(10)
        .background(Fill(Color::white().opacity(dark ? 0.08 : 0.78)).clipShape(shape))
        .background(Fill(Paint::material(dark ? "ultraThin" : "regular")).clipShape(shape))
        .clipShape(shape)
        .overlay(ShapeView(shape).stroke(Color::white().opacity(dark ? 0.14 : 0.20), 1))
        .padding(12);
}

Node attachSection(const std::vector<VellFeedbackAttachment>& extra) {
    // These rows only tell the user what the report will hold; they are fixed and do not follow
    // what was actually collected.
    std::vector<Node> rows = {
        row("App version and OS", "info.circle", Color::teal()),
        row("Device and hardware details", "desktopcomputer", Color::blue()),
        row("Recent logs when available", "doc.text", Color::orange()),
        row("Current settings summary", "gearshape", Color::green()),
    };
    // The label doubles as the row's identity, so the labels of the extra attachments should
    // differ from one another.
    for (const auto& attachment : extra)
        rows.push_back(
            row(attachment.label, attachment.icon, Color::purple()).id(attachment.label));
    return section("We'll Attach", "paperclip", Color::teal(), std::move(rows));
}

Node mediaSection(const Actions& actions) {
    std::vector<Node> rows;
    rows.push_back(row("Selected files", "paperclip", Color::blue(),
                       smallButton("Add...", [actions] { actions.chooseAttachments(); })));
    if (actions.selectedAttachmentURLs->empty()) {
        rows.push_back(row("None selected", "photo.badge.plus", Color::blue()));
    } else {
        // Rows are identified by their full path, which is unique because chooseAttachments drops
        // duplicates. The shown name would not do, since files from two folders may share it.
        for (const auto& url : *actions.selectedAttachmentURLs) {
            rows.push_back(
                row(lastPathComponent(url), "doc", Color::blue(),
                    smallButton("Remove", [actions, url] { actions.removeAttachment(url); }))
                    .id(url));
        }
    }
    // Present once a folder has been prepared. The Show handler captures a copy of the path, so it
    // stays valid if the state changes later.
    if (const auto& folder = *actions.preparedAttachmentFolder) {
        rows.push_back(row("Attachment package ready", "folder", Color::green(),
                           smallButton("Show", [folder = *folder] {
                               platform::system::Workspace::shared().activateFileViewerSelecting(
                                   {folder});
                           })));
        rows.push_back(
            row("After GitHub opens, drag prepared files into the issue. For large "
                "videos, paste a file-sharing link.",
                "arrow.up.doc", Color::orange()));
    }
    return section("Photos and Videos", "photo.on.rectangle.angled", Color::blue(),
                   std::move(rows));
}

Node footer(const Actions& actions) {
    // True for either action, so a running Report also disables Copy, while the spinner appears
    // only on the button that was pressed.
    bool collecting = actions.collectingAction->has_value();
    // Comparing an empty optional with a value gives false, so the idle state needs no test of its
    // own.
    Node copyLabel = *actions.collectingAction == CollectingAction::copy
                         ? spinner()
                         : Text(*actions.didCopyDiagnostics ? "Copied" : "Copy");
    Node reportLabel =
        *actions.collectingAction == CollectingAction::report ? spinner() : Text("Report");
    // Copy is blocked only during a collection. Report goes through canReport, which also asks for
    // a description.
    return HStack(Spacer(),
                  Button("Cancel", actions.dismiss)
                      .buttonStyle(VellActionButtonStyle())
                      .keyboardShortcut(Shortcut::cancelAction()),
                  Button(std::move(copyLabel), [actions] { actions.copyDiagnostics(); })
                      .buttonStyle(VellActionButtonStyle())
                      .disabled(collecting)
                      .testId("feedback-copy"),
                  Button(std::move(reportLabel), [actions] { actions.submitReport(); })
                      .buttonStyle(VellActionButtonStyle(true))
                      .keyboardShortcut(Shortcut::defaultAction())
                      .disabled(!actions.canReport())
                      .testId("feedback-report"))
        .spacing(12)
        .padding(Edges::horizontal, 20);
}

}  // namespace

// Blocks in a modal panel that offers images and films but no folders, then adds the choice to the
// files already listed.
void Actions::chooseAttachments() const {
    platform::appkit::OpenPanel panel;
    panel.allowsMultipleSelection = true;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    namespace type = platform::appkit::ContentType;
    panel.allowedContentTypes = {type::image, type::movie, type::video, type::quickTimeMovie,
                                 type::mpeg4Movie};
    // Leaving the panel in another way than with OK keeps the list as it was.
    if (panel.runModal() != platform::appkit::ModalResponse::OK)
        return;
    // Paths already listed are skipped, so choosing a file twice shows one row and makes one copy.
    selectedAttachmentURLs.update([&](std::vector<std::string>& list) {
        for (const auto& url : panel.urls()) {
            if (std::find(list.begin(), list.end(), url) == list.end())
                list.push_back(url);
        }
    });
}

void Actions::removeAttachment(const std::string& url) const {
    // std::remove moves the kept paths to the front and erase cuts off the rest. A path that is
    // not in the list changes nothing.
    selectedAttachmentURLs.update([&](std::vector<std::string>& list) {
        list.erase(std::remove(list.begin(), list.end(), url), list.end());
    });
}

void Actions::copyDiagnostics() const {
    // The test must come before the flag is set: without a service no coroutine would run to clear
    // it, and both buttons would stay disabled.
    if (!diagnosticsService)
        return;
    // Set before the spawn, because runCopy clears it when the report is there; the other way
    // round, a late set could outlast the run.
    collectingAction.set(CollectingAction::copy);
    platform::spawn(runCopy, *this);
}

void Actions::submitReport() const {
    if (!diagnosticsService)
        return;
    // Follows the same order as in copyDiagnostics: the flag first, then the coroutine that clears
    // it.
    collectingAction.set(CollectingAction::report);
    platform::spawn(runReport, *this);
}

bool Actions::canReport() const {
    // Blanks and line breaks alone do not count as a description. The second test keeps a new
    // report from starting during a collection.
    return !platform::trimmed(*issueDescription).empty() && !collectingAction->has_value();
}

// The last step of Report, run after the collection: prepares the media folder, shows it, fills
// the pasteboard and opens the issue page. Each failure ends it there.
void Actions::openIssue(const VellDiagnosticReport& report) const {
    // Removes the message of an earlier attempt, so a warning on screen belongs to this one.
    reportErrorMessage.set(std::nullopt);
    // The text and the file list are copied out of the state once, so the folder's report, the
    // title and the issue body are made from the same input.
    const std::string description = *issueDescription;
    const std::vector<std::string> files = *selectedAttachmentURLs;
    if (!files.empty()) {
        std::string folder =
            joinPath(VellFeedbackView::attachmentsRoot(),
                     VellFeedbackView::attachmentFolderName(report.appName, platform::wallNow()));
        // On failure the issue page is not opened and the pasteboard is left alone, since
        // issueReportURL has not run yet. The user sees the message and can try again.
        if (!prepareAttachmentFolder(folder, report.markdown(description), files)) {
            reportErrorMessage.set(std::string(VellFeedbackView::preparationFailedMessage));
            return;
        }
        preparedAttachmentFolder.set(folder);
    }
    auto workspace = platform::system::Workspace::shared();
    // Shown before the browser opens, so the files are at hand to be dragged into the issue.
    if (const auto& folder = *preparedAttachmentFolder)
        workspace.activateFileViewerSelecting({*folder});
    // This call also puts the full report on the pasteboard, and does so even when it returns
    // none.
    auto address = report.issueReportURL(VellFeedbackView::issueTitle(description), description,
                                         diagnosticsService->githubRepo);
    if (!address)
        return;
    workspace.open(*address);
    // With files chosen the form stays open, because it holds the Show button and the hint about
    // dragging. The second test covers an empty dismiss function, which would throw when called.
    if (files.empty() && dismiss)
        dismiss();
}

std::string VellFeedbackView::attachmentsRoot() {
    auto context = platform::ProcessContext::current();
    // The user identifier at the end gives each user a root of their own, even where the temporary
    // directory is shared: user 501 gets a name that ends in "-501".
    return joinPath(context->temporaryDirectory, std::string(attachmentsFolderName) + "-" +
                                                     std::to_string(context->userIdentifier));
}

std::string VellFeedbackView::uniqueAttachmentURL(const std::string& name,
                                                  const std::string& folder) {
    // The extension is what follows the last dot, unless the dot starts the name.
    std::string base = name, extension;
    auto dot = name.find_last_of('.');
    // "clip.mov" has its dot at 4 and splits into "clip" and "mov"; "a.tar.gz" splits at the last
    // dot into "a.tar" and "gz". ".env" (dot at 0) and "notes." (nothing after the dot) stay
    // whole, without an extension.
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    auto fileSystem = platform::FileSystem::current();
    std::string candidate = joinPath(folder, name);
    // The plain name is tried first and numbering starts at 2: with "clip.mov" and "clip-2.mov"
    // taken, the result is "clip-3.mov". Nothing is reserved, so the copy should follow at once.
    for (int n = 2; fileSystem->fileExists(candidate); ++n) {
        candidate = joinPath(
            folder, base + "-" + std::to_string(n) + (extension.empty() ? "" : "." + extension));
    }
    return candidate;
}

std::string VellFeedbackView::attachmentFolderName(const std::string& appName,
                                                   platform::Date date) {
    auto context = platform::ProcessContext::current();
    // Seconds are the finest part of the stamp, so two reports within one second share a folder.
    // The application's name goes in unchanged and must be usable in a folder name; a slash in it
    // would point to a subfolder.
    return appName + "-Issue-" +
           platform::formatDate(date, "yyyyMMdd-HHmmss", context->localeIdentifier,
                                context->timeZoneIdentifier);
}

std::string VellFeedbackView::issueTitle(const std::string& description) {
    // The search runs over whole code points, because some line breaks, such as U+2028, take
    // several bytes in UTF-8.
    auto scalars = platform::unicodeScalars(description);
    // "Crash on open\nSteps" gives "Crash on open". Without a line break the end is that of the
    // text, and a text that begins with one gives an empty title.
    auto end = std::find_if(scalars.begin(), scalars.end(),
                            [](char32_t c) { return platform::isNewline(c); });
    std::string firstLine = platform::fromUnicodeScalars(
        std::u32string_view(scalars.data(), static_cast<std::size_t>(end - scalars.begin())));
    // Cut by graphemes, so a combined character at the limit is kept or dropped as a whole.
    return platform::graphemePrefix(firstLine, titleLimit);
}

VellFeedbackView::Actions VellFeedbackView::actions(Scope& scope) const {
    // The values are matched to the fields of Actions by position, so their order here must follow
    // the order of declaration there.
    return Actions{
        diagnosticsService,
        scope.state("issueDescription", std::string()),
        scope.state("selectedAttachmentURLs", std::vector<std::string>()),
        scope.state("preparedAttachmentFolder", std::optional<std::string>()),
        scope.state("collectingAction", std::optional<CollectingAction>()),
        scope.state("didCopyDiagnostics", false),
        scope.state("reportErrorMessage", std::optional<std::string>()),
        scope.dismiss(),
    };
}

Node VellFeedbackView::body(Scope& scope) const {
    // Taken once per pass; the handlers below capture copies of it and so work on the same state
    // as the rows shown.
    Actions state = actions(scope);
    bool dark = scope.environment().colorScheme == ColorScheme::dark;
    Node header =
        HStack(VStack(Text("Report an Issue")
                          .font(Font::title3().weighted(Font::Weight::semibold))
                          .foreground(Color::white()),
                      Text("Describe the problem. Diagnostics are copied for GitHub, and selected "
                           "media is prepared in a local folder.")
                          .font(Font::system(14, Font::Weight::medium))
                          .foreground(Color::white()))
                   .alignment(Alignment::leading())
                   .spacing(4),
               Spacer(),
               Button(Symbol("xmark.circle.fill")
                          .font(Font::title2())
                          .foreground(Color::white().opacity(0.92)),
                      state.dismiss)
                   .buttonStyle(ButtonStyle::plain())
                   .accessibilityLabel("Close"))
            .spacing(12)
            .padding(Edges::horizontal, 20);
    // The empty node holds the section's place in the stack, so the list below can be written in
    // one piece whether or not there is an error.
    Node needsAttention = Empty();
    if (const auto& message = *state.reportErrorMessage) {
        needsAttention =
            section("Needs Attention", "exclamationmark.triangle.fill", Color::orange(),
                    {row(*message, "exclamationmark.triangle", Color::orange())});
    }
    Node sections =
        VStack(section("What happened?", "ladybug.fill", Color::orange(),
                       {descriptionEditor(state, dark)}),
               attachSection(extraAttachments), mediaSection(state), std::move(needsAttention),
               section("Privacy", "lock.shield", Color::green(),
                       {row("Nothing is sent automatically. GitHub issues are public, so use "
                            "email for sensitive logs or media.",
                            "checkmark.shield", Color::green())}))
            .spacing(12)
            .padding(Edges::horizontal, 20)
            .padding(Edges::vertical, 6);
    // The background comes first because later children are drawn over it. The header and the
    // footer stand outside the scroll view, so the buttons stay in sight however many files are
    // listed within the 660 points of height.
    return ZStack(view(VellGradientBackground{VellGradientBackgroundStyle::standard,
                                              VellGradientBackgroundMotion::static_, true})
                      .ignoresSafeArea(),
                  VStack(std::move(header), ScrollView(std::move(sections)), footer(state))
                      .spacing(12)
                      .padding(Edges::vertical, 16))
        .frame(mod::Frame{.width = 540, .idealHeight = 660, .maxHeight = 660});
}

}  // namespace tovelin
