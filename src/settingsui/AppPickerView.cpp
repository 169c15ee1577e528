/*
 * Shows the bound identifiers as rows and edits them through a sheet that lists running
 * applications. The add button takes a fresh list from loadAvailableApps into view state and then
 * opens the sheet, which narrows that list with filteredApps and draws a row for each match. A
 * click on a row goes to toggleApp and a remove button goes to removeApp; both copy the bound
 * list, change the copy and set it back. The bound list is thus the one record of what is chosen,
 * while the view state holds only what the sheet needs.
 */
#include "settingsui/AppPickerView.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/Text.h"
#include "platform/system/Workspace.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using platform::appkit::ApplicationActivationPolicy;

namespace {

// The sheet's size is fixed, so it does not change as a search shortens the list.
constexpr double kSheetWidth = 350;
constexpr double kSheetHeight = 400;

Node removeButton(std::function<void()> action, const std::string& tooltip) {
    return Button(Symbol("xmark.circle.fill").foreground(Color::white().opacity(0.9)),
                  std::move(action))
        .buttonStyle(ButtonStyle::plain())
        .help(tooltip);
}

Node appRow(const AppPickerView::AppInfo& app, bool selected, std::function<void()> toggle) {
    // An application without an icon gets a symbol in the same 24 by 24 frame, so the names stay
    // in one column.
    Node icon =
        app.icon ? ImageView(app.icon).resizable().frame(24, 24) : Symbol("app").frame(24, 24);
    Node label = HStack(std::move(icon), Text(app.name), Spacer(),
                        when(selected, Symbol("checkmark").foreground(Color::blue())))
                     .alignment(Alignment::center());
    return Button(std::move(label), std::move(toggle))
        .buttonStyle(ButtonStyle::plain())
        .contentShape(Shape::rectangle());
}

}  // namespace

std::vector<AppPickerView::AppInfo> AppPickerView::loadAvailableApps() {
    std::vector<AppInfo> apps;
    std::set<std::string> seen;
    for (const auto& running : platform::system::Workspace::shared().runningApplications()) {
        int policy = running.activationPolicy();
        // Applications with any other policy are passed over before their identifier is read.
        if (policy != static_cast<int>(ApplicationActivationPolicy::regular) &&
            policy != static_cast<int>(ApplicationActivationPolicy::accessory))
            continue;
        auto identifier = running.bundleIdentifier();
        // insert reports false for an identifier already seen, so of two running copies the first
        // one listed supplies the name and the icon. The missing identifier is tested first, as it
        // must not be dereferenced.
        if (!identifier || !seen.insert(*identifier).second)
            continue;
        // A process without a localized name is listed under its identifier, so a row is never
        // left unnamed for want of one.
        apps.push_back(
            {*identifier, running.localizedName().value_or(*identifier), running.icon()});
    }
    std::stable_sort(apps.begin(), apps.end(), [](const AppInfo& a, const AppInfo& b) {
        return platform::localizedCompare(a.name, b.name) < 0;
    });
    return apps;
}

std::vector<AppPickerView::AppInfo> AppPickerView::filteredApps(const std::vector<AppInfo>& apps,
                                                                const std::string& searchText) {
    // Empty text is answered before the search, so the unfiltered list does not depend on how the
    // text comparison treats an empty needle.
    if (searchText.empty())
        return apps;
    std::vector<AppInfo> matching;
    for (const auto& app : apps) {
        if (platform::localizedCaseInsensitiveContains(app.name, searchText))
            matching.push_back(app);
    }
    return matching;
}

std::string AppPickerView::appName(const std::string& bundleID) {
    auto running = platform::appkit::RunningApplication::runningApplications(bundleID);
    if (!running.empty()) {
        // A running copy that has no localized name falls through to the identifier's parts below.
        if (auto name = running.front().localizedName())
            return *name;
    }
    std::string last;
    std::size_t start = 0;
    // The bound is <= and not < so that an identifier ending in a dot is read to its end: substr
    // may start exactly at the size and then gives an empty part. For "com.example.Mail" the parts
    // are "com", "example" and "Mail", and the last is returned. "com.example." ends in an empty
    // part, which is skipped, and gives "example".
    while (start <= bundleID.size()) {
        std::size_t dot = bundleID.find('.', start);
        std::string part =
            bundleID.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!part.empty())
            last = part;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // Nothing is left for an empty identifier or one made of dots alone, such as "..", which is
    // then returned unchanged.
    return last.empty() ? bundleID : last;
}

