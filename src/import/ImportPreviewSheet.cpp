/*
 * Builds the sheet that shows what an import would do before it is carried out. `body` turns the
 * plan into a list of label and value rows, adds warnings that depend on the plan, and puts a
 * second section with the two buttons below. The sheet only reads the plan; any change is left to
 * the callbacks behind the buttons.
 */
#include "import/ImportPreviewSheet.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Text.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellButtons.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

namespace {

using namespace platform::ui;

std::string items(std::size_t count) {
    return std::to_string(count) + " items";
}

Node valueRow(std::string label, Node value) {
    return view(CompactRow{std::move(label), std::nullopt, Color::white(), std::move(value)});
}

// Wraps plain text for the common case. A row that needs its own text options, such as the source
// row, passes a finished node to the other overload.
Node valueRow(std::string label, std::string value) {
    return valueRow(std::move(label), Text(std::move(value)));
}

/// The rows the plan calls for, in their fixed order.
std::vector<Node> settingRows(const TovelinImportPreviewPlan& plan) {
    std::vector<Node> rows;
    // Present in every plan. A file name can be long, so the value may take two lines and stays
    // aligned to the trailing edge.
    rows.push_back(
        valueRow("Source", Text(std::string(rawValue(plan.sourceKind)) + ": " + plan.fileName)
                               .lineLimit(2)
                               .multilineTextAlignment(TextAlignment::trailing)));
    // One rule of any kind brings in all four rows, zero counts included. Three shown items and
    // nothing else give "3 items", "0 items", "0 items" and "Off".
    const bool hasRules = plan.hideAllOtherItems || !plan.showItemIds.empty() ||
                          !plan.hideItemIds.empty() || !plan.alwaysHideItemIds.empty();
    if (hasRules) {
        rows.push_back(valueRow("Show", items(plan.showItemIds.size())));
        rows.push_back(valueRow("Hide", items(plan.hideItemIds.size())));
        rows.push_back(valueRow("Always Hide", items(plan.alwaysHideItemIds.size())));
        rows.push_back(valueRow("All Others", plan.hideAllOtherItems ? "On" : "Off"));
    } else {
        rows.push_back(valueRow("Profile rules", "No visibility rules"));
    }
    // From here on a row appears only when it has something to report, so a plan without these
    // parts gives a shorter list.
    if (plan.savedProfileCount >= 1)
        rows.push_back(valueRow("Saved profiles", std::to_string(plan.savedProfileCount)));
    if (plan.includesLayoutSnapshot)
        rows.push_back(valueRow("Layout snapshot", "Included"));
    if (plan.includesCustomIconSnapshot)
        rows.push_back(valueRow("Custom icon", "Included"));
    if (!plan.behavioralSettings.empty())
        rows.push_back(
            valueRow("Settings", std::to_string(plan.behavioralSettings.size()) + " changes"));
    if (!plan.missingItemIds.empty())
        rows.push_back(valueRow("Missing items", std::to_string(plan.missingItemIds.size())));
    if (!plan.skippedItemIds.empty())
        rows.push_back(valueRow("Skipped items", std::to_string(plan.skippedItemIds.size())));
    return rows;
}

}  // namespace

// The plan has no flag for this; it is found by looking for the phrase in the settings' display
// lines, ignoring case. Whoever rewords those lines has to keep "script trigger" in them, or the
// warning in `body` disappears.
bool ImportPreviewSheet::enablesScriptControl() const {
    for (const std::string& line : plan.behavioralSettings)
        if (platform::localizedCaseInsensitiveContains(line, "script trigger"))
            return true;
    return false;
}

Node ImportPreviewSheet::body(Scope&) const {
    std::vector<Node> content;
    for (Node& row : settingRows(plan)) {
        // A divider goes before every row but the first, so none is left at the end: six rows make
        // eleven nodes.
        if (!content.empty())
            content.push_back(view(CompactDivider{}));
        content.push_back(std::move(row));
    }
    // The help texts come after the last row, without a divider, and both can appear in one sheet.
    if (plan.hideAllOtherItems)
        content.push_back(
            view(VellInlineHelp{"This import will keep the shown items visible and "
                                "hide newly detected menu bar items by default."}));
    if (enablesScriptControl())
        content.push_back(view(VellInlineHelp{
            "This import enables script-based control. Only import files you trust."}));

    // The buttons capture copies of the callbacks and not the sheet, so a press does not depend on
    // this object still existing.
    std::function<void()> cancel = onCancel;
    std::function<void()> confirm = onImport;
    Node actions = HStack(Button("Cancel",
                                 [cancel] {
                                     // Calling an empty `std::function` throws, so a sheet without
                                     // this callback has a button that does nothing. The import
                                     // button is guarded in the same way.
                                     if (cancel)
                                         cancel();
                                 })
                              .buttonStyle(VellActionButtonStyle()),
                          Button("Import",
                                 [confirm] {
                                     if (confirm)
                                         confirm();
                                 })
                              .buttonStyle(VellActionButtonStyle(true))
                              .keyboardShortcut(Shortcut::defaultAction()))
                       .alignment(Alignment::center())
                       .spacing(8)
                       .fixedSize(true, false);

    // The width is fixed at 420 and the height is left to the content, so the sheet grows with the
    // number of rows. `content` and `actions` are moved from here and must not be used afterwards.
    return VStack(
               view(CompactSection{"Import Settings", std::nullopt, Color::white(),
                                   std::move(content)}),
               view(CompactSection{"Actions", std::nullopt, Color::white(), {std::move(actions)}}))
        .alignment(Alignment::leading())
        .spacing(24)
        .padding(20)
        .frame(420, std::nullopt)
        .background(view(VellGradientBackground{VellGradientBackgroundStyle::panel,
                                                VellGradientBackgroundMotion::static_, true}));
}

}  // namespace tovelin
