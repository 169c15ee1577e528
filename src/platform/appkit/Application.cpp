/*
 * Keeps one process-wide application object and routes launch, termination, activation, windows
 * and input through it. Windows report themselves in, which fills two lists: weak references to
 * the registered ones and owning references to those on screen. Input comes through a sink
 * installed on the desktop, and sendEvent picks a window by key status, mouse capture or position.
 * Where a desktop exists, its view of the front process and of the policy wins over the copies
 * held here. Delegate and notification calls can run outside code, so flags such as launched_ and
 * terminated_ are set before them.
 */
#include "platform/appkit/Application.h"

#include <algorithm>

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StatusBar.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/appkit/Window.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputWorld.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::platform::appkit {

namespace {

std::shared_ptr<Application> gShared;  // NSApp: made on first use, dropped by resetShared

/// A status item's menu opens as a modal session below the item's window.
void presentStatusItemMenu(const std::shared_ptr<Menu>& menu, StatusItem& item,
                           const Event& event) {
    // Stays empty when the item has no button or the button no window; the menu is then tracked
    // without a position.
    std::optional<Point> location;
    if (auto button = item.button()) {
        if (auto window = button->window()) {
            // AppKit's y axis points up, so minY is the bottom edge: a frame with origin (100,
            // 876) and height 24 gives (100, 876), not (100, 900).
            Rect f = window->frame();
            location = Point{f.minX(), f.minY()};
        }
    }
    auto chosen = menu->track(location, event);
    if (chosen)
        Menu::performAction(chosen, Event::mouse(EventType::leftMouseUp));
}

}  // namespace

std::shared_ptr<Application> Application::shared() {
    if (!gShared) {
        // The constructor is private, so make_shared cannot reach it. The pointer must own the
        // object before observeActivation runs, because weak_from_this is empty until then.
        gShared = std::shared_ptr<Application>(new Application());
        StatusBar::setMenuPresenter(presentStatusItemMenu);
        gShared->observeActivation();
    }
    return gShared;
}

std::shared_ptr<Application> Application::sharedIfExists() {
    return gShared;
}

void Application::resetShared() {
    if (auto app = gShared) {
        // Owning copies, taken before visibleWindows_ is cleared: that list may hold the last
        // reference to a window, which would otherwise be destroyed before its content view is
        // torn down.
        auto windows = app->windows();
        app->visibleWindows_.clear();
        for (auto& w : windows) {
            if (w->contentView())
                w->contentView()->teardown();
        }
    }
    // Dropped only after the teardown, so code that runs during it and calls shared() still gets
    // this object and does not create another.
    gShared.reset();
    StatusBar::setMenuPresenter(nullptr);
    detail::resetEventState();
}

// MARK: Launch and termination

void Application::postNotification(const char* name) {
    NotificationCenter::defaultCenter().post(name, this);
}

void Application::finishLaunching() {
    if (launched_)
        return;
    // Set before the callbacks, so a delegate that calls finishLaunching again returns at once.
    launched_ = true;
    auto self = shared_from_this();
    if (auto d = delegate())
        d->applicationWillFinishLaunching(*this);
    // Looked up again, because the first callback may have replaced or released the delegate.
    if (auto d = delegate())
        d->applicationDidFinishLaunching(*this);
    postNotification(didFinishLaunchingNotification);
}

void Application::terminate() {
    if (terminated_ || terminationPending_)
        return;
    auto self = shared_from_this();
    TerminateReply reply = TerminateReply::terminateNow;
    if (auto d = delegate())
        reply = d->applicationShouldTerminate(*this);
    if (reply == TerminateReply::terminateCancel)
        return;
    if (reply == TerminateReply::terminateLater) {
        terminationPending_ = true;
        return;
    }
    // An immediate yes takes the same route as a late one; the flag is raised so that the guard in
    // the reply method lets it through.
    terminationPending_ = true;
    replyToApplicationShouldTerminate(true);
}

// Acts only while a request is pending, so a stray or repeated reply does nothing. A refusal
// clears the flag as well, which lets a later terminate() ask the delegate again.
void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
    if (!terminationPending_)
        return;
    terminationPending_ = false;
    if (!shouldTerminate)
        return;
    auto self = shared_from_this();
    terminated_ = true;
    if (auto d = delegate())
        d->applicationWillTerminate(*this);
    postNotification(willTerminateNotification);
    if (terminationHandler_) {
        // Called through a copy, so the handler may install another one without destroying the
        // function that is running.
        auto handler = terminationHandler_;
        handler();
    } else if (MainLoop* loop = MainLoop::current()) {
        loop->quit();
    }
}

void Application::openURLs(const std::vector<std::string>& urls) {
    if (auto d = delegate())
        d->applicationOpenURLs(*this, urls);
}

