#pragma once
// The display: the simulated desktop shown to a person in a browser page, and the person's input
// taken back. `tovelin --display [PORT]` starts one and prints its address.
//
//     auto display = display::Display::start(desktop, {});   // main thread
//     fmt::print("{}\n", (*display)->address());
//
// On the main loop it reads the world like a screen refreshes: every `refresh` interval while a
// page watches (DisplayServer::watched), and right after each input, it builds the state document
// (StateDocument.h) from the desktop, our windows' view trees (WindowSnapshot.h) and the open
// modal session, and hands it to the server, which sends it to the page only when it changed.
// Nobody watching, it paints nothing: a program left running with a window open costs no core. The
// server (DisplayServer.h) runs on a thread of its own; the input it accepts is posted to the main
// loop and applied there in arrival order, as real input: mouse, scroll and key events (with the
// characters a key types and the click count) through the desktop's event layer (InputWorld), the
// way a person's hardware would produce them; the window server then hands ours to the application,
// which gives them to our window under the pointer (or the key window) and so to the view under the
// point. Pasted text goes through the general pasteboard and the key window's "paste:". A window's
// close button closes it as its title bar's button would. The display registers as the modal
// sessions' handler: each open session gets a number, the page shows it and answers it; an answer
// for a session that is no longer open is dropped. When the program opens the Privacy & Security →
// Accessibility pane of System Settings (its URL), the display shows that pane with the switch of
// the program's entry: flipping it grants or revokes the desktop's Accessibility trust, as a person
// does on a Mac.
//
// Main thread, except `address`. Destroying the display stops the server and the refresh.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/display/DisplayServer.h"
#include "platform/display/InputDecoder.h"
#include "platform/display/StateDocument.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::display {

class Display : public std::enable_shared_from_this<Display> {
  public:
    struct Options {
        DisplayServer::Options server;
        /// How often the world is read while a page watches; zero: only on `refresh()` and
        /// after input.
        Duration refresh = seconds(1.0 / 30);
        std::size_t logLines = 1000;
    };

    /// Starts serving the desktop; fails when the server cannot listen.
    static Result<std::shared_ptr<Display>> start(std::shared_ptr<desktop::Desktop> desktop,
                                                  Options options);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::string address() const { return server_->address(); }
    DisplayServer& server() { return *server_; }

    /// What the page would draw now.
    DisplayState state();
    /// Reads the world and publishes the document (what the refresh does).
    void refresh();
    /// Applies input as real input, in order; then refreshes (after the loop has delivered it).
    void apply(const std::vector<InputCommand>& commands);

  private:
    struct Private {};

  public:
    Display(Private, std::shared_ptr<desktop::Desktop> desktop, Options options);

  private:
    void applyOne(const InputCommand& command);
    /// What a command that is no event does: paste, answer a modal session, close a window.
    void act(const InputCommand& command);
    void addOurWindows(DisplayState& state);
    void addModal(DisplayState& state);
    void answerModal(const InputCommand& command);
    /// The Accessibility pane, shown once the program opened its URL and until it is closed.
    void addSettingsPane(DisplayState& state);
    void answerPane(const InputCommand& command);

    std::weak_ptr<desktop::Desktop> desktop_;
    Options options_;
    std::unique_ptr<DisplayServer> server_;
    ImageEncoder images_;
    Timer timer_;
    /// The open modal sessions by address, with the number the page knows each by.
    std::vector<std::pair<const void*, std::uint64_t>> sessions_;
    std::size_t urlsSeen_ = 0;
    bool paneShown_ = false;
    std::uint64_t nextSession_ = 1;
    std::vector<LogLineView> logLines_;
    std::uint64_t logSeen_ = 0;
    const void* logStore_ = nullptr;  // the store the lines were read from
};

}  // namespace tovelin::platform::display
