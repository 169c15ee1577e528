/*
 * Publishes the desktop and this process's windows as a JSON document and applies the input that
 * comes back. refresh builds the state, serializes it and hands it to the server; it runs at
 * start, when a modal session reaches the handler, on a timer while a page watches, and after each
 * batch of input. Input is posted from the server to the main loop, where apply sends mouse,
 * scroll and key commands to the input world and posts the others once more, to run in act.
 * Callbacks hold the display weakly, so late ones do nothing.
 */
#include "platform/display/Display.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/appkit/Bundle.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/display/WindowSnapshot.h"
#include "platform/events/Event.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin::platform::display {

namespace {

// The modal handler in start drops the oldest entry of sessions_ beyond this: the 17th pushes out
// the first.
constexpr std::size_t kRememberedSessions = 16;

events::EventType mouseType(const InputCommand& c) {
    using P = InputCommand::Phase;
    using T = events::EventType;
    switch (c.phase) {
        case P::down:
            return c.rightButton ? T::rightMouseDown : T::leftMouseDown;
        case P::up:
            return c.rightButton ? T::rightMouseUp : T::leftMouseUp;
        case P::dragged:
            return c.rightButton ? T::rightMouseDragged : T::leftMouseDragged;
        case P::moved:
            return T::mouseMoved;
    }
    return T::mouseMoved;
}

// Separators stay in the list, so an index counted in this view fits the entries titlePath walks.
std::vector<MenuEntryView> entriesOf(const std::vector<appkit::MenuEntry>& entries) {
    std::vector<MenuEntryView> out;
    for (const auto& e : entries)
        out.push_back({e.title, e.enabled, e.separator, e.state == appkit::StateValue::on,
                       e.keyEquivalent, entriesOf(e.submenu)});
    return out;
}

/// "Sub > Item" for a path of indexes down a menu's entries; none when it leads nowhere.
std::optional<std::string> titlePath(const std::vector<appkit::MenuEntry>& entries,
                                     const std::vector<std::size_t>& path) {
    // With a first entry File holding New and Open, {0, 1} gives "File > Open" and {0, 2} gives
    // none. An empty path gives an empty title.
    const std::vector<appkit::MenuEntry>* level = &entries;
    std::string title;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] >= level->size() || (*level)[path[i]].separator)
            return std::nullopt;
        const auto& e = (*level)[path[i]];
        title += (i ? " > " : "") + e.title;
        level = &e.submenu;
    }
    return title;
}

// A number of 0 matches nothing, and a window no longer visible counts as gone, so a late command
// for it gets null.
std::shared_ptr<appkit::Window> ourWindow(desktop::WindowNumber number) {
    auto app = appkit::Application::sharedIfExists();
    if (!app || number == 0)
        return nullptr;
    for (const auto& w : app->windows())
        if (w->isVisible() && w->windowNumber() == number)
            return w;
    return nullptr;
}

}  // namespace

Display::Display(Private, std::shared_ptr<desktop::Desktop> desktop, Options options)
    : desktop_(desktop), options_(std::move(options)) {}

Result<std::shared_ptr<Display>> Display::start(std::shared_ptr<desktop::Desktop> desktop,
                                                Options options) {
    // The refresh paints only while a page watches, so a page that comes back after a quiet
    // spell waits for the next one.
    if (options.refresh > Duration::zero() && options.server.freshWait.count() == 0)
        options.server.freshWait = std::chrono::milliseconds(1000);
    auto display = std::make_shared<Display>(Private{}, std::move(desktop), options);
    MainLoop* loop = &mainLoop();
    std::weak_ptr<Display> weak = display;
    // The server's threads only pass input on; the main loop applies it, in arrival order.
    display->server_ = std::make_unique<DisplayServer>(
        options.server, [loop, weak](std::vector<InputCommand> commands) {
            loop->post([weak, commands = std::move(commands)] {
                if (auto d = weak.lock())
                    d->apply(commands);
            });
        });
    if (auto started = display->server_->start(); !started)
        return fail(started.error());
    // Every modal session nobody scripted waits for the person at the page.
    appkit::Application::shared()->modals().setHandler([weak](appkit::ModalSession& session) {
        auto d = weak.lock();
        if (!d)
            return;
        // A new session can have the address of one that has closed. The old entry goes first, or
        // an answer carrying the earlier number would match the new session.
        std::erase_if(d->sessions_, [&](const auto& e) { return e.first == &session; });
        d->sessions_.emplace_back(&session, d->nextSession_++);
        if (d->sessions_.size() > kRememberedSessions)
            d->sessions_.erase(d->sessions_.begin());
        d->refresh();
    });
    // Gives the server a first document without waiting for the timer, which skips its turn while
    // no page watches and does not exist when options.refresh is zero. server_ must be set by now,
    // since refresh uses it untested.
    display->refresh();
    if (options.refresh > Duration::zero()) {
        display->timer_ = loop->scheduleRepeating(options.refresh, [weak] {
            if (auto d = weak.lock(); d && d->server_->watched())
                d->refresh();
        });
    }
    return display;
}

