/*
 * Builds three views shown when content is empty, loading or failed. The empty and error views
 * share their helpers: centredInAll() fills the offered space and centres a stack, whose optional
 * button comes from prominentButton(). The loading view instead layers a card over a dimmed
 * backdrop.
 */
#include "uikit/VellStates.h"

#include <limits>

#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"

namespace tovelin {

using namespace platform::ui;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

Node centredInAll(Node content) {
    return std::move(content).frame(
        mod::Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::center()});
}

Node bodyText(const std::string& text) {
    return Text(text)
        .font(Font::system(14, Font::Weight::medium))
        .foreground(Color::white())
        .multilineTextAlignment(TextAlignment::center);
}

// A button needs both a title and a callable action; with either missing the result is Empty(), so
// no button without an effect is shown.
Node prominentButton(const std::optional<std::string>& title, const std::function<void()>& action) {
    if (!title || !action)
        return Empty();
    return Button(*title, action).buttonStyle(VellActionButtonStyle(/*prominent=*/true));
}

}  // namespace

Node VellEmptyState::body(Scope&) const {
    return centredInAll(
        VStack(Symbol(icon).font(Font::system(48)).foreground(VellTypography::primaryOnDark()),
               VStack(Text(title).font(Font::headline()).foreground(Color::white()),
                      bodyText(description))
                   .spacing(4)
                   .alignment(Alignment::center()),
               prominentButton(actionTitle, action))
            .spacing(16)
            .alignment(Alignment::center()));
}

Node LoadingOverlay::body(Scope&) const {
    Node card = VStack(ProgressView().scaleEffect(1.2, 1.2), message ? bodyText(*message) : Empty())
                    .spacing(12)
                    .alignment(Alignment::center())
                    .padding(24)
                    .background(Paint::material("ultraThin"))
                    .clipShape(Shape::roundedRectangle(12, true));
    // Only the dimming layer ignores the safe area; the card is listed second and so is drawn on
    // top of it.
    return ZStack(Fill(Color::black().opacity(0.3)).ignoresSafeArea(Edges::all), std::move(card));
}

Node VellErrorState::body(Scope&) const {
    return centredInAll(
        VStack(Symbol("xmark.circle.fill").font(Font::system(48)).foreground(Color::red()),
               bodyText(message), prominentButton(retryTitle, retry))
            .spacing(16)
            .alignment(Alignment::center()));
}

}  // namespace tovelin