bool Application::reopen() {
    bool hasVisible = std::any_of(visibleWindows_.begin(), visibleWindows_.end(),
                                  [](const auto& w) { return w->isVisible(); });
    auto d = delegate();
    return d ? d->applicationShouldHandleReopen(*this, hasVisible) : true;
}

void Application::lastWindowDidClose() {
    auto d = delegate();
    if (d && d->applicationShouldTerminateAfterLastWindowClosed(*this))
        terminate();
}

// MARK: Activation

ApplicationActivationPolicy Application::activationPolicy() const {
    if (auto desktop = desktop::Desktop::current()) {
        if (auto p = desktop->process(desktop->selfPid())) {
            return static_cast<ApplicationActivationPolicy>(p->activationPolicy);
        }
    }
    // Reached without a desktop or when it has no entry for our process. policy_ then holds the
    // last value passed to setActivationPolicy, which stores it whether or not a desktop exists.
    return policy_;
}

bool Application::setActivationPolicy(ApplicationActivationPolicy policy) {
    policy_ = policy;
    if (auto desktop = desktop::Desktop::current()) {
        desktop->setActivationPolicy(desktop->selfPid(), static_cast<int>(policy));
    }
    return true;
}

void Application::changeActivationPolicyExternally(ApplicationActivationPolicy policy) {
    setActivationPolicy(policy);
}

// An empty frontmostPid compares unequal to our pid, so a desktop with nothing in front means
// inactive. active_ counts only without a desktop.
bool Application::isActive() const {
    if (auto desktop = desktop::Desktop::current())
        return desktop->frontmostPid() == desktop->selfPid();
    return active_;
}

void Application::observeActivation() {
    auto desktop = desktop::Desktop::current();
    // With no desktop there is no observer, and changes are reported only by activate() and
    // deactivate().
    if (!desktop)
        return;
    // Held weakly so that the stored callback does not keep the application alive after
    // resetShared.
    std::weak_ptr<Application> weak = weak_from_this();
    // The notice comes a loop turn late: what counts is who is in front when it arrives.
    activationObserver_ = desktop->workspaceNotificationCenter().addObserver(
        desktop::WorkspaceNotification::didActivateApplication, nullptr, NotificationQueue::main,
        [weak](const Notification&) {
            if (auto app = weak.lock())
                app->activationChanged(app->isActive());
        });
}

// Direct calls and the desktop's late notice both end here. When activate() has already reported
// true, the notice for the same change finds reportedActive_ equal to its value and stops.
void Application::activationChanged(bool front) {
    if (front == reportedActive_)
        return;
    auto self = shared_from_this();
    reportedActive_ = front;
    if (front) {
        if (auto d = delegate())
            d->applicationDidBecomeActive(*this);
        postNotification(didBecomeActiveNotification);
    } else {
        if (auto d = delegate())
            d->applicationDidResignActive(*this);
        postNotification(didResignActiveNotification);
    }
}

void Application::activate(bool ignoringOtherApps) {
    (void)ignoringOtherApps;  // the simulated desktop always lets us come forward
    if (auto desktop = desktop::Desktop::current()) {
        auto front = desktop->frontmostPid();
        // Activating while already in front leaves the remembered process alone: with our pid 7
        // and process 40 in front, the first call stores 40 and a second one keeps it instead of
        // storing 7.
        if (front && *front != desktop->selfPid())
            previousFront_ = *front;
        desktop->activate(desktop->selfPid());
    }
    active_ = true;
    hidden_ = false;
    activationChanged(true);
}

void Application::deactivate() {
    if (!isActive())
        return;
    if (auto desktop = desktop::Desktop::current()) {
        // Back to the application that was in front before us, else the first regular one.
        int next = 0;
        // The remembered process may have ended since, hence the lookup. Zero stands for no
        // candidate yet.
        if (previousFront_ && desktop->process(*previousFront_))
            next = *previousFront_;
        if (next == 0) {
            for (auto& p : desktop->runningApplications()) {
                if (!p.isSelf && p.activationPolicy == 0) {
                    next = p.pid;
                    break;
                }
            }
        }
        if (next != 0)
            desktop->activate(next);
    }
    active_ = false;
    activationChanged(false);
}

void Application::hide() {
    hidden_ = true;
    // The loop walks a separate vector of owning references, so changes that orderOut causes in
    // the member lists do not disturb it.
    for (auto& w : windows()) {
        if (w->isVisible())
            w->orderOut();
    }
    deactivate();
}

// MARK: Look

void Application::setAppearance(std::optional<std::string> name) {
    appearance_ = std::move(name);
    for (auto& w : windows()) {
        // A window with an appearance of its own keeps it. The others get the value resolved after
        // the change, so clearing the name hands them the system's.
        if (w->contentView() && !w->appearance())
            w->contentView()->setEffectiveAppearance(effectiveAppearance());
    }
}

