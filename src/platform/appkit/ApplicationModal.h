#pragma once
// Modal sessions: alerts, pop-up menus and open and save panels. Each is a nested run of the main
// loop — timers, tasks and other windows go on while it is open — that ends when the session is
// answered: a button clicked (with the alert's text field typed first), a menu item chosen, files
// chosen, or the session dismissed (Escape, Cancel).
//
// Who answers: the application's `ModalAnswers` (Application::shared()->modals()). A scripted
// answer queued with `push` answers the next session at once; otherwise the handler is called
// with the open session and may inspect it, run the loop (`mainLoop().runFor(...)`), and then
// answer; in the application the display answers for the person at the screen. On the virtual
// clock a session nobody answers fails after a virtual minute with a message naming its kind and
// title ("unanswered alert \"Import Failed\" after 60 s"): the failure reporter gets it (by default
// it prints the message and ends the process, which fails the test) and the session is dismissed.
// An answer that matches nothing in the session (a button title the alert does not have) is
// reported the same way. On the real clock a session waits for as long as it takes.
//
// Main thread only.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/appkit/Menu.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::appkit {

enum class ModalKind { alert, menu, openPanel, savePanel };
const char* modalKindName(ModalKind kind);

/// What an open alert shows.
struct AlertContent {
    std::string messageText;
    std::string informativeText;
    std::string style;  // "warning", "informational", "critical"
    std::vector<std::string> buttons;
    bool hasTextField = false;
    std::string textFieldPlaceholder;
    std::string textFieldValue;
};

/// What an open menu shows.
struct MenuEntry {
    std::string title;
    bool enabled = true;
    bool separator = false;
    StateValue state = StateValue::off;
    std::string keyEquivalent;
    std::vector<MenuEntry> submenu;
};
struct MenuContent {
    std::vector<MenuEntry> items;
    std::optional<Point> location;
};

/// The configuration of an open or save panel.
struct PanelContent {
    std::string title;
    std::string message;
    std::string prompt;
    std::string nameFieldStringValue;
    std::optional<std::string> directory;
    std::vector<std::string> allowedContentTypes;
    bool allowsMultipleSelection = false;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool canCreateDirectories = true;
};

class ModalSession {
  public:
    struct Outcome {
        bool cancelled = false;
        std::optional<std::size_t> button;                 // alerts: the clicked button's index
        std::optional<std::vector<std::size_t>> itemPath;  // menus: indexes down the submenus
        std::vector<std::string> paths;                    // panels
    };

    ModalSession(ModalKind kind, std::string title, AlertContent content);
    ModalSession(ModalKind kind, std::string title, MenuContent content);
    ModalSession(ModalKind kind, std::string title, PanelContent content);

    ModalKind kind() const { return kind_; }
    /// An alert's message text, a menu's title, a panel's title.
    const std::string& title() const { return title_; }
    const AlertContent* alert() const { return std::get_if<AlertContent>(&content_); }
    const MenuContent* menu() const { return std::get_if<MenuContent>(&content_); }
    const PanelContent* panel() const { return std::get_if<PanelContent>(&content_); }

    bool isAnswered() const { return answered_; }
    const Outcome& outcome() const { return outcome_; }
    /// Text of the answer, for the history ("button \"Create\"", "dismissed").
    const std::string& answerDescription() const { return answerDescription_; }

    Result<void> clickButton(const std::string& title);
    Result<void> clickButton(std::size_t index);
    /// Types into the alert's text field (replacing its text).
    Result<void> typeText(const std::string& text);
    /// Chooses a menu item by title ("Sub > Item" walks into a submenu).
    Result<void> chooseItem(const std::string& title);
    /// Confirms a panel with these files.
    Result<void> choose(std::vector<std::string> paths);
    /// Escape: an alert's Cancel button (or its only one), a menu closed, a panel cancelled.
    void dismiss();

  private:
    void finish(std::string description);
    ModalKind kind_;
    std::string title_;
    std::variant<AlertContent, MenuContent, PanelContent> content_;
    bool answered_ = false;
    Outcome outcome_;
    std::string answerDescription_;
};

/// A scripted answer for the next modal session.
struct ModalAnswer {
    enum class Kind { button, item, choose, dismiss };
    Kind kind = Kind::dismiss;
    std::string title;
    std::optional<std::string> text;  // typed into the alert's field before the click
    std::vector<std::string> paths;
    std::optional<std::string> expectedTitle;

    static ModalAnswer button(std::string title, std::optional<std::string> text = std::nullopt);
    static ModalAnswer item(std::string title);
    static ModalAnswer choose(std::vector<std::string> paths);
    static ModalAnswer dismiss();
    /// Only for the session with this title; another one is a failure.
    ModalAnswer forModal(std::string title) &&;
};

/// A session as it was shown and answered.
struct ModalRecord {
    ModalKind kind;
    std::string title;
    bool answered = false;
    std::string answer;
};

class ModalAnswers {
  public:
    using Handler = std::function<void(ModalSession&)>;
    using FailureReporter = std::function<void(const std::string& message)>;

    void push(ModalAnswer answer) { queue_.push_back(std::move(answer)); }
    std::size_t pendingAnswers() const { return queue_.size(); }
    void clearAnswers() { queue_.clear(); }
    /// Called for every session without a scripted answer (none: the session waits).
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    /// How long a session waits on the virtual clock before it fails (60 s).
    void setTimeout(Duration d) { timeout_ = d; }
    void setFailureReporter(FailureReporter reporter) { reporter_ = std::move(reporter); }
    const std::vector<ModalRecord>& history() const { return history_; }
    /// The innermost open session, if any.
    ModalSession* current() const { return stack_.empty() ? nullptr : stack_.back(); }

    /// Runs the session: a scripted answer, the handler, or a nested run until it is answered.
    void run(ModalSession& session);
    /// Reports a failure of a session (the reporter, else the default one).
    void reportFailure(const std::string& message) const;

  private:
    void apply(const ModalAnswer& answer, ModalSession& session);

    std::deque<ModalAnswer> queue_;
    Handler handler_;
    FailureReporter reporter_;
    Duration timeout_ = seconds(60);
    std::vector<ModalRecord> history_;
    std::vector<ModalSession*> stack_;
};

}  // namespace tovelin::platform::appkit
