/*
 * Holds modal sessions and drives each one to an answer. A ModalSession checks a proposed answer
 * against its content and records the outcome only if it fits. ModalAnswers::run takes a scripted
 * answer from the queue, else calls the handler, else waits on the main loop, and finally
 * dismisses what is still open. Answers that do not fit are reported and the session is dismissed,
 * so run does not return with a session left unanswered.
 */
#include "platform/appkit/ApplicationModal.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::appkit {

namespace {

Error sessionError(std::string message) {
    return makeError("ModalSession", 1, std::move(message));
}

// Builds the list for messages: OK and Cancel become "OK", "Cancel". An empty title still adds its
// quotes, so the separator test on the accumulated string holds.
std::string quotedList(const std::vector<std::string>& titles) {
    std::string s;
    for (auto& t : titles)
        s += (s.empty() ? "\"" : ", \"") + t + "\"";
    return s;
}

// Splits a menu path: "File > Open" gives "File" and "Open". A title without the separator comes
// back whole, and an empty one gives a single empty part, so the result is never empty.
std::vector<std::string> splitPath(const std::string& title) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto at = title.find(" > ", start);
        parts.push_back(
            title.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        // Skips the three characters of the separator.
        start = at + 3;
    }
    return parts;
}

}  // namespace

const char* modalKindName(ModalKind kind) {
    switch (kind) {
        case ModalKind::alert:
            return "alert";
        case ModalKind::menu:
            return "menu";
        case ModalKind::openPanel:
            return "open panel";
        case ModalKind::savePanel:
            return "save panel";
    }
    return "modal";
}

ModalSession::ModalSession(ModalKind kind, std::string title, AlertContent content)
    : kind_(kind), title_(std::move(title)), content_(std::move(content)) {}
ModalSession::ModalSession(ModalKind kind, std::string title, MenuContent content)
    : kind_(kind), title_(std::move(title)), content_(std::move(content)) {}
ModalSession::ModalSession(ModalKind kind, std::string title, PanelContent content)
    : kind_(kind), title_(std::move(title)), content_(std::move(content)) {}

// Does not check for an earlier answer; callers do that and fill outcome_ first, so whoever sees
// the session answered finds its outcome complete.
void ModalSession::finish(std::string description) {
    answered_ = true;
    answerDescription_ = std::move(description);
}

Result<void> ModalSession::clickButton(const std::string& title) {
    const AlertContent* a = alert();
    if (!a)
        return fail(sessionError(
            fmt::format("the {} \"{}\" has no buttons", modalKindName(kind_), title_)));
    // With duplicate titles the first button wins. The overload by index does the answered check
    // and the recording.
    for (std::size_t i = 0; i < a->buttons.size(); ++i) {
        if (a->buttons[i] == title)
            return clickButton(i);
    }
    return fail(sessionError(fmt::format("no button \"{}\" in the alert \"{}\" (buttons: {})",
                                         title, title_, quotedList(a->buttons))));
}

Result<void> ModalSession::clickButton(std::size_t index) {
    const AlertContent* a = alert();
    if (answered_)
        return fail(sessionError("the " + std::string(modalKindName(kind_)) + " \"" + title_ +
                                 "\" was already answered"));
    if (!a || index >= a->buttons.size()) {
        return fail(sessionError(
            fmt::format("no button {} in the {} \"{}\"", index, modalKindName(kind_), title_)));
    }
    outcome_.button = index;
    finish("button \"" + a->buttons[index] + "\"");
    return {};
}

// Leaves the session open: the text is stored in the alert's content, and a button click is still
// needed to end it.
Result<void> ModalSession::typeText(const std::string& text) {
    auto* a = std::get_if<AlertContent>(&content_);
    if (!a || !a->hasTextField) {
        return fail(sessionError(
            fmt::format("the {} \"{}\" has no text field", modalKindName(kind_), title_)));
    }
    a->textFieldValue = text;
    return {};
}