// Ends the sources of callbacks: timer, server, modal handler. Input already posted to the loop
// finds its weak pointer expired.
Display::~Display() {
    timer_.cancel();
    if (server_)
        server_->stop();
    if (auto app = appkit::Application::sharedIfExists())
        app->modals().setHandler(nullptr);
}

// Gives an empty state once the desktop is gone. readDesktop comes first, because addOurWindows
// only fills in windows already listed.
DisplayState Display::state() {
    auto desktop = desktop_.lock();
    if (!desktop)
        return {};
    DisplayState s = readDesktop(*desktop);
    addOurWindows(s);
    addModal(s);
    addSettingsPane(s);
    // The log is read again only when something was written since.
    auto store = LogStore::shared();
    // The count alone is not enough when the store is replaced: a new one at 40 would look like
    // the old one at 40. So the store's address is compared too.
    if (auto written = store->appendedCount(); written != logSeen_ || store.get() != logStore_) {
        logLines_ = logTail(options_.logLines);
        logSeen_ = written;
        logStore_ = store.get();
    }
    s.log = logLines_;
    return s;
}

void Display::addOurWindows(DisplayState& s) {
    auto app = appkit::Application::sharedIfExists();
    if (!app)
        return;
    for (const auto& w : app->windows()) {
        if (!w->isVisible())
            continue;
        // The window number ties our window to its entry in the desktop's list. A window without
        // an entry is left out, and entries that match none of ours stay as readDesktop made them.
        auto number = w->windowNumber();
        for (auto& v : s.windows) {
            if (v.number != number)
                continue;
            v.content = paintWindow(*w);
            v.isKey = w->isKeyWindow();
            v.titled = (w->styleMask() & appkit::WindowStyle::titled) != 0;
            v.closable = (w->styleMask() & appkit::WindowStyle::closable) != 0;
            v.title = w->title();
        }
    }
}

void Display::addModal(DisplayState& s) {
    auto app = appkit::Application::sharedIfExists();
    if (!app)
        return;
    const appkit::ModalSession* session = app->modals().current();
    if (!session || session->isAnswered())
        return;
    ModalView m;
    for (const auto& [address, number] : sessions_)
        if (address == session)
            m.session = number;
    // 0 means sessions_ has no entry for this session, for instance because it was pushed out. It
    // gets a number here, so that answerModal can recognize it.
    if (m.session == 0) {
        sessions_.emplace_back(session, nextSession_);
        m.session = nextSession_++;
    }
    m.kind = appkit::modalKindName(session->kind());
    m.title = session->title();
    if (const auto* a = session->alert()) {
        m.message = a->informativeText;
        m.style = a->style;
        m.buttons = a->buttons;
        m.hasTextField = a->hasTextField;
        m.textFieldPlaceholder = a->textFieldPlaceholder;
        m.textFieldValue = a->textFieldValue;
    } else if (const auto* menu = session->menu()) {
        m.entries = entriesOf(menu->items);
        if (menu->location) {
            // Converted to event coordinates, the ones applyOne takes a mouse command's location
            // in.
            if (auto desktop = desktop_.lock())
                m.location = desktop->toEventPoint(*menu->location);
        }
    } else if (const auto* panel = session->panel()) {
        m.message = panel->message;
        m.prompt = panel->prompt;
        // Where the program names no folder the system's panel opens one of its own choosing
        // (a folder of the user's home), never a path that cannot be written: here the home.
        m.directory = panel->directory ? *panel->directory : ProcessContext::current()->home;
        m.nameFieldValue = panel->nameFieldStringValue;
        m.allowsMultipleSelection = panel->allowsMultipleSelection;
    }
    s.modal = std::move(m);
}

void Display::addSettingsPane(DisplayState& s) {
    auto desktop = desktop_.lock();
    if (!desktop)
        return;
    auto urls = desktop->openedURLs();
    // Only URLs added since the last call are read, so a pane the person closed is not reopened by
    // the request that first showed it. With urlsSeen_ at 3 and 5 URLs, these are indexes 3 and 4;
    // min covers a list that has become shorter.
    for (std::size_t i = std::min(urlsSeen_, urls.size()); i < urls.size(); ++i) {
        if (urls[i].starts_with("x-apple.systempreferences:") &&
            urls[i].find("Privacy_Accessibility") != std::string::npos)
            paneShown_ = true;
    }
    urlsSeen_ = urls.size();
    if (!paneShown_)
        return;
    SettingsPaneView pane;
    pane.appName = appkit::Bundle::main().infoString("CFBundleName").value_or("Tovelin");
    pane.allowed = desktop::AccessibilityWorld::of(desktop)->isTrusted();
    s.settingsPane = std::move(pane);
}