std::string Application::effectiveAppearance() const {
    return appearance_.value_or(systemAppearance_);
}

std::optional<std::string> Application::bestMatchingAppearance(
    const std::vector<std::string>& names) const {
    std::string effective = effectiveAppearance();
    // The whole list is searched for the exact name first, so an exact match at the end beats a
    // near one at the start.
    for (auto& n : names) {
        if (n == effective)
            return n;
    }
    bool dark = AppearanceName::isDark(effective);
    bool highContrast = effective.find("HighContrast") != std::string::npos;
    for (auto& n : names) {
        if (AppearanceName::isDark(n) == dark &&
            (n.find("HighContrast") != std::string::npos) == highContrast) {
            return n;
        }
    }
    // Contrast may be given up, darkness may not: when the effective name is light and the
    // candidates are all dark, the result is empty.
    for (auto& n : names) {
        if (AppearanceName::isDark(n) == dark)
            return n;
    }
    return std::nullopt;
}

// MARK: Windows, menus, actions

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    // Dead and released windows are only skipped here; registerWindow and windowReleased are what
    // prune the list.
    for (auto& w : windows_) {
        if (auto s = w.lock(); s && !s->isReleased())
            out.push_back(s);
    }
    return out;
}

void Application::registerWindow(const std::shared_ptr<Window>& window) {
    // Tried at each registration, so a desktop that came into being after the application is still
    // picked up. It returns at once when the sink is already in place.
    installEventSink();
    std::erase_if(windows_, [](const auto& w) { return w.expired(); });
    for (auto& w : windows_) {
        if (w.lock() == window)
            return;
    }
    windows_.push_back(window);
}

void Application::windowBecameVisible(const std::shared_ptr<Window>& window) {
    // A window shown again keeps its old place. The order matters to the fallback in windowAt,
    // which treats the last entry as topmost.
    if (std::find(visibleWindows_.begin(), visibleWindows_.end(), window) ==
        visibleWindows_.end()) {
        visibleWindows_.push_back(window);
    }
}

void Application::windowBecameHidden(const std::shared_ptr<Window>& window) {
    clearKeyWindow(window.get());
    std::erase(visibleWindows_, window);
    // An application without a Dock icon that is left without a window it could show does not
    // keep the menu bar: the application that was in front before it comes back, with its menus.
    // Decided a turn later, so a window that replaces another keeps the application in front.
    if (!isActive() || activationPolicy() == ApplicationActivationPolicy::regular)
        return;
    if (auto* loop = MainLoop::current()) {
        std::weak_ptr<Application> weak = weak_from_this();
        loop->post([weak] {
            auto app = weak.lock();
            // Checked afresh, because in the turn between the application may have gone, lost the
            // front or become a regular one.
            if (!app || !app->isActive() ||
                app->activationPolicy() == ApplicationActivationPolicy::regular)
                return;
            // One listed window that can become key is enough to stay in front; windows that
            // cannot, however many, do not count.
            for (const auto& w : app->visibleWindows_)
                if (w->canBecomeKey())
                    return;
            app->deactivate();
        });
    }
}

// The pointer is only compared, not dereferenced. Entries that have already expired are swept out
// in the same pass.
void Application::windowReleased(const Window* window) {
    clearKeyWindow(window);
    std::erase_if(windows_, [window](const auto& w) {
        auto s = w.lock();
        return !s || s.get() == window;
    });
    std::erase_if(visibleWindows_, [window](const auto& w) { return w.get() == window; });
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    auto old = keyWindow_.lock();
    if (old == window)
        return;
    // Stored before any callback, so code run by resignKey that asks for keyWindow() already sees
    // the new window, or none.
    keyWindow_ = window;
    if (old)
        old->resignKey();
    if (!window)
        return;
    // The screen that holds the key window is the main screen; with a Space per display its
    // menu bar becomes the active one.
    if (auto screen = window->screen())
        if (auto desktop = desktop::Desktop::current())
            desktop->setMainScreen(screen->displayID());
    window->becomeKey();
}

void Application::setMainWindow(const std::shared_ptr<Window>& window) {
    auto old = mainWindow_.lock();
    if (old == window)
        return;
    mainWindow_ = window;
    if (old) {
        if (auto d = old->delegate())
            d->windowDidResignMain(*old);
    }
    if (window) {
        if (auto d = window->delegate())
            d->windowDidBecomeMain(*window);
    }
}

// Covers the main role as well as the key one, each only if this window holds it. The reference is
// reset before the callback, and the locked copy keeps the window alive through it.
void Application::clearKeyWindow(const Window* window) {
    if (auto k = keyWindow_.lock(); k && k.get() == window) {
        keyWindow_.reset();
        k->resignKey();
    }
    if (auto m = mainWindow_.lock(); m && m.get() == window) {
        mainWindow_.reset();
        if (auto d = m->delegate())
            d->windowDidResignMain(*m);
    }
}

