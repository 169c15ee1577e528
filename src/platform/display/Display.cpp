#include "platform/display/Display.h"

#include "platform/desktop/InputWorld.h"
#include "platform/events/Event.h"

namespace tovelin::platform::display {

namespace {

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

}  // namespace

Display::Display(Private, std::shared_ptr<desktop::Desktop> desktop, Options options)
    : desktop_(desktop), options_(std::move(options)) {}

Result<std::shared_ptr<Display>> Display::start(std::shared_ptr<desktop::Desktop> desktop,
                                                Options options) {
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
    display->refresh();
    if (options.refresh > Duration::zero()) {
        display->timer_ = loop->scheduleRepeating(options.refresh, [weak] {
            if (auto d = weak.lock())
                d->refresh();
        });
    }
    return display;
}

Display::~Display() {
    timer_.cancel();
    if (server_)
        server_->stop();
}

DisplayState Display::state() {
    auto desktop = desktop_.lock();
    if (!desktop)
        return {};
    DisplayState s = readDesktop(*desktop);
    s.log = logTail(options_.logLines);
    return s;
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
    refresh();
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
            e.location = desktop->toEventPoint(desktop->pointerLocation());
            e.keyCode = c.keyCode;
            input->userInput(e);
            break;
        case InputCommand::Kind::text:
        case InputCommand::Kind::modal:
        case InputCommand::Kind::window:
            break;
    }
}

}  // namespace tovelin::platform::display
