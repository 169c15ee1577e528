/*
 * Turns one snapshot of the search model into the panel's node tree, along with the small views
 * that fill it. Each render reads the mode, the derived list and the flags once, wraps the model's
 * fields in bindings and its operations in callbacks, and passes both down to the child views.
 * Clicks and edits travel back through those wrappers into the model, and a later render shows the
 * result. The wrappers hold the model weakly, so a handler that outlives it does nothing. Views
 * that hold bindings also receive plain copies of the bound values, because their equality tests
 * need something that does not change under them.
 */
#include "browse/views/BrowseFindIconPanelView.h"

#include "app/MenuBarManager.h"
#include "browse/views/BrowseAppGridView.h"
#include "browse/views/BrowseTabs.h"
#include "platform/ui/State.h"
#include "uikit/VellBackgrounds.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"

namespace tovelin {

namespace ui = platform::ui;

namespace {

// Serves code outside the small views. Inside a view that has a field called `accentHighlight`,
// such as the prompt or the toast, the bare name means that field, so only
// `BrowseFindIconPanelView::body` calls this function. It hands on a reference, which must refer
// to a colour that outlives the call.
const ui::Color& accentHighlight() {
    return VellColors::lightBlue();
}

// Lets the content's frame grow to all the space offered in both directions. It takes the node by
// value and moves it on, so a caller with a named node passes it with std::move and must not use
// it afterwards.
ui::Node centred(ui::Node content) {
    return std::move(content).maxWidthInfinity().maxHeightInfinity();
}

}  // namespace

// Gives the word that follows the count in the footer: 3 filtered icons in the hidden mode read "3
// hidden", and the same 3 in the `all` mode read "3 icons".
std::string footerWord(BrowsePanelMode mode) {
    switch (mode) {
        case BrowsePanelMode::hidden:
            return "hidden";
        case BrowsePanelMode::visible:
            return "visible";
        case BrowsePanelMode::alwaysHidden:
            return "always hidden";
        case BrowsePanelMode::all:
            return "icons";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so a
    // compiler that checks switches can still point out a newly added mode.
    return "icons";
}

ui::Node BrowseSearchField::body(ui::Scope&) const {
    // The clear button's handler captures this copy of the binding instead of `this`, so it does
    // not depend on the view value still existing when the click comes.
    const auto field = text;
    // The clear button depends on `textShown`, the copy taken at render time, and not on the live
    // binding. `operator==` compares that same copy, so going from "" to "a" makes the view
    // unequal and the button appears. Clearing writes "" through the binding, which ends in the
    // model's `setSearchText`.
    return ui::HStack(ui::Symbol("magnifyingglass").foreground(ui::Color::white().opacity(0.9)),
                      ui::TextField("Filter by name\u2026", text, "Filter by name\u2026")
                          .style("textField", "plain")
                          .font(ui::Font::body())
                          .focused(isFocused)
                          .testId("browse.search"),
                      ui::when(!textShown.empty(),
                               [field] {
                                   return ui::Button(
                                              ui::Symbol("xmark.circle.fill")
                                                  .foreground(ui::Color::white().opacity(0.9)),
                                              [field] { field.set(""); })
                                       .buttonStyle(ui::ButtonStyle::plain())
                                       .accessibilityLabel("Clear filter");
                               }))
        .spacing(8)
        .padding(10)
        .background(ui::RoundedRectangle(10, true).fill(VellColors::surfaceDark()))
        .clipShape(ui::Shape::roundedRectangle(10, true))
        .padding(ui::EdgeInsets{0, 16, 10, 16});
}

ui::Node BrowseFooter::body(ui::Scope&) const {
    // Copied for the button's handler, which reads the current value at click time and writes its
    // opposite. `helpShown` is not read here: it exists for `operator==`, so that opening or
    // closing the popover makes the footer count as changed.
    const auto help = showingHelp;
    // The spinner is tied to `isRefreshing` alone, so a refresh that runs while icons are already
    // listed shows here and leaves the grid in place.
    return ui::HStack(
               ui::when(isRefreshing,
                        [] { return ui::ProgressView().controlSize(ui::ControlSize::small); }),
               ui::Text(std::to_string(filteredCount) + " " + footerWord(mode))
                   .foreground(ui::Color::white().opacity(0.9))
                   .testId("browse.footer.count"),
               ui::Spacer(),
               ui::Button(ui::Symbol("questionmark.circle.fill")
                              .foreground(ui::Color::white().opacity(0.72)),
                          [help] { help.set(!help.get()); })
                   .buttonStyle(ui::ButtonStyle::plain())
                   .help("How Browse Icons works")
                   .accessibilityLabel("Browse actions help")
                   .popover(help, ui::Edge::bottom, [] { return ui::view(BrowseHelpPopover{}); }))
        .spacing(8)
        .font(ui::Font::system(13))
        .padding(ui::EdgeInsets{10, 12, 10, 12})
        .background(ui::Color::white().opacity(0.05));
}

ui::Node BrowseHelpPopover::body(ui::Scope&) const {
    // Keeps the four steps in one font. Taking a `const char*` is enough because each step is a
    // string literal.
    auto line = [](const char* text) { return ui::Text(text).font(ui::Font::system(12)); };
    // The steps describe behaviour implemented elsewhere and must change with it. Step 3, for
    // example, holds because `BrowseModeStripView::tab` outlines the possible targets and attaches
    // a drop destination to them.
    return ui::VStack(ui::Text("How Browse Icons works")
                          .font(ui::Font::system(13, ui::Font::Weight::semibold)),
                      line("1. Use the tabs to browse each row."),
                      line("2. Click an icon to open it."),
                      line("3. Drag an icon and drop it on a glowing tab to move it."),
                      line("4. Right-click an icon for more actions."))
        .alignment(ui::Alignment::leading())
        .spacing(8)
        .padding(12)
        .frame(ui::mod::Frame{.width = 260, .alignment = ui::Alignment::leading()});
}

ui::Node BrowseAccessibilityPrompt::body(ui::Scope&) const {
    // Builds one line of the list of assurances. The fixed symbol width of 20 makes the texts
    // start at the same x although the symbols differ in width. Capturing `this` is fine because
    // the lambda is called only while `body` runs.
    auto row = [this](const char* symbol, const char* text) {
        return ui::HStack(ui::Symbol(symbol).foreground(accentHighlight).frame(20, std::nullopt),
                          ui::Text(text).foreground(ui::Color::white().opacity(0.92)))
            .spacing(10)
            .font(ui::Font::system(17, ui::Font::Weight::medium))
            .padding(ui::EdgeInsets{2, 0, 2, 0});
    };
    // The order of the modifiers at the end matters: the inner padding of 20 comes before the
    // glass background and the outline, so it lies inside the card, while the last padding of 14
    // comes after them and keeps the card's border away from the panel's edges.
    ui::Node card =
        ui::VStack(ui::Symbol("lock.shield.fill")
                       .font(ui::Font::system(52, ui::Font::Weight::semibold))
                       .foreground(ui::Paint::linearGradient(
                           {VellColors::lightBlue(), VellColors::accentBlue().opacity(0.92)},
                           ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing())),
                   ui::Text("Grant Access")
                       .font(ui::Font::system(24, ui::Font::Weight::bold, ui::Font::Design::serif))
                       .foreground(ui::Color::white().opacity(0.97)),
                   ui::VStack(row("video.slash.fill", "No screen recording."),
                              row("eye.slash.fill", "No screenshots."),
                              row("icloud.slash", "No data collected."))
                       .alignment(ui::Alignment::leading())
                       .spacing(10),
                   ui::HStack(ui::Button("Open Accessibility Settings", openSettings)
                                  .buttonStyle(VellActionButtonStyle(true)),
                              ui::Button("Try Again", retry).buttonStyle(VellActionButtonStyle()))
                       .spacing(12))
            .spacing(18)
            .padding(20)
            .background(ui::view(VellGlassRoundedBackground{
                {14, VellColors::slateBlue(), std::nullopt, 0.14, 0.08, false, 0.14, 8, 3}}))
            .overlay(ui::RoundedRectangle(14, true).stroke(VellColors::white12(), 0.8))
            .padding(14);
    // The card keeps its own size; only the frame around it grows to fill the content area.
    return centred(std::move(card));
}

// Shown only while a refresh runs and there are no icons yet. Once there are some, the panel goes
// on to the no-match state or the grid, even if the refresh is still running.
ui::Node BrowseScanningState::body(ui::Scope&) const {
    return centred(ui::VStack(ui::ProgressView(), ui::Text("Scanning menu bar icons\u2026")
                                                      .foreground(ui::Color::white().opacity(0.92)))
                       .spacing(12));
}

// Static and free of drawing, so the wording can be obtained for a mode without building a view.
// The line breaks inside the messages are deliberate: `body` passes the text on unchanged and
// centres each line.
std::pair<std::string, std::string> BrowseEmptyState::texts(BrowsePanelMode mode) {
    switch (mode) {
        case BrowsePanelMode::hidden:
            return {"No hidden icons",
                    "All your menu bar icons are visible.\nUse \u2318-drag to hide icons left of "
                    "the separator."};
        case BrowsePanelMode::visible:
            return {"No visible icons",
                    "All your menu bar icons are hidden.\nUse \u2318-drag to show icons right of "
                    "the separator."};
        case BrowsePanelMode::alwaysHidden:
            return {"No always hidden icons",
                    "Nothing is in the always-hidden zone.\nDrag an icon onto the glowing Always "
                    "Hidden tab or use the context menu."};
        case BrowsePanelMode::all:
            return {"No menu bar icons", "Try Refresh, or grant Accessibility permission."};
    }
    // Only a value outside the four modes gets here, and it yields an empty title and an empty
    // message.
    return {};
}

ui::Node BrowseEmptyState::body(ui::Scope&) const {
    // The bindings name the parts of a local copy of the pair, so both strings last until the
    // nodes have been built from them.
    auto [title, message] = texts(mode);
    return centred(
        ui::VStack(
            ui::Symbol("checkmark.circle").font(ui::Font::system(40)).foreground(accentHighlight),
            ui::Text(title).font(ui::Font::headline()).foreground(ui::Color::white().opacity(0.92)),
            ui::Text(message)
                .font(ui::Font::callout())
                .foreground(ui::Color::white().opacity(0.9))
                .multilineTextAlignment(ui::TextAlignment::center))
            .spacing(12)
            .padding());
}

// Repeats the search text exactly as the model holds it, including its case and any spaces: a text
// of "zz" gives "No matches for zz".
ui::Node BrowseNoMatchState::body(ui::Scope&) const {
    return centred(ui::VStack(ui::Symbol("magnifyingglass")
                                  .font(ui::Font::system(40))
                                  .foreground(ui::Color::white().opacity(0.9)),
                              ui::Text("No matches for " + searchText)
                                  .font(ui::Font::headline())
                                  .foreground(ui::Color::white().opacity(0.92)))
                       .spacing(12)
                       .padding());
}

ui::Node BrowseCrowdedVisibleHintToast::body(ui::Scope&) const {
    // Two rows: the message, then the buttons pushed to the trailing side by the spacer. "Enable"
    // gets the action style with `true`, as "Open Accessibility Settings" does in the prompt,
    // while "OK" gets the default. Neither handler removes the toast itself; it goes when a render
    // finds the model's flag cleared.
    return ui::VStack(
               ui::HStack(
                   ui::Symbol("rectangle.tophalf.inset.filled")
                       .font(ui::Font::system(13, ui::Font::Weight::semibold))
                       .foreground(accentHighlight)
                       .padding(ui::EdgeInsets{1, 0, 0, 0}),
                   ui::VStack(ui::Text("The menu bar is getting crowded.")
                                  .font(ui::Font::system(13, ui::Font::Weight::semibold))
                                  .foreground(ui::Color::white().opacity(0.96)),
                              ui::Text("Some Visible icons may still get squeezed off-screen. "
                                       "Second Menu Bar works better for crowded setups.")
                                  .font(ui::Font::system(12))
                                  .foreground(ui::Color::white().opacity(0.84))
                                  .fixedSize(false, true))
                       .alignment(ui::Alignment::leading())
                       .spacing(4))
                   .alignment(ui::Alignment::top())
                   .spacing(10),
               ui::HStack(ui::Spacer(0),
                          ui::Button("OK", dismiss).buttonStyle(VellActionButtonStyle()),
                          ui::Button("Enable", enableSecondMenuBar)
                              .buttonStyle(VellActionButtonStyle(true)))
                   .spacing(10))
        .alignment(ui::Alignment::leading())
        .spacing(10)
        .padding(12)
        .background(ui::view(VellGlassRoundedBackground{
            {14, VellColors::deepNavy(), VellColors::cyan(), 0.18, 0.1, false, 0.18, 12, 6}}))
        .overlay(ui::RoundedRectangle(14, true).stroke(VellColors::white12(), 0.9));
}

// ---- The panel
// ------------------------------------------------------------------------------------

ui::Node BrowseFindIconPanelView::body(ui::Scope&) const {
    // `m` keeps the model alive for the length of this render. The handlers get the weak pointer
    // instead, because nodes can be kept after `body` returns and a strong capture would extend
    // the model's life with them.
    auto m = model;
    std::weak_ptr<MenuBarSearchModel> weak = m;
    auto manager = MenuBarManager::shared();
    // Read once and used for the strip, the empty state, the grid and the footer, so that within
    // one render they cannot disagree about the mode.
    const BrowsePanelMode mode = m->effectiveMode();
    const bool alwaysHiddenEnabled = m->isAlwaysHiddenEnabled();
    // One shared result feeds the category tabs, the choice of content, the grid and the footer's
    // count. The count in the footer is therefore the size of the very list the grid draws.
    auto derived = m->derived();

    // Makes a two-way binding from a getter and a setter on the model. Both lock the weak pointer
    // at the time of the call, so a read returns the current value and not the one from this
    // render.
    auto binding = [weak](auto get, auto set) {
        using T = decltype(get(std::declval<MenuBarSearchModel&>()));
        // `T` comes from the getter's return type. The getters below are lambdas with a deduced
        // return type, so they return copies and `T` is a plain value such as bool or std::string,
        // never a reference into the model.
        return ui::Binding<T>(
            [weak, get]() -> T {
                auto s = weak.lock();
                // With the model gone, a read gives the default of the type: false, an empty
                // string or an empty optional.
                return s ? get(*s) : T{};
            },
            [weak, set](T v) {
                // With the model gone, the write is dropped.
                if (auto s = weak.lock())
                    set(*s, std::move(v));
            });
    };
    // In this and the other field setters the value is stored before `invalidate()`, so whatever
    // that call sets off already finds the new value. A new binding that writes a field directly
    // needs the same two steps in the same order.
    auto isSearchVisible = binding([](MenuBarSearchModel& s) { return s.isSearchVisible; },
                                   [](MenuBarSearchModel& s, bool v) {
                                       s.isSearchVisible = v;
                                       s.invalidate();
                                   });
    // Written by the mode tabs as a drag enters and leaves them. The empty optional means that no
    // tab is under the drag.
    auto targetedModeDrop = binding([](MenuBarSearchModel& s) { return s.targetedModeDrop; },
                                    [](MenuBarSearchModel& s, std::optional<BrowsePanelMode> v) {
                                        s.targetedModeDrop = v;
                                        s.invalidate();
                                    });
    // This setter and the one for the category leave each other's field alone. Keeping at most one
    // of the two set is up to the tabs, which write both bindings on every click.
    auto selectedGroupId = binding([](MenuBarSearchModel& s) { return s.selectedGroupId; },
                                   [](MenuBarSearchModel& s, std::optional<platform::Uuid> v) {
                                       s.selectedGroupId = v;
                                       s.invalidate();
                                   });
    auto selectedCategory = binding([](MenuBarSearchModel& s) { return s.selectedSmartCategory; },
                                    [](MenuBarSearchModel& s, std::optional<AppCategory> v) {
                                        s.selectedSmartCategory = v;
                                        s.invalidate();
                                    });
    // Goes through `setSearchText` and does not write the field, so typing, the clear button and
    // hiding the filter all take the same path in the model.
    auto searchText =
        binding([](MenuBarSearchModel& s) { return s.searchText; },
                [](MenuBarSearchModel& s, std::string v) { s.setSearchText(std::move(v)); });
    auto focused = binding([](MenuBarSearchModel& s) { return s.isSearchFieldFocused; },
                           [](MenuBarSearchModel& s, bool v) {
                               s.isSearchFieldFocused = v;
                               s.invalidate();
                           });
    auto help = binding([](MenuBarSearchModel& s) { return s.showingBrowseHelp; },
                        [](MenuBarSearchModel& s, bool v) {
                            s.showingBrowseHelp = v;
                            s.invalidate();
                        });
    // Turns an operation on the model into a callback that fits the views' function fields. The
    // arguments are forwarded when the callback runs, and the model is looked up at that moment.
    auto call = [weak](auto perform) {
        return [weak, perform](auto&&... args) {
            if (auto s = weak.lock())
                return perform(*s, std::forward<decltype(args)>(args)...);
            // Both returns of a lambda must have the same type, so this spells out the operation's
            // own result type and returns its default value: nothing for a void operation, false
            // for one that returns bool.
            return decltype(perform(std::declval<MenuBarSearchModel&>(),
                                    std::forward<decltype(args)>(args)...))();
        };
    };

    BrowseModeStripView strip;
    // The list is the same whether or not Always Hidden is enabled. Only the lock flag set further
    // down changes, so the tabs do not shift when the setting does.
    strip.availableModes = {kBrowsePanelModes.begin(), kBrowsePanelModes.end()};
    strip.selectedMode = mode;
    strip.isSearchVisible = isSearchVisible;
    strip.targetedModeDrop = targetedModeDrop;
    strip.shouldShowMoveHint = m->shouldShowMoveHint();
    strip.moveHintModes = m->moveHintModes();
    strip.accentHighlight = accentHighlight();
    strip.isAlwaysHiddenLocked = !alwaysHiddenEnabled;
    // The two `Shown` values repeat what the bindings above hold at this moment. Bindings read the
    // live model, so an old and a new strip would see equal values through them; the copies are
    // what lets `operator==` notice a change.
    strip.searchVisibleShown = m->isSearchVisible;
    strip.targetedShown = m->targetedModeDrop;
    // Used only as an identity in the comparison and never dereferenced by the strip, so a raw
    // pointer is enough.
    strip.owner = m.get();
    // Hiding the filter also empties it; otherwise the list would stay narrowed by a text that can
    // no longer be seen.
    strip.onSearchHidden = call([](MenuBarSearchModel& s) { s.setSearchText(""); });
    strip.onModeSelected =
        call([](MenuBarSearchModel& s, BrowsePanelMode md) { s.selectMode(md); });
    strip.onRefresh = call([](MenuBarSearchModel& s) { s.refreshApps(true); });
    // Unlike its neighbours this one returns the model's answer, which the tab hands on as the
    // result of the drop.
    strip.handleZoneDrop = call([](MenuBarSearchModel& s, const std::vector<std::string>& items,
                                   BrowsePanelMode md) { return s.handleZoneDrop(items, md); });
    strip.clearDragState = call([](MenuBarSearchModel& s) { s.clearModeStripDragState(); });

    BrowseGroupTabsView groups;
    groups.availableCategories = derived->availableCategories;
    // The custom groups come from the manager's settings, while the categories come from the
    // derived list.
    groups.iconGroups = manager->settings.peek().iconGroups;
    groups.selectedGroupId = selectedGroupId;
    groups.selectedSmartCategory = selectedCategory;
    groups.addAppToGroup = call([](MenuBarSearchModel& s, const std::string& member,
                                   platform::Uuid id) { s.addAppToGroup(member, id); });
    groups.deleteGroup = call([](MenuBarSearchModel& s, platform::Uuid id) { s.deleteGroup(id); });
    groups.createCustomGroup = call([](MenuBarSearchModel& s) { s.createCustomGroup(); });
    // Copies for the comparison, as in the strip. They also decide which tab is drawn as selected,
    // so they must be taken from the same fields that the two bindings write.
    groups.selectedGroupShown = m->selectedGroupId;
    groups.selectedCategoryShown = m->selectedSmartCategory;
    groups.owner = m.get();

    ui::Node content;
    // Permission is checked before the lists are looked at, so without it the prompt appears even
    // if icons from earlier are still held.
    if (!m->hasAccessibility) {
        content = ui::view(BrowseAccessibilityPrompt{
            accentHighlight(), call([](MenuBarSearchModel& s) { s.openAccessibilitySettings(); }),
            call([](MenuBarSearchModel& s) { s.retryAccessibility(); })});
    } else if (!m->hasMenuBarApps()) {
        // There are no icons at all here. While a refresh runs that may only mean "not yet", so
        // the empty state waits until the refresh has ended.
        content = m->isRefreshing ? ui::view(BrowseScanningState{})
                                  : ui::view(BrowseEmptyState{mode, accentHighlight()});
    } else if (derived->filteredApps.empty()) {
        // There are icons, but none is left in the filtered list. With 12 icons and the text "zz"
        // matching none, this branch is taken; with 0 icons the branch before it is.
        content = ui::view(BrowseNoMatchState{m->searchText});
    } else {
        // The values are matched to the grid's fields by position, so the order here must follow
        // the declaration of `BrowseAppGridView`. The list goes in as a shared pointer, without
        // copying the icons.
        content = ui::view(BrowseAppGridView{derived, m->selectedGroupId, m->selectedAppIndex,
                                             m->movingAppId, m->lastFailedMoveAppId, m->tileNotice,
                                             mode, alwaysHiddenEnabled, weak});
    }

    // `strip`, `groups` and `content` are moved into the tree and must not be used after this
    // statement. The content area is the part told to grow, so it takes what the other rows leave
    // of the 520 points; showing the filter field makes it shorter and leaves the panel's size
    // alone.
    ui::Node panel =
        ui::VStack(
            ui::view(std::move(strip)), ui::view(std::move(groups)),
            ui::when(m->isSearchVisible,
                     [&] {
                         // Each binding is paired with its copy: text and focus first, then the
                         // same two as plain values, then the owner. The builder captures locals
                         // by reference, which relies on `ui::when` calling it before this
                         // function returns.
                         return ui::view(BrowseSearchField{searchText, focused, m->searchText,
                                                           m->isSearchFieldFocused, m.get()});
                     }),
            ui::Divider(), std::move(content).maxWidthInfinity().maxHeightInfinity(),
            ui::view(BrowseFooter{m->isRefreshing, static_cast<int>(derived->filteredApps.size()),
                                  mode, help, m->showingBrowseHelp, m.get()}))
            .spacing(0)
            .frame(420, 520)
            .background(ui::view(VellGradientBackground{
                VellGradientBackgroundStyle::panel, VellGradientBackgroundMotion::static_, true}));
    // The hint is a second layer aligned to the bottom, so it covers part of the panel and does
    // not push the content up. The outer frame repeats the panel's size so that the layer cannot
    // enlarge the whole.
    return ui::ZStack(
               std::move(panel),
               ui::when(m->showingCrowdedVisibleHint,
                        [&] {
                            // Both actions go to the model. The padding stays clear of the panel's
                            // edges, and the transition slides and fades the toast as the flag
                            // changes.
                            return ui::view(BrowseCrowdedVisibleHintToast{
                                                accentHighlight(), call([](MenuBarSearchModel& s) {
                                                    s.dismissCrowdedVisibleHint();
                                                }),
                                                call([](MenuBarSearchModel& s) {
                                                    s.enableSecondMenuBarFromHint();
                                                })})
                                .padding(ui::EdgeInsets{0, 14, 14, 14})
                                .transition(ui::Transition::move(ui::Edge::bottom)
                                                .combined(ui::Transition::opacity()));
                        }))
        .alignment(ui::Alignment::bottom())
        .frame(420, 520);
}

}  // namespace tovelin