bool Application::sendAction(const std::string& action) {
    if (auto k = keyWindow(); k && k->tryToPerform(action))
        return true;
    if (auto m = mainWindow(); m && m->tryToPerform(action))
        return true;
    return false;
}

// MARK: Events from the window server

void Application::installEventSink() {
    auto desktop = desktop::Desktop::current();
    // Compares the desktop itself and not merely its presence, so a new desktop gets a sink while
    // repeated calls for the same one do nothing.
    if (!desktop || sinkDesktop_.lock() == desktop)
        return;
    sinkDesktop_ = desktop;
    // The weak capture keeps the desktop from owning the application. Once the application is
    // gone, events still reach the local monitors.
    std::weak_ptr<Application> weak = weak_from_this();
    desktop::InputWorld::of(desktop)->setApplicationEventSink(
        [weak](const desktop::DeliveredEvent& delivered) {
            Event e = events::appKitEvent(delivered.event, delivered.appKitLocation);
            if (auto app = weak.lock()) {
                (void)app->sendEvent(e);
            } else {
                (void)Event::runLocalMonitors(e);
            }
        });
}

std::shared_ptr<Window> Application::windowAt(Point screenPoint) const {
    auto contains = [&](const std::shared_ptr<Window>& w) {
        return w->isVisible() && !w->ignoresMouseEvents() && w->frame().contains(screenPoint);
    };
    // Front to back as the window server stacks them.
    if (auto desktop = desktop::Desktop::current()) {
        // The outer loop follows the stacking order and the inner one finds our window with that
        // number, so the first hit is the frontmost.
        for (const auto& info : desktop->windowList(true, true)) {
            for (const auto& w : visibleWindows_) {
                if (w->windowNumber() == info.number && contains(w))
                    return w;
            }
        }
    }
    // Also runs when a desktop exists but none of its listed windows matched.
    for (auto it = visibleWindows_.rbegin(); it != visibleWindows_.rend(); ++it) {
        if (contains(*it))
            return *it;
    }
    return nullptr;
}

bool Application::sendEvent(const Event& event) {
    auto self = shared_from_this();
    if (event.type == EventType::flagsChanged) {
        (void)Event::runLocalMonitors(event);
        return false;
    }
    if (event.isKey()) {
        if (auto key = keyWindow())
            return key->keyDown(event);
        auto passed = Event::runLocalMonitors(event);
        // An empty result means a monitor swallowed the event, which counts as taken. Otherwise
        // only a key down tries the menu, using the event as the monitors returned it.
        return !passed || (event.type == EventType::keyDown && performKeyEquivalent(*passed));
    }
    bool down = event.type == EventType::leftMouseDown || event.type == EventType::rightMouseDown ||
                event.type == EventType::otherMouseDown;
    bool continues =
        event.type == EventType::leftMouseDragged || event.type == EventType::rightMouseDragged ||
        event.type == EventType::otherMouseDragged || event.type == EventType::leftMouseUp ||
        event.type == EventType::rightMouseUp || event.type == EventType::otherMouseUp;
    // Press in window A, drag over B and release there: A gets all three. The next move goes to B,
    // and A is then told the pointer left. If A has died meanwhile, position decides.
    std::shared_ptr<Window> target = continues ? mouseCapture_.lock() : nullptr;
    if (!target)
        target = windowAt(event.locationInWindow);
    // A press outside our windows stores an empty capture, so the drags after it are placed by
    // position.
    if (down)
        mouseCapture_ = target;
    // Released only after target was read, so the button-up itself still goes to the capturing
    // window.
    if (continues && event.type != EventType::leftMouseDragged &&
        event.type != EventType::rightMouseDragged && event.type != EventType::otherMouseDragged)
        mouseCapture_.reset();
    // The window the pointer leaves hears it go.
    if (auto previous = pointerWindow_.lock(); previous && previous != target) {
        // Works on a copy, since the original's screen location is still needed to convert for the
        // new target.
        Event exited = event;
        exited.type = EventType::mouseExited;
        exited.locationInWindow = previous->contentPointFromScreen(event.locationInWindow);
        (void)previous->sendEvent(exited);
    }
    pointerWindow_ = target;
    if (!target) {
        (void)Event::runLocalMonitors(event);
        return false;
    }
    Event local = event;
    local.locationInWindow = target->contentPointFromScreen(event.locationInWindow);
    return target->sendEvent(local);
}

bool Application::performKeyEquivalent(const Event& event) {
    return mainMenu_ && mainMenu_->performKeyEquivalent(event);
}

std::shared_ptr<Pasteboard> Application::generalPasteboard() {
    if (!pasteboard_)
        pasteboard_ = std::make_shared<Pasteboard>();
    return pasteboard_;
}

}  // namespace tovelin::platform::appkit