void Display::answerPane(const InputCommand& c) {
    auto desktop = desktop_.lock();
    if (!desktop || !paneShown_)
        return;
    // Without paneSwitch the command closes the pane. With it, the trust is flipped and the pane
    // stays open, so the next state shows the new setting.
    if (!c.paneSwitch) {
        paneShown_ = false;
        return;
    }
    auto accessibility = desktop::AccessibilityWorld::of(desktop);
    accessibility->setTrusted(!accessibility->isTrusted());
}

void Display::refresh() {
    DisplayState s = state();
    std::string document = toJson(s, images_).dump();
    images_.sweep();
    server_->publish(std::move(document));
}

void Display::apply(const std::vector<InputCommand>& commands) {
    for (const auto& c : commands)
        applyOne(c);
    // After what the input did: the window server hands events on to us on the loop.
    std::weak_ptr<Display> weak = weak_from_this();
    // Posted rather than called, to run behind what applyOne posted. For a key followed by a text,
    // the key goes in at once, then the loop runs the paste, then this refresh.
    mainLoop().post([weak] {
        if (auto d = weak.lock())
            d->refresh();
    });
}

void Display::applyOne(const InputCommand& c) {
    auto desktop = desktop_.lock();
    if (!desktop)
        return;
    auto input = desktop::InputWorld::of(desktop);
    events::Event e;
    e.location = c.location;
    e.flags = c.flags;
    e.timestamp = mainLoop().now();
    switch (c.kind) {
        case InputCommand::Kind::mouse:
            e.type = mouseType(c);
            e.button = c.rightButton ? events::MouseButton::right : events::MouseButton::left;
            e.clickState = c.clickCount;
            input->userInput(e);
            break;
        case InputCommand::Kind::scroll:
            e.type = events::EventType::scrollWheel;
            e.scrollDeltaX = c.deltaX;
            e.scrollDeltaY = c.deltaY;
            input->userInput(e);
            break;
        case InputCommand::Kind::key:
            e.type = c.phase == InputCommand::Phase::up ? events::EventType::keyUp
                                                        : events::EventType::keyDown;
            // Replaces the location set above: a key event is placed where the pointer is.
            e.location = desktop->toEventPoint(desktop->pointerLocation());
            e.keyCode = c.keyCode;
            e.characters = c.characters;
            e.autorepeat = c.isRepeat;
            input->userInput(e);
            break;
        case InputCommand::Kind::text:
        case InputCommand::Kind::modal:
        case InputCommand::Kind::window:
        case InputCommand::Kind::pane: {
            // These act in our process: after the events before them have reached it, which the
            // window server hands on through the loop.
            std::weak_ptr<Display> weak = weak_from_this();
            // Captures a copy of the command, because the batch it belongs to may be gone when the
            // loop runs this.
            mainLoop().post([weak, c] {
                if (auto d = weak.lock())
                    d->act(c);
            });
            break;
        }
    }
}

void Display::act(const InputCommand& c) {
    switch (c.kind) {
        case InputCommand::Kind::text:
            if (auto app = appkit::Application::sharedIfExists()) {
                // Text is entered as a paste, so it takes the place of what the general pasteboard
                // held. It has to be set before the action is sent, since the action carries no
                // text itself.
                app->generalPasteboard()->clearContents();
                app->generalPasteboard()->setString(c.characters);
                app->sendAction("paste:");
            }
            break;
        case InputCommand::Kind::modal:
            answerModal(c);
            break;
        case InputCommand::Kind::window:
            if (auto w = ourWindow(c.window))
                w->performClose();
            break;
        case InputCommand::Kind::pane:
            answerPane(c);
            break;
        // applyOne posts only the four kinds above; it passes mouse, scroll and key commands to
        // the input world itself.
        default:
            break;
    }
}

void Display::answerModal(const InputCommand& c) {
    auto app = appkit::Application::sharedIfExists();
    if (!app)
        return;
    appkit::ModalSession* session = app->modals().current();
    if (!session || session->isAnswered())
        return;
    bool current = false;
    // Address and number must both match. If the page drew session 4 and session 5 has opened
    // since, an answer marked 4 finds no pair and is dropped.
    for (const auto& [address, number] : sessions_)
        current = current || (address == session && number == c.session);
    if (!current)
        return;  // an answer for a session that has closed since the page drew it
    switch (c.modalAction) {
        case InputCommand::ModalAction::button:
            (void)session->clickButton(c.button);
            break;
        case InputCommand::ModalAction::item:
            if (const auto* menu = session->menu()) {
                // The command carries indexes, while chooseItem takes a path of titles. A path
                // that leads nowhere or to a separator chooses nothing.
                if (auto title = titlePath(menu->items, c.itemPath))
                    (void)session->chooseItem(*title);
            }
            break;
        case InputCommand::ModalAction::text:
            (void)session->typeText(c.characters);
            break;
        case InputCommand::ModalAction::choose:
            (void)session->choose(c.paths);
            break;
        case InputCommand::ModalAction::dismiss:
            session->dismiss();
            break;
    }
}

}  // namespace tovelin::platform::display