Result<void> ModalSession::chooseItem(const std::string& title) {
    const MenuContent* m = menu();
    if (!m)
        return fail(
            sessionError(fmt::format("the {} \"{}\" has no items", modalKindName(kind_), title_)));
    if (answered_)
        return fail(sessionError("the menu \"" + title_ + "\" was already answered"));
    // Points at the entries of the current depth and moves into a submenu for each part of the
    // path.
    const std::vector<MenuEntry>* level = &m->items;
    std::vector<std::size_t> path;
    for (const std::string& part : splitPath(title)) {
        std::vector<std::string> titles;
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < level->size(); ++i) {
            const MenuEntry& e = (*level)[i];
            // Separators cannot be chosen but still count in the index: with New, a separator and
            // Open, choosing Open records 2.
            if (e.separator)
                continue;
            titles.push_back(e.title);
            // The first of several equal titles is kept. The loop runs on regardless, because the
            // error message lists the whole level.
            if (e.title == part && !found)
                found = i;
        }
        if (!found) {
            return fail(sessionError(fmt::format("no item \"{}\" in the menu \"{}\" (items: {})",
                                                 part, title_, quotedList(titles))));
        }
        const MenuEntry& e = (*level)[*found];
        // Checked at each depth, so a disabled parent also blocks the items below it.
        if (!e.enabled) {
            return fail(sessionError(
                fmt::format("the item \"{}\" of the menu \"{}\" is disabled", part, title_)));
        }
        path.push_back(*found);
        level = &e.submenu;
    }
    // The path must end on an item without a submenu. Until this test has passed outcome_ is
    // untouched, so a failed choice can be followed by another.
    if (!level->empty()) {
        return fail(sessionError(
            fmt::format("the item \"{}\" of the menu \"{}\" opens a submenu", title, title_)));
    }
    outcome_.itemPath = path;
    finish("item \"" + title + "\"");
    return {};
}

Result<void> ModalSession::choose(std::vector<std::string> paths) {
    const PanelContent* p = panel();
    if (!p)
        return fail(sessionError(
            fmt::format("the {} \"{}\" chooses no files", modalKindName(kind_), title_)));
    if (answered_)
        return fail(sessionError("the panel \"" + title_ + "\" was already answered"));
    if (paths.empty())
        return fail(sessionError("no file chosen for the panel \"" + title_ + "\""));
    // A save panel takes one path whatever its content allows; two paths fail with "takes one
    // file; 2 were chosen".
    bool several = kind_ == ModalKind::openPanel && p->allowsMultipleSelection;
    if (paths.size() > 1 && !several) {
        return fail(sessionError(fmt::format("the {} \"{}\" takes one file; {} were chosen",
                                             modalKindName(kind_), title_, paths.size())));
    }
    // Built before the paths are moved away.
    std::string description = "chose " + quotedList(paths);
    outcome_.paths = std::move(paths);
    finish(std::move(description));
    return {};
}

// Has no effect on an answered session, so callers may use it as a fallback. An alert resolves to
// its Cancel button, or to its sole button if there is just one. Menus, panels and other alerts
// are marked cancelled.
void ModalSession::dismiss() {
    if (answered_)
        return;
    if (const AlertContent* a = alert()) {
        for (std::size_t i = 0; i < a->buttons.size(); ++i) {
            if (a->buttons[i] == "Cancel") {
                outcome_.button = i;
                finish("dismissed (button \"Cancel\")");
                return;
            }
        }
        if (a->buttons.size() == 1) {
            outcome_.button = 0;
            finish("dismissed (button \"" + a->buttons[0] + "\")");
            return;
        }
    }
    outcome_.cancelled = true;
    finish("dismissed");
}

ModalAnswer ModalAnswer::button(std::string title, std::optional<std::string> text) {
    ModalAnswer a;
    a.kind = Kind::button;
    a.title = std::move(title);
    a.text = std::move(text);
    return a;
}
ModalAnswer ModalAnswer::item(std::string title) {
    ModalAnswer a;
    a.kind = Kind::item;
    a.title = std::move(title);
    return a;
}
ModalAnswer ModalAnswer::choose(std::vector<std::string> paths) {
    ModalAnswer a;
    a.kind = Kind::choose;
    a.paths = std::move(paths);
    return a;
}
ModalAnswer ModalAnswer::dismiss() {
    return ModalAnswer{};
}
// Callable only on a temporary, as in ModalAnswer::button("OK").forModal("Quit?"). The title is
// compared in ModalAnswers::apply.
ModalAnswer ModalAnswer::forModal(std::string title) && {
    expectedTitle = std::move(title);
    return std::move(*this);
}

