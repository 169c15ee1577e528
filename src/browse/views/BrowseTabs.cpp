/*
 * Draws the two tab rows at the top of the panel and turns clicks and drops on them into calls on
 * the owner. The mode strip offers one tab per mode plus the filter and refresh buttons; the group
 * row offers "All", the categories, the custom groups and a button that creates one. Neither row
 * stores a selection: drawing uses the `Shown` copies, and handlers write through bindings or call
 * the supplied functions. Handlers capture copies of those and not the view, since they can run
 * after the view value is gone. The equality operators compare only what affects the drawing, plus
 * the owner.
 */
#include "browse/views/BrowseTabs.h"

#include <algorithm>

#include "browse/BrowsePanelGroupEditor.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

// The values fill `VellGlassParameters` by position, so a change to the order of its fields must
// be carried over here and to the other glass literals.
VellGlassParameters tabGlass(bool selected, double cornerRadius) {
    if (selected)
        return {cornerRadius,
                VellColors::cyan(),
                VellColors::lightBlue(),
                0.66,
                0.24,
                true,
                0.18,
                8,
                3};
    return {cornerRadius, VellColors::deepNavy(), VellColors::cyan(), 0.10, 0.06, true, 0.12, 6, 3};
}

// Differs from `tabGlass` in having 0 as the corner radius and, when selected, slightly lower
// values (0.62 and 0.22 against 0.66 and 0.24). Unselected capsules and tabs share the remaining
// numbers.
VellGlassParameters capsuleGlass(bool selected) {
    if (selected)
        return {0, VellColors::cyan(), VellColors::lightBlue(), 0.62, 0.22, true, 0.18, 8, 3};
    return {0, VellColors::deepNavy(), VellColors::cyan(), 0.10, 0.06, true, 0.12, 6, 3};
}

}  // namespace

// ---- Mode strip
// -------------------------------------------------------------------------------------

ui::Node BrowseModeStripView::circleButton(std::string symbol, std::string tooltip,
                                           std::function<void()> action) const {
    // The symbol's 26 by 26 frame is set before the background, so the glass circle has that size
    // whatever the symbol's own width.
    return ui::Button(ui::Symbol(std::move(symbol))
                          .font(ui::Font::system(12, ui::Font::Weight::semibold))
                          .foreground(ui::Color::white().opacity(0.92))
                          .frame(26, 26)
                          .background(ui::view(VellGlassCircleBackground{{0, VellColors::deepNavy(),
                                                                          VellColors::cyan(), 0.12,
                                                                          0.08, true, 0, 0, 0}})),
                      std::move(action))
        .buttonStyle(VellPressablePlainStyle())
        .help(std::move(tooltip));
}

ui::Node BrowseModeStripView::tab(BrowsePanelMode mode) const {
    // `selected` compares with the mode the strip was given, so a click changes the look only once
    // the owner has rendered the strip again.
    const bool selected = mode == selectedMode;
    // Locking only adds the lock symbol. The tab stays clickable, and what a click on it leads to
    // is decided behind `onModeSelected`.
    const bool locked = mode == BrowsePanelMode::alwaysHidden && isAlwaysHiddenLocked;
    // Both conditions are needed: the hint must be on and this mode must be among the possible
    // targets. With the hint on and only `visible` listed, just that tab gets the outline and
    // accepts drops.
    const bool dropTarget =
        shouldShowMoveHint &&
        std::find(moveHintModes.begin(), moveHintModes.end(), mode) != moveHintModes.end();
    // An empty `targetedShown` equals no mode, so without a drag over the strip no tab is
    // targeted.
    const bool targeted = targetedShown == mode;
    const std::string title(tabTitle(mode));

    ui::Node label = ui::HStack(ui::Text(title)
                                    .font(ui::Font::system(12, selected ? ui::Font::Weight::semibold
                                                                        : ui::Font::Weight::medium))
                                    .foreground(ui::Color::white().opacity(selected ? 1 : 0.9)),
                                ui::when(locked,
                                         [&] {
                                             return ui::Symbol("lock.fill")
                                                 .font(ui::Font::system(9, ui::Font::Weight::bold))
                                                 .foreground(accentHighlight);
                                         }))
                         .spacing(5)
                         .fixedSize()
                         .padding(ui::EdgeInsets{6, 10, 6, 10})
                         .background(ui::view(VellGlassRoundedBackground{tabGlass(selected, 8)}));
    // Being a drop target outranks being selected: a tab that is both gets the accent outline in
    // place of the plain selection shadow. The modifiers are called as statements on `label` and
    // change that node in place.
    if (dropTarget) {
        label
            .overlay(
                ui::RoundedRectangle(8, true)
                    .stroke(accentHighlight.opacity(targeted ? 0.78 : 0.42), targeted ? 1.6 : 1.2)
                    .shadow(accentHighlight.opacity(targeted ? 0.22 : 0.10), targeted ? 8 : 6))
            .shadow(accentHighlight.opacity(targeted ? 0.16 : 0.08), 8, 0, 1);
    } else if (selected) {
        label.shadow(VellColors::black20().opacity(0.16), 4, 0, 1);
    }
    // The tooltip follows the drag. For a title "Hidden" it is "Hidden" at rest, "Drop on Hidden"
    // while the tab is a possible target and "Drop to Hidden" with the drag over it.
    std::string tooltip = title;
    if (dropTarget)
        tooltip = (targeted ? "Drop to " : "Drop on ") + title;
    auto select = onModeSelected;
    ui::Node node = ui::Button(std::move(label),
                               [select, mode] {
                                   if (select)
                                       select(mode);
                               })
                        .buttonStyle(VellPressablePlainStyle())
                        .contentShape(ui::Shape::roundedRectangle(8))
                        .help(tooltip)
                        .animation(ui::Animation::easeOut(0.12), targeted)
                        .testId(std::string("browse.mode.") + std::string(rawValue(mode)));
    // Tells assistive technology what sighted users see from the weight and the glass.
    if (selected)
        node.accessibilityTrait("selected");
    // Other tabs get no drop destination at all, so a drop there is not handled by the strip.
    if (dropTarget) {
        auto drop = handleZoneDrop;
        auto clear = clearDragState;
        auto targetedBinding = targetedModeDrop;
        node.dropDestination(
            [drop, clear, mode](const std::vector<std::string>& items, ui::Point) {
                // The drop is handled before the drag state is cleared, so the handler still finds
                // that state as it was. The answer is kept in a variable because clearing follows
                // in either case, also after a refusal. Without a handler the drop counts as
                // refused.
                const bool accepted = drop && drop(items, mode);
                if (clear)
                    clear();
                return accepted;
            },
            [targetedBinding, mode](bool isTargeted) {
                // Leaving resets the target only if it is still this tab. When a drag goes from A
                // to B and B reports its entry before A reports the exit, the binding already
                // holds B, and an unconditional reset would remove B's highlight.
                if (isTargeted)
                    targetedBinding.set(mode);
                else if (targetedBinding.get() == mode)
                    targetedBinding.set(std::nullopt);
            });
    }
    return node;
}

