/*
 * Keeps a window's frame, style, visibility and content in step with its content view, its entry
 * in the desktop's window list and the application. Changes land in the members first;
 * syncServerWindow then sends the desktop a complete spec built from them, while content view,
 * delegate and application are told separately. Showing, hiding and closing all run through
 * orderFront and orderOut, and released_ ends a window for good. Ordering, key status and closing
 * use shared_from_this, so the window must already be held by a shared_ptr.
 */
#include "platform/appkit/Window.h"

#include <algorithm>

#include "platform/appkit/Application.h"
#include "platform/desktop/Desktop.h"

namespace tovelin::platform::appkit {

bool AppearanceName::isKnown(const std::string& name) {
    return name == aqua || name == darkAqua || name == accessibilityHighContrastAqua ||
           name == accessibilityHighContrastDarkAqua || name == vibrantDark || name == vibrantLight;
}

bool AppearanceName::isDark(const std::string& name) {
    return name == darkAqua || name == accessibilityHighContrastDarkAqua || name == vibrantDark;
}

std::shared_ptr<Window> Window::make(Rect contentRect, std::uint64_t styleMask,
                                     BackingStore backing, bool defer) {
    return std::make_shared<Window>(contentRect, styleMask, backing, defer);
}

Window::Window(Rect contentRect, std::uint64_t styleMask, BackingStore backing, bool defer)
    : styleMask_(styleMask), backing_(backing) {
    (void)defer;  // the window-server entry is made when the window is first shown or numbered
    // The style mask must be set by now, as it decides whether the title bar adds height: a titled
    // 400 by 300 content gives a 400 by 328 frame, or 400 by 300 with full-size content.
    frame_ = frameRectForContentRect(contentRect);
}

Window::~Window() {
    // A window released by close() has already given up its number, so the entry is not removed
    // twice.
    if (serverNumber_) {
        if (auto d = serverDesktop_.lock())
            d->removeWindow(*serverNumber_);
    }
    if (contentView_)
        contentView_->teardown();
}

void Window::setStyleMask(std::uint64_t mask) {
    styleMask_ = mask;
    contentSizeChanged();
}

void Window::setAppearance(std::optional<std::string> name) {
    appearance_ = std::move(name);
    // The content gets the resolved name, not the one passed in, so clearing the window's own
    // appearance hands it the application's.
    if (contentView_)
        contentView_->setEffectiveAppearance(effectiveAppearance());
}

std::string Window::effectiveAppearance() const {
    if (appearance_)
        return *appearance_;
    if (auto app = Application::sharedIfExists())
        return app->effectiveAppearance();
    return AppearanceName::aqua;
}

// MARK: Geometry

namespace {
// True when the title bar sits above the content and makes the frame taller than it. With
// full-size content the bar lies inside the content area, so frame and content are the same
// rectangle.
bool hasTitleBarOverContent(std::uint64_t style) {
    return (style & WindowStyle::titled) != 0 && (style & WindowStyle::fullSizeContentView) == 0;
}
}  // namespace

Rect Window::frameRectForContentRect(Rect content) const {
    Rect c = content.standardized();
    if (!hasTitleBarOverContent(styleMask_))
        return c;
    return {c.origin.x, c.origin.y, c.size.width, c.size.height + titleBarHeight};
}

Rect Window::contentRectForFrameRect(Rect frame) const {
    Rect f = frame.standardized();
    if (!hasTitleBarOverContent(styleMask_))
        return f;
    // Only the height shrinks, as the origin is the bottom-left corner. A titled frame 20 high
    // gives a content height of 0 rather than -8.
    return {f.origin.x, f.origin.y, f.size.width, std::max(0.0, f.size.height - titleBarHeight)};
}

Rect Window::contentLayoutRect() const {
    double h = frame_.height();
    // Unlike contentSize, this takes the bar off for full-size content too: a titled full-size
    // frame 328 high has a content height of 328 but a layout height of 300.
    if ((styleMask_ & WindowStyle::titled) != 0)
        h = std::max(0.0, h - titleBarHeight);
    return {0, 0, frame_.width(), h};
}

Size Window::contentSize() const {
    return contentRectForFrameRect(frame_).size;
}

void Window::setContentSize(Size size) {
    // std::clamp is undefined when the lower bound exceeds the upper one, so the upper bound is
    // raised to at least the minimum; when the two conflict, the minimum wins.
    Size s{std::clamp(size.width, contentMinSize_.width,
                      std::max(contentMinSize_.width, contentMaxSize_.width)),
           std::clamp(size.height, contentMinSize_.height,
                      std::max(contentMinSize_.height, contentMaxSize_.height))};
    // The y of 0 is a placeholder, replaced below. With a titled frame at y 100 and 428 high, a
    // new content height of 300 makes the frame 328 high and moves y to 200, so the top stays at
    // 528.
    Rect f = frameRectForContentRect({frame_.origin.x, 0, s.width, s.height});
    // The top-left corner stays where it is.
    f.origin.y = frame_.maxY() - f.size.height;
    setFrame(f);
}

Size Window::minSize() const {
    return frameRectForContentRect({0, 0, contentMinSize_.width, contentMinSize_.height}).size;
}
void Window::setMinSize(Size s) {
    // Limits are stored as content sizes, so a frame limit is converted with the style of the
    // moment. On a titled window 200 by 128 is kept as 200 by 100, and minSize reads 200 by 100 if
    // the style later becomes full-size.
    contentMinSize_ = contentRectForFrameRect({0, 0, s.width, s.height}).size;
}
Size Window::maxSize() const {
    return frameRectForContentRect({0, 0, contentMaxSize_.width, contentMaxSize_.height}).size;
}
void Window::setMaxSize(Size s) {
    contentMaxSize_ = contentRectForFrameRect({0, 0, s.width, s.height}).size;
}

void Window::setFrame(Rect frame, bool display) {
    (void)display;
    Rect old = frame_;
    frame_ = frame.standardized();
    // The desktop entry and the content are brought up to date before the delegate hears of the
    // change, so a callback that reads them sees the new frame.
    syncServerWindow();
    if (old.size != frame_.size)
        contentSizeChanged();
    if (auto d = delegate()) {
        if (old.size != frame_.size)
            d->windowDidResize(*this);
        if (old.origin != frame_.origin)
            d->windowDidMove(*this);
    }
}

void Window::setFrameOrigin(Point origin) {
    setFrame({origin, frame_.size});
}

void Window::contentSizeChanged() {
    if (!contentView_)
        return;
    // Insets go first, so a content view that lays out on the size change already works with those
    // of the current style.
    contentView_->setSafeAreaInsets(safeAreaInsets());
    contentView_->setFrameSize(contentSize());
}

EdgeInsets Window::safeAreaInsets() const {
    // A title bar drawn over the content (transparent or not) takes its height off the top.
    bool underTitleBar = (styleMask_ & WindowStyle::titled) != 0 &&
                         (styleMask_ & WindowStyle::fullSizeContentView) != 0;
    return {underTitleBar ? titleBarHeight : 0, 0, 0, 0};
}

void Window::center() {
    auto main = Screen::main();
    if (!main)
        return;
    Rect visible = main->visibleFrame();
    double free = std::max(0.0, visible.height() - frame_.height());
    setFrameOrigin({visible.midX() - frame_.width() / 2, visible.minY() + free * 2 / 3});
}

std::optional<Screen> Window::screen() const {
    std::optional<Screen> best;
    double bestArea = 0;
    for (const Screen& s : Screen::screens()) {
        auto overlap = s.frame().intersection(frame_);
        if (!overlap)
            continue;
        double area = overlap->width() * overlap->height();
        // The strict comparison keeps the earlier screen on a tie and passes over overlaps of zero
        // area.
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

// MARK: Window server

void Window::ensureServerWindow() {
    if (serverNumber_)
        return;
    // Without a current desktop the number stays empty, and a later call tries again.
    auto d = desktop::Desktop::current();
    if (!d)
        return;
    serverNumber_ = d->addWindow(d->selfPid(), serverSpec());
    serverDesktop_ = d;
}

desktop::WindowSpec Window::serverSpec() const {
    desktop::WindowSpec spec;
    spec.title = title_;
    spec.frame = frame_;
    spec.layer = level_;
    spec.alpha = alpha_;
    spec.onScreen = visible_;
    spec.ignoresMouse = ignoresMouse_;
    return spec;
}

void Window::syncServerWindow() {
    // Only a visible window gets an entry here. A hidden one without a number stays unlisted,
    // while one that has a number is still updated, which is how orderOut takes it off screen.
    if (visible_)
        ensureServerWindow();
    if (!serverNumber_)
        return;
    auto d = serverDesktop_.lock();
    if (!d)
        return;
    d->updateWindow(*serverNumber_, serverSpec());
}

WindowNumber Window::windowNumber() {
    ensureServerWindow();
    return serverNumber_.value_or(0);
}

// MARK: Ordering and status

void Window::orderFront() {
    if (released_)
        return;
    auto app = Application::shared();
    auto self = shared_from_this();
    app->registerWindow(self);
    // Visibility must be set before the sync, because both the creation of the entry and its
    // onScreen flag read visible_.
    setVisible(true);
    miniaturized_ = false;
    syncServerWindow();
    app->windowBecameVisible(self);
}

void Window::orderFrontRegardless() {
    orderedFrontRegardless_ = true;
    orderFront();
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKey();
    makeMain();
}

void Window::makeKey() {
    if (released_ || !canBecomeKey())
        return;
    Application::shared()->setKeyWindow(shared_from_this());
}

void Window::makeMain() {
    if (released_ || !canBecomeMain())
        return;
    Application::shared()->setMainWindow(shared_from_this());
}

void Window::orderOut() {
    if (!visible_)
        return;
    auto self = shared_from_this();
    setVisible(false);
    syncServerWindow();
    if (auto app = Application::sharedIfExists())
        app->windowBecameHidden(self);
}

void Window::setVisible(bool visible) {
    if (visible_ == visible)
        return;
    visible_ = visible;
    if (contentView_)
        contentView_->setWindowVisible(visible);
}

void Window::close() {
    if (closing_ || released_)
        return;
    // Holds the window alive to the end of the call, even if the delegate or the application drops
    // its reference on the way.
    auto self = shared_from_this();
    // Makes a close() called from within windowWillClose return at once instead of telling the
    // delegate again.
    closing_ = true;
    if (auto d = delegate())
        d->windowWillClose(*this);
    // Read before orderOut clears it, so closing a window that was already hidden never reports
    // the last window closed.
    bool wasVisible = visible_;
    orderOut();
    if (releasedWhenClosed_) {
        // Set before the teardown, so content that tries to show or close the window while it is
        // torn down gets nowhere.
        released_ = true;
        if (contentView_)
            contentView_->teardown();
        if (serverNumber_) {
            if (auto d = serverDesktop_.lock())
                d->removeWindow(*serverNumber_);
            serverNumber_.reset();
        }
        if (auto app = Application::sharedIfExists())
            app->windowReleased(this);
    }
    closing_ = false;
    if (auto app = Application::sharedIfExists(); app && wasVisible) {
        bool anyVisible = false;
        for (auto& w : app->windows())
            anyVisible |= w->isVisible();
        if (!anyVisible)
            app->lastWindowDidClose();
    }
}

void Window::performClose() {
    if ((styleMask_ & WindowStyle::closable) == 0) {
        Application::shared()->beep();
        return;
    }
    if (auto d = delegate(); d && !d->windowShouldClose(*this))
        return;
    close();
}

void Window::miniaturize() {
    if (miniaturized_)
        return;
    orderOut();
    miniaturized_ = true;
}

void Window::deminiaturize() {
    if (!miniaturized_)
        return;
    miniaturized_ = false;
    orderFront();
}

bool Window::isKeyWindow() const {
    auto app = Application::sharedIfExists();
    return app && app->keyWindow().get() == this;
}

bool Window::isMainWindow() const {
    auto app = Application::sharedIfExists();
    return app && app->mainWindow().get() == this;
}

bool Window::canBecomeKey() const {
    return (styleMask_ & (WindowStyle::titled | WindowStyle::resizable)) != 0;
}

bool Window::canBecomeMain() const {
    return (styleMask_ & WindowStyle::titled) != 0;
}

void Window::becomeKey() {
    if (auto d = delegate())
        d->windowDidBecomeKey(*this);
}

void Window::resignKey() {
    if (auto d = delegate())
        d->windowDidResignKey(*this);
}

// MARK: Content

void Window::setContentView(std::shared_ptr<ContentView> view) {
    if (contentView_ == view)
        return;
    if (contentView_) {
        // The old view loses its window before it is torn down.
        contentView_->setWindow({});
        contentView_->teardown();
    }
    contentView_ = std::move(view);
    if (!contentView_)
        return;
    contentView_->setSafeAreaInsets(safeAreaInsets());
    contentView_->setFrameSize(contentSize());
    // The window owns the view and the view may keep the dismiss closure, so a shared pointer
    // there would form a cycle and keep both alive.
    std::weak_ptr<Window> weak = weak_from_this();
    contentView_->setWindow(weak);
    contentView_->attach(
        [weak] {
            if (auto w = weak.lock())
                w->close();
        },
        [](const Event& e) { return Application::shared()->performKeyEquivalent(e); });
    // The view may join a window that is already on screen, so it is told the current state here;
    // later calls report changes only.
    contentView_->setEffectiveAppearance(effectiveAppearance());
    contentView_->setWindowVisible(visible_);
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
    controller_ = std::move(controller);
    setContentView(controller_ ? controller_->view() : nullptr);
}

// MARK: Input

bool Window::keyDown(const Event& event) {
    if (contentView_)
        return contentView_->keyDown(event);
    // Content normally runs the local monitors, so without any they run here. A monitor that
    // swallows the event counts as handling it; otherwise the event it passes on, possibly
    // altered, goes to the key equivalents.
    auto passed = Event::runLocalMonitors(event);
    if (!passed)
        return true;
    return Application::shared()->performKeyEquivalent(*passed);
}

bool Window::sendEvent(const Event& event) {
    if (event.isKey())
        return keyDown(event);
    if (ignoresMouse_ || !visible_ || !contentView_)
        return false;
    // A click on a window brings it to the front and makes it key, so the keys typed next go
    // to it (a panel that becomes key only if needed stays as it is).
    bool down = event.type == EventType::leftMouseDown || event.type == EventType::rightMouseDown;
    if (down && !isKeyWindow() && becomesKeyOnClick()) {
        auto self = shared_from_this();
        makeKeyAndOrderFront();
    }
    Event e = event;
    // Reads the stored number rather than calling windowNumber(), which would create an entry; the
    // event carries 0 when there is none.
    e.windowNumber = serverNumber_.value_or(0);
    return contentView_->handleEvent(e);
}

bool Window::mouseDown(Point p, ModifierFlags flags) {
    return sendEvent(Event::mouse(EventType::leftMouseDown, p, flags));
}

bool Window::mouseDragged(Point p, ModifierFlags flags) {
    return sendEvent(Event::mouse(EventType::leftMouseDragged, p, flags));
}

bool Window::mouseUp(Point p, ModifierFlags flags) {
    return sendEvent(Event::mouse(EventType::leftMouseUp, p, flags));
}

bool Window::rightMouseDown(Point p) {
    return sendEvent(Event::mouse(EventType::rightMouseDown, p));
}

void Window::mouseMoved(Point p) {
    (void)sendEvent(Event::mouse(EventType::mouseMoved, p));
}

Point Window::contentPointFromScreen(Point screenPoint) const {
    // Flips y from bottom-up to top-down. For content at (100, 200) and 300 high, the top is at
    // 500, so screen point (150, 480) becomes (50, 20).
    Rect content = contentRectForFrameRect(frame_);
    return {screenPoint.x - content.minX(), content.maxY() - screenPoint.y};
}

bool Window::tryToPerform(const std::string& action) {
    return contentView_ && contentView_->tryToPerform(action);
}

}  // namespace tovelin::platform::appkit
