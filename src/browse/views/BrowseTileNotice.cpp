/*
 * Turns a click that reached nothing into a sentence and hangs it on the tile as a popover. `of`
 * first settles whether a move to Visible would help; that one flag then shapes both the wording
 * and the button row, so the two cannot disagree. Attaching reads just the text and the flag from
 * the notice and reports back through the two callbacks. The functions keep no state: the notice
 * goes away when the tile's owner clears it.
 */
#include "browse/views/BrowseTileNotice.h"

#include "uikit/VellButtons.h"

namespace tovelin {

namespace ui = platform::ui;
using Problem = SearchServiceSupport::ActivationProblem;

namespace {

std::string sentence(const RunningApp& app, Problem problem, bool canMove) {
    // An icon without a name is spoken of by its bundle identifier, so the sentence still has a
    // subject.
    const std::string& name = app.name.empty() ? app.bundleId : app.name;
    const std::string move = canMove ? " Move it to Visible to keep it in sight." : "";
    switch (problem) {
        case Problem::ownerNotRunning:
            return name + " is not running, so there is no icon to click.";
        // The housing case has advice even when the icon itself cannot be moved: an icon already
        // listed in Visible gets the hint to move its neighbours to Hidden instead.
        case Problem::underCameraHousing:
            return name +
                   " sits under the camera housing, where the menu bar shows nothing and no "
                   "click reaches it." +
                   (canMove ? move : " Move icons beside it to Hidden to make room.");
        case Problem::coveredByMenus:
            return name +
                   " sits under the menus of the application in front, which stay in the menu "
                   "bar while Tovelin's Dock icon shows." +
                   move;
    }
    // Reached by a problem that has no case above; the switch has no default, so a new enumerator
    // lands here until it gets its own sentence.
    return name + " cannot be clicked.";
}

}  // namespace

BrowseTileNotice BrowseTileNotice::of(const RunningApp& app, BrowseAppZone zone, Problem problem) {
    // All three must hold. A Hidden icon covered by menus gets the offer; the same icon listed in
    // Visible does not, and neither does one whose application has quit.
    const bool canMove = problem != Problem::ownerNotRunning && zone != BrowseAppZone::visible &&
                         !app.isUnmovableSystemItem();
    return {app, app.uniqueId(), sentence(app, problem, canMove), canMove};
}

void attachTileNotice(ui::Node& tile, const BrowseTileNotice& notice, std::function<void()> dismiss,
                      std::function<void()> moveToVisible) {
    // The binding reads true for as long as the tile is rendered with a notice, which is what
    // opens the popover at once. Closing it writes false, and that calls `dismiss`, whose job is
    // to clear the notice behind it.
    const ui::Binding<bool> shown([] { return true; },
                                  [dismiss](bool open) {
                                      if (!open && dismiss)
                                          dismiss();
                                  });
    const bool offersMove = notice.offersMoveToVisible;
    const std::string text = notice.text;
    // Copies are captured because the content may be built after this function has returned and
    // `notice` is gone.
    tile.popover(shown, ui::Edge::top, [=] {
        return ui::VStack(
                   ui::Text(text)
                       .font(ui::Font::system(12))
                       .foreground(ui::Color::primary())
                       .frame(ui::mod::Frame{.width = 230})
                       .testId("browse.tileNotice.text"),
                   ui::HStack(ui::Spacer(),
                              ui::when(offersMove,
                                       [&] {
                                           return ui::Button("Move to Visible", moveToVisible)
                                               .buttonStyle(VellActionButtonStyle(true));
                                       }),
                              ui::Button("OK", dismiss).buttonStyle(VellActionButtonStyle(false)))
                       .spacing(8))
            .alignment(ui::Alignment::leading())
            .spacing(10)
            .padding(12)
            .testId("browse.tileNotice");
    });
    tile.accessibilityValue(text);
}

}  // namespace tovelin