bool BrowseModeStripView::operator==(const BrowseModeStripView& o) const {
    // Functions cannot be compared and bindings read live values, so `owner` stands in for them:
    // with the same owner they lead to the same model. A new field that affects the drawing has to
    // be added here, or the strip may be skipped when it changes.
    return owner == o.owner && availableModes == o.availableModes &&
           selectedMode == o.selectedMode && shouldShowMoveHint == o.shouldShowMoveHint &&
           moveHintModes == o.moveHintModes && accentHighlight == o.accentHighlight &&
           isAlwaysHiddenLocked == o.isAlwaysHiddenLocked &&
           searchVisibleShown == o.searchVisibleShown && targetedShown == o.targetedShown;
}

ui::Node BrowseModeStripView::body(ui::Scope&) const {
    std::vector<ui::Node> tabs;
    // The raw value serves as the tab's identity, so a tab is recognised across renders by its
    // mode and not by its position.
    for (BrowsePanelMode mode : availableModes)
        tabs.push_back(tab(mode).id(std::string(rawValue(mode))));
    // This copy decides the symbol, the tooltip and the padding of this render. The handler below
    // does not use it and asks the binding for the value at click time.
    const bool visible = searchVisibleShown;
    auto searchVisible = isSearchVisible;
    auto hidden = onSearchHidden;
    return ui::HStack(ui::HStack(std::move(tabs)).spacing(6).fixedSize(), ui::Spacer(0),
                      circleButton(visible ? "xmark.circle" : "magnifyingglass",
                                   visible ? "Hide filter" : "Filter",
                                   [searchVisible, hidden] {
                                       // The new state is worked out before the animated write and
                                       // used again after it. `onSearchHidden` is called only on
                                       // the way from shown to hidden, so opening the filter
                                       // leaves the text alone.
                                       bool now = !searchVisible.get();
                                       ui::withAnimation(ui::Animation::easeInOut(0.12),
                                                         [&] { searchVisible.set(now); });
                                       if (!now && hidden)
                                           hidden();
                                   }),
                      circleButton("arrow.clockwise", "Refresh", onRefresh))
        .spacing(10)
        .padding(ui::EdgeInsets{12, 16, visible ? 6.0 : 10.0, 16});
}

// ---- Group tabs
// -----------------------------------------------------------------------------------------