void AppPickerView::toggleApp(const std::string& bundleID) const {
    std::vector<std::string> ids = selectedBundleIDs.get();
    // With the list a, b, a, toggling a leaves b; toggling it again gives b, a. A removed entry
    // that comes back therefore moves to the end.
    if (std::find(ids.begin(), ids.end(), bundleID) != ids.end())
        std::erase(ids, bundleID);
    else
        ids.push_back(bundleID);
    selectedBundleIDs.set(std::move(ids));
}

void AppPickerView::removeApp(const std::string& bundleID) const {
    std::vector<std::string> ids = selectedBundleIDs.get();
    std::erase(ids, bundleID);
    // Set even when the identifier was not in the list, in which case the same entries are written
    // back.
    selectedBundleIDs.set(std::move(ids));
}

Node AppPickerView::body(Scope& scope) const {
    auto showingPicker = scope.state("showingPicker", false);
    auto availableApps = scope.state("availableApps", std::vector<AppInfo>{});
    auto searchText = scope.state("searchText", std::string());
    const std::vector<std::string> selected = selectedBundleIDs.get();
    // The handlers below run after body has returned, so they hold this copy and not the this
    // pointer. The copy's binding still leads to the same list.
    AppPickerView self = *this;

    Node addButton = Button("Add App…", [showingPicker, availableApps] {
                         // The list is read before the sheet is shown, so the sheet opens on the
                         // applications running at the click. It is not read again while the sheet
                         // stays open.
                         availableApps.set(loadAvailableApps());
                         showingPicker.set(true);
                     }).buttonStyle(VellActionButtonStyle());
    Node header = HStack(when(selected.empty(), Text("None selected")
                                                    .font(VellTypography::bodyMedium())
                                                    .foreground(VellTypography::primaryOnDark())
                                                    .lineLimit(1)),
                         std::move(addButton))
                      .spacing(8)
                      .alignment(Alignment::center())
                      .fixedSize(true, false);
    Node mainRow =
        view(CompactRow{"If these apps open", std::nullopt, Color::white(), header})
            .sheet(showingPicker.binding(), [self, showingPicker, availableApps, searchText] {
                // Read inside the sheet's builder and not taken from selected above, so that the
                // ticks follow the list as it is when the sheet is built, after earlier clicks
                // too.
                std::vector<std::string> chosen = self.selectedBundleIDs.get();
                std::vector<Node> rows;
                for (const auto& app : filteredApps(*availableApps, *searchText)) {
                    bool isChosen = std::find(chosen.begin(), chosen.end(), app.id) != chosen.end();
                    // The identifier is copied into the handler because app belongs to the
                    // filtered list, which ends with this loop. It can also serve as the row's id,
                    // since loadAvailableApps lists each identifier once.
                    rows.push_back(appRow(app, isChosen, [self, id = app.id] {
                                       self.toggleApp(id);
                                   }).id(app.id));
                }
                Node sheetHeader =
                    HStack(Text(self.title).font(Font::headline()), Spacer(),
                           Button("Done", [showingPicker] { showingPicker.set(false); })
                               .buttonStyle(VellActionButtonStyle())
                               .keyboardShortcut(Shortcut::cancelAction()))
                        .alignment(Alignment::center())
                        .padding();
                return VStack(std::move(sheetHeader),
                              TextField("Search apps…", searchText.binding())
                                  .style("textField", "roundedBorder")
                                  .padding(Edges::horizontal, 8),
                              ScrollView(VStack(std::move(rows)).spacing(4).padding(8)))
                    .frame(kSheetWidth, kSheetHeight);
            });

    std::vector<Node> entries;
    std::map<std::string, int> repeats;  // a list from elsewhere may hold an identifier twice
    for (const auto& id : selected) {
        // Keeps the row ids distinct: the first "a" gets the id "a" and a second one "a#1". Both
        // rows carry the plain identifier in their remove button, so pressing either removes both.
        int repeat = repeats[id]++;
        Node row = Group(view(CompactDivider{}),
                         view(CompactRow{
                             appName(id), std::nullopt, Color::white(),
                             removeButton([self, id] { self.removeApp(id); }, "Remove this app")}))
                       .id(repeat == 0 ? id : id + "#" + std::to_string(repeat));
        entries.push_back(std::move(row));
    }
    return VStack(std::move(mainRow), std::move(entries)).spacing(0);
}

}  // namespace tovelin
