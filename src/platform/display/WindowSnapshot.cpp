/*
 * Turns a window into a draw list, either whole (background, hosted view tree, title bar, outline)
 * or as its content alone, and passes either list to a renderer for a PNG. Both paths find the
 * view host through the window, let it bring its tree up to date, then paint that tree with the
 * focus that typing would reach. They share one rule for the height the title bar takes from the
 * content, so the tree gets the same size in both. Nothing is kept between calls; each list is
 * built from the window's state at that moment.
 */
#include "platform/display/WindowSnapshot.h"

#include "platform/appkit/Application.h"
#include "platform/display/ViewPainter.h"
#include "platform/ui/HostingView.h"

namespace tovelin::platform::display {

namespace {

// Shared by the clip and the outline in paintWindow, so the border follows the edge the content
// was cut to.
constexpr double kCornerRadius = 10;

bool isTitled(const appkit::Window& w) {
    return (w.styleMask() & appkit::WindowStyle::titled) != 0;
}

bool isDark(const appkit::Window& w) {
    return appkit::AppearanceName::isDark(w.effectiveAppearance());
}

void titleBar(DrawList& out, const appkit::Window& w, double width) {
    bool dark = isDark(w);
    const Rect bar{0, 0, width, appkit::Window::titleBarHeight};
    if (!w.titlebarAppearsTransparent()) {
        out.fill(bar, DrawPaint::solid(dark ? Rgba{0.2, 0.2, 0.21, 1} : Rgba{0.9, 0.9, 0.9, 1}));
        if (w.titlebarSeparatorShown())
            out.fill({0, bar.maxY() - 1, width, 1},
                     DrawPaint::solid(dark ? Rgba{0, 0, 0, 0.5} : Rgba{0, 0, 0, 0.12}));
    }
    // A main window keeps its coloured buttons even while another window is key.
    const bool active = w.isKeyWindow() || w.isMainWindow();
    const Rgba lights[] = {{1, 0.37, 0.34, 1}, {1, 0.74, 0.18, 1}, {0.16, 0.78, 0.25, 1}};
    // Runs parallel to `lights`: the same index picks a button's colour and the style bit that
    // enables it, so reorder both together.
    const std::uint64_t needs[] = {appkit::WindowStyle::closable,
                                   appkit::WindowStyle::miniaturizable,
                                   appkit::WindowStyle::resizable};
    for (int i = 0; i < 3; ++i) {
        Rect light{8 + 20.0 * i, 8, 12, 12};
        bool enabled = (w.styleMask() & needs[i]) != 0;
        Rgba c = active && enabled ? lights[i]
                                   : (dark ? Rgba{0.4, 0.4, 0.42, 1} : Rgba{0.8, 0.8, 0.8, 1});
        // The tag depends on the style bit alone, so a closable window in the background has a
        // grey button that is still tagged.
        out.fill(light, DrawPaint::solid(c), DrawShape::ellipse(),
                 i == 0 && enabled ? "window.close" : "");
    }
    // Equal margins of 80 keep the title centred in the window and clear of the buttons, which end
    // at x = 60. A 400 wide window gives it 240; below 160 the width stays at 0.
    if (w.titleVisibility() == appkit::TitleVisibility::visible && !w.title().empty())
        out.text({80, 6, std::max(0.0, width - 160), 15.6}, w.title(), TextStyle{13, 600},
                 dark ? Rgba{1, 1, 1, 0.85} : Rgba{0, 0, 0, 0.8}, TextAlign::center,
                 "window.title");
}

/// The view that takes typing: keys reach the key window of the active application only.
std::optional<FieldFocus> typingFocus(const appkit::Window& window, const ui::Host& host) {
    auto app = appkit::Application::sharedIfExists();
    if (!app || !app->isActive() || !window.isKeyWindow())
        return std::nullopt;
    auto focused = host.focusedIdentity();
    if (!focused)
        return std::nullopt;
    // A focused view without a field selection is still reported, with both offsets left at 0.
    auto selection = host.fieldSelection(*focused);
    if (!selection)
        return FieldFocus{*focused};
    return FieldFocus{*focused, selection->start(), selection->end()};
}

}  // namespace

// The controller's view is consulted only when the window has no content view of its own. Returns
// null when the view found isn't a hosting view.
std::shared_ptr<ui::Host> hostOf(const appkit::Window& window) {
    std::shared_ptr<appkit::ContentView> view = window.contentView();
    if (!view && window.contentViewController())
        view = window.contentViewController()->view();
    auto hosting = std::dynamic_pointer_cast<ui::HostingView>(view);
    return hosting ? hosting->host() : nullptr;
}

// With a full-size content view the tree starts at 0 and runs beneath the title bar.
double contentTop(const appkit::Window& window) {
    bool fullSize = (window.styleMask() & appkit::WindowStyle::fullSizeContentView) != 0;
    return isTitled(window) && !fullSize ? appkit::Window::titleBarHeight : 0;
}

DrawList paintWindow(const appkit::Window& window) {
    const Rect frame = window.frame().standardized();
    DrawList out(frame.size);
    const Rect all{0, 0, frame.width(), frame.height()};
    const bool titled = isTitled(window);
    out.pushClip(all, titled ? DrawShape::rounded(kCornerRadius) : DrawShape::rectangle());
    Rgba background = isDark(window) ? Rgba{0.16, 0.16, 0.17, 1} : Rgba{0.93, 0.93, 0.93, 1};
    if (auto c = window.backgroundColor())
        background =
            resolveColor(*c, isDark(window) ? ui::ColorScheme::dark : ui::ColorScheme::light);
    // A non-opaque window with a fully clear background gets no fill, so the list stays
    // transparent there.
    if (window.isOpaque() || background.a > 0)
        out.fill(all, DrawPaint::solid(background));
    double top = contentTop(window);
    if (auto host = hostOf(window)) {
        // Must come before the tree, drag image and focus are read, so that they reflect pending
        // changes.
        host->renderIfNeeded();
        Size content{frame.width(), std::max(0.0, frame.height() - top)};
        // A drag running in the window carries an image of what it drags under the pointer.
        const auto drag = host->dragImage();
        out.append(paintViewTree(host->tree(), content, typingFocus(window, *host),
                                 drag ? drag->source : nullptr, drag ? drag->offset : Point{}),
                   {0, top});
    }
    // Drawn after the tree so the buttons and title stay on top of full-size content.
    if (titled)
        titleBar(out, window, frame.width());
    out.popClip();
    // Stroked after the clip is popped, otherwise the rounded clip could cut into the thin line.
    if (titled)
        out.stroke(all, isDark(window) ? Rgba{1, 1, 1, 0.14} : Rgba{0, 0, 0, 0.18}, 0.5,
                   DrawShape::rounded(kCornerRadius));
    return out;
}

Result<std::string> snapshotWindow(const appkit::Window& window, SnapshotRenderer& renderer,
                                   double scale) {
    return renderer.renderPNG(paintWindow(window), scale);
}

// Coordinates start at the content's own corner, not the window's; background, title bar and drag
// image are left out. Without a host the list is empty.
DrawList paintContent(const appkit::Window& window) {
    const Rect frame = window.frame().standardized();
    Size content{frame.width(), std::max(0.0, frame.height() - contentTop(window))};
    DrawList out(content);
    if (auto host = hostOf(window)) {
        host->renderIfNeeded();
        out.append(paintViewTree(host->tree(), content, typingFocus(window, *host)), {0, 0});
    }
    return out;
}

Result<std::string> snapshotContent(const appkit::Window& window, SnapshotRenderer& renderer,
                                    double scale) {
    // Checked first because paintContent would return an empty list here, which would render as a
    // blank image instead of an error.
    if (!hostOf(window))
        return fail(makeError("NSCocoaErrorDomain", 256, "The window hosts no view."));
    DrawList content = paintContent(window);
    // Reached, for example, when a titled window is no taller than its title bar: the content
    // height is then clamped to 0.
    if (content.size().width < 1 || content.size().height < 1)
        return fail(makeError("NSCocoaErrorDomain", 256, "The view has no area."));
    return renderer.renderPNG(content, scale);
}

}  // namespace tovelin::platform::display