namespace {

/// The capsule tab of the group row; a custom group's title keeps to one line of at most 148
/// points.
ui::Node groupTab(const std::string& title, bool isSelected, const std::function<void()>& action,
                  bool isCustomGroup) {
    // Shared by the smart and the custom tabs, so that the two kinds differ only in how they treat
    // long titles.
    ui::Node label = ui::Text(title)
                         .font(ui::Font::system(
                             13, isSelected ? ui::Font::Weight::medium : ui::Font::Weight::regular))
                         .foreground(ui::Color::white().opacity(isSelected ? 1 : 0.92));
    // Custom names are typed by the user and can have any length, so they are cut with an ellipsis
    // at the limit. The other titles are short and keep their natural width, which stops a narrow
    // row from squeezing them.
    if (isCustomGroup) {
        label.lineLimit(1)
            .truncationMode(ui::TruncationMode::tail)
            .frame(ui::mod::Frame{.maxWidth = 148});
    } else {
        label.fixedSize();
    }
    ui::Node tab =
        ui::Button(std::move(label)
                       .padding(ui::EdgeInsets{5, 10, 5, 10})
                       .background(ui::view(VellGlassCapsuleBackground{capsuleGlass(isSelected)})),
                   action)
            .buttonStyle(VellPressablePlainStyle());
    if (isSelected)
        tab.accessibilityTrait("selected");
    return tab;
}

}  // namespace

ui::Node SmartGroupTab::body(ui::Scope&) const {
    return groupTab(title, isSelected, action, false);
}

ui::Node GroupTabButton::body(ui::Scope&) const {
    return groupTab(title, isSelected, action, true);
}

bool BrowseGroupTabsView::operator==(const BrowseGroupTabsView& o) const {
    // The two `Shown` values cover the selection and `owner` covers the callbacks. The groups are
    // compared by content, so renaming one is enough to draw the row again.
    return owner == o.owner && availableCategories == o.availableCategories &&
           iconGroups == o.iconGroups && selectedGroupShown == o.selectedGroupShown &&
           selectedCategoryShown == o.selectedCategoryShown;
}

ui::Node BrowseGroupTabsView::body(ui::Scope&) const {
    const auto group = selectedGroupId;
    const auto category = selectedSmartCategory;
    // "All" is not a stored choice: it is what having neither a group nor a category looks like.
    const bool noSelection = !selectedGroupShown && !selectedCategoryShown;
    std::vector<ui::Node> tabs;
    // Every tab in this row writes both bindings, which keeps a group and a category from being
    // selected together. "All" empties both.
    tabs.push_back(ui::view(SmartGroupTab{"All", noSelection,
                                          [group, category] {
                                              group.set(std::nullopt);
                                              category.set(std::nullopt);
                                          }})
                       .id("all"));
    for (AppCategory c : availableCategories) {
        // A selected group takes precedence: if both values were set, the group's tab alone would
        // be drawn as selected.
        const bool selected = !selectedGroupShown && selectedCategoryShown == c;
        tabs.push_back(ui::view(SmartGroupTab{std::string(rawValue(c)), selected,
                                              [group, category, c] {
                                                  group.set(std::nullopt);
                                                  category.set(c);
                                              }})
                           .id(std::string("category.") + std::string(rawValue(c))));
    }
    // The divider is there only if something follows it, so a row without custom groups does not
    // end in a stray line.
    if (!iconGroups.empty())
        tabs.push_back(ui::Divider().frame(std::nullopt, 16).padding(ui::EdgeInsets{0, 4, 0, 4}));
    for (const auto& g : iconGroups) {
        // The id is copied because the handlers keep it beyond this loop, where `g` refers to an
        // element of this view's own list.
        const platform::Uuid id = g.id;
        auto add = addAppToGroup;
        auto remove = deleteGroup;
        // The "group." prefix, like "category." above, keeps the identities of the two kinds apart
        // even if a category's raw value and an id were equal, and apart from "all".
        tabs.push_back(
            ui::view(GroupTabButton{g.name, selectedGroupShown == id,
                                    [group, category, id] {
                                        group.set(id);
                                        category.set(std::nullopt);
                                    }})
                .dropDestination([add, id](const std::vector<std::string>& items, ui::Point) {
                    // A drop can carry several icons, and each is added on its own. The dragged
                    // identity is first converted by `memberOf`, since groups are given members in
                    // that form.
                    for (const std::string& identity : items)
                        if (add)
                            add(BrowsePanelGroupEditor::memberOf(identity), id);
                    // The answer depends only on whether anything was dropped: an empty list is
                    // refused, and any other is accepted.
                    return !items.empty();
                })
                .contextMenu([remove, id]() {
                    // The menu's builder and the button inside it each hold their own copy of the
                    // id and the callback, so the button still works after the builder has
                    // returned.
                    return std::vector<ui::Node>{ui::Button("Delete Group", [remove, id] {
                                                     if (remove)
                                                         remove(id);
                                                 }).role(ui::ButtonRole::destructive)};
                })
                .id("group." + id.uuidString()));
    }
    // "+ Custom" lies outside the scroll view, so it stays in reach however many tabs there are.
    // It is never drawn as selected because it performs an action and does not choose a filter.
    return ui::HStack(
               ui::ScrollView(ui::HStack(std::move(tabs)).spacing(6), ui::Axis::horizontal, false)
                   .fixedSize(false, true),
               ui::view(SmartGroupTab{"+ Custom", false, createCustomGroup}))
        .spacing(6)
        .padding(ui::EdgeInsets{6, 16, 6, 16});
}

}  // namespace tovelin