void ModalAnswers::reportFailure(const std::string& message) const {
    // An installed reporter replaces both the message and the abort, so the caller carries on and
    // dismisses the session. It is copied first so that it may be replaced while it runs.
    if (reporter_) {
        auto reporter = reporter_;
        reporter(message);
        return;
    }
    std::fprintf(stderr, "modal session failure: %s\n", message.c_str());
    MainLoop* loop = MainLoop::current();
    // On the virtual clock this is a test that forgot to answer: stop it loudly.
    if (loop && loop->isVirtual())
        std::abort();
}

void ModalAnswers::apply(const ModalAnswer& answer, ModalSession& session) {
    // The answer has already left the queue, so a mismatch uses it up and the next session meets
    // the one after it.
    if (answer.expectedTitle && *answer.expectedTitle != session.title()) {
        reportFailure(fmt::format("the scripted answer for \"{}\" met the {} \"{}\"",
                                  *answer.expectedTitle, modalKindName(session.kind()),
                                  session.title()));
        session.dismiss();
        return;
    }
    Result<void> r;
    switch (answer.kind) {
        case ModalAnswer::Kind::button:
            // Text goes in first because the click ends the session. If the alert has no text
            // field, the click is not attempted.
            if (answer.text)
                r = session.typeText(*answer.text);
            if (r)
                r = session.clickButton(answer.title);
            break;
        case ModalAnswer::Kind::item:
            r = session.chooseItem(answer.title);
            break;
        case ModalAnswer::Kind::choose:
            r = session.choose(answer.paths);
            break;
        case ModalAnswer::Kind::dismiss:
            session.dismiss();
            break;
    }
    if (!r) {
        reportFailure(r.error().message);
        session.dismiss();
    }
}

void ModalAnswers::run(ModalSession& session) {
    history_.push_back({session.kind(), session.title(), false, {}});
    // An index and not a reference: a nested session appends to history_ while this one waits,
    // which can move the entries.
    std::size_t record = history_.size() - 1;
    // Only a pointer is kept, so the caller's session must outlive the run. Nested runs finish
    // first, which makes the last entry ours again at the pop.
    stack_.push_back(&session);
    if (!queue_.empty()) {
        // Taken off the queue before it is applied, so a session opened meanwhile gets the next
        // answer.
        ModalAnswer answer = std::move(queue_.front());
        queue_.pop_front();
        apply(answer, session);
    } else if (handler_) {
        auto handler = handler_;
        handler(session);
    }
    MainLoop* loop = MainLoop::current();
    bool timedOut = false;
    if (!session.isAnswered() && loop) {
        // A program told to stop does not wait for the person first: the session is dismissed.
        auto answered = [&session, loop] { return session.isAnswered() || loop->isQuitting(); };
        if (loop->isVirtual()) {
            if (!loop->runUntil(answered, timeout_)) {
                timedOut = true;
                reportFailure(fmt::format("unanswered {} \"{}\" after {:g} s",
                                          modalKindName(session.kind()), session.title(),
                                          timeout_.count()));
                session.dismiss();
            }
        } else {
            // On the real clock there is no timeout: the wait is repeated in one-hour slices until
            // an answer or a quit.
            while (!loop->runUntil(answered, seconds(3600))) {
            }
        }
    }
    // Reached unanswered when there is no loop or the loop is quitting.
    if (!session.isAnswered())
        session.dismiss();
    stack_.pop_back();
    // Only a timeout counts as unanswered in the history; a dismissal at quit is recorded as
    // answered.
    history_[record].answered = !timedOut;
    history_[record].answer = session.answerDescription();
}

}  // namespace tovelin::platform::appkit
