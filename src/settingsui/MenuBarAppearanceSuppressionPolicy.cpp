/*
 * Decides whether something else occupies the menu bar, so that the overlay should give way, and
 * for which reason. Cheap checks on the front application come first; then each window description
 * is reduced once to a few plain facts, and the geometric tests run over that list. System space
 * control outranks a full-screen content window, which for any one window is tested before a thin
 * strip at the top. No result means that no reason was found. A separate accessibility query tells
 * whether a given process has a full-screen window.
 */
#include "settingsui/MenuBarAppearanceSuppressionPolicy.h"

#include <cmath>

#include "platform/ax/Attributes.h"
#include "platform/ax/Element.h"
#include "platform/system/WindowList.h"

namespace tovelin {

namespace {

using platform::PropertyList;
using platform::Rect;
namespace Key = platform::system::WindowKey;

// Inclusive: an edge up to 8 units away from the screen's edge still counts as touching it.
constexpr double kEdgeTolerance = 8;
// On a screen 1440 wide, a window must cover at least 1396.8 of the width to count as spanning it.
constexpr double kMinimumSpanShare = 0.97;
constexpr std::string_view kDockBundle = "com.apple.dock";
constexpr std::string_view kDockOwnerName = "Dock";
constexpr std::string_view kAppleBundlePrefix = "com.apple.";

// Takes a null pointer so that the result of a lookup can be passed straight in; a missing key and
// a value of another type both give none.
std::optional<double> number(const PropertyList* value) {
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->numberValue();
}

/// What the tests read of one window description.
struct WindowFacts {
    std::optional<double> owner;  // absent: the window matches no test
    std::optional<std::string> ownerName;
    std::optional<Rect> rect;  // standardized
    double height = 0;         // H, as read
    bool shown = true;
    double alpha = 1;
    std::optional<double> layer;

    static WindowFacts read(const PropertyList& window) {
        WindowFacts f;
        f.owner = number(window.find(Key::ownerPID));
        if (const auto* name = window.find(Key::ownerName))
            f.ownerName = name->asString();
        if (const auto* bounds = window.find(Key::bounds)) {
            auto x = number(bounds->find("X")), y = number(bounds->find("Y"));
            auto w = number(bounds->find("Width")), h = number(bounds->find("Height"));
            // All four numbers are needed, or the window stays unreadable and matches no test.
            // Standardizing turns negative sizes positive, but the height is kept as read: -24
            // gives a rectangle 24 high and still fails the strip height ranges.
            if (x && y && w && h) {
                f.rect = Rect{*x, *y, *w, *h}.standardized();
                f.height = *h;
            }
        }
        // A missing or non-boolean flag leaves the window counted as shown, just as a missing
        // alpha below counts as opaque.
        if (const auto* onScreen = window.find(Key::isOnscreen)) {
            if (auto flag = onScreen->asBool())
                f.shown = *flag;
        }
        f.alpha = number(window.find(Key::alpha)).value_or(1);
        f.layer = number(window.find(Key::layer));
        return f;
    }

    // The tests call this before dereferencing the rectangle.
    bool readable() const { return owner && rect; }
    bool ownedBy(int pid) const { return owner && *owner == static_cast<double>(pid); }
};

// Holds a reference to the inputs, so it must not outlive them. The tests dereference the front
// process and front bundle unchecked; suppressionReason makes sure both are present first.
struct Decision {
    const MenuBarAppearanceSuppressionPolicy::Inputs& in;
    Rect screen;
    double minimumSpan;
    std::vector<WindowFacts> windows;

    // A window entirely off this screen yields an empty rectangle, which then fails the minimum
    // width tests without a special case.
    Rect common(const Rect& r) const { return r.intersection(screen).value_or(Rect{0, 0, 0, 0}); }
    bool nearLeftEdge(const Rect& r) const {
        return std::abs(r.minX() - screen.minX()) <= kEdgeTolerance;
    }
    bool nearTopCorner(const Rect& r) const {
        return nearLeftEdge(r) && std::abs(r.minY() - screen.minY()) <= kEdgeTolerance;
    }

    // Looks for an invisible strip of the front process: alpha at most 0.01, 40 to 120 high, in
    // the top left corner and spanning the screen. Here a missing layer rules the window out,
    // whereas the content window tests let it pass.
    bool isTopHostStrip(const WindowFacts& w) const {
        if (!w.readable() || !w.ownedBy(*in.frontProcess))
            return false;
        if (!w.layer || *w.layer <= 0 || !w.shown || w.alpha > 0.01)
            return false;
        if (!nearTopCorner(*w.rect) || w.height < 40 || w.height > 120)
            return false;
        return common(*w.rect).width() >= minimumSpan;
    }

    // Matches a large visible Dock window, recognized either by the Dock being in front or by the
    // owner's name. On a 1440 by 900 screen it must cover at least 1396.8 by 540.
    bool isSpaceControl(const WindowFacts& w) const {
        if (!w.readable())
            return false;
        bool dockInFront = in.frontBundle == kDockBundle && w.ownedBy(*in.frontProcess);
        if (!dockInFront && w.ownerName != kDockOwnerName)
            return false;
        if (!w.shown || w.alpha <= 0)
            return false;
        // Layers from 20 up are refused only while the Dock is not the front application; a window
        // without a layer passes.
        if (w.layer && !dockInFront && *w.layer >= 20)
            return false;
        if (!nearTopCorner(*w.rect))
            return false;
        Rect i = common(*w.rect);
        return i.width() >= minimumSpan && i.height() >= 0.6 * screen.height();
    }

    // Tells whether the front process also shows an ordinary window beside the strip. The
    // candidate is recognized by its frame, so any window with an identical frame is skipped too.
    // On a 1440 by 900 screen the window must show at least 360 by 80, and either start 20 below
    // the top or be at least 450 high.
    bool isContentWindowBelow(const WindowFacts& w, const Rect& candidate) const {
        if (!w.readable() || !w.ownedBy(*in.frontProcess) || *w.rect == candidate)
            return false;
        if (!w.shown || w.alpha <= 0 || (w.layer && *w.layer != 0))
            return false;
        Rect i = common(*w.rect);
        if (i.width() < 0.25 * screen.width() || i.height() < 80)
            return false;
        return w.rect->minY() >= screen.minY() + 20 || w.rect->height() >= 0.5 * screen.height();
    }

    // The invisible strip is searched for in a full pass of its own, because it may come later in
    // the list than the content window that depends on it. Space control likewise gets a complete
    // pass before any other reason can be returned.
    std::optional<OverlaySuppressionReason> decide() const {
        bool topHostStrip = false;
        for (const auto& w : windows)
            topHostStrip = topHostStrip || isTopHostStrip(w);
        for (const auto& w : windows) {
            if (isSpaceControl(w))
                return OverlaySuppressionReason::systemSpaceControl;
        }
        const bool appleFront = in.frontBundle->starts_with(kAppleBundlePrefix);
        for (const auto& w : windows) {
            if (!w.readable() || !w.ownedBy(*in.frontProcess) || !w.shown || w.alpha <= 0)
                continue;
            if ((w.layer && *w.layer != 0) || !nearLeftEdge(*w.rect))
                continue;
            const Rect& r = *w.rect;
            const Rect i = common(r);
            const double dy = std::abs(r.minY() - screen.minY());
            // On a screen 900 high, a window at the top needs 810 visible. One pushed below the
            // strip needs 855: starting at 40 and reaching the bottom it shows 860 and matches,
            // while starting at 48 it shows 852 and does not.
            if (!in.frontNotRegular) {
                if (dy <= kEdgeTolerance && i.width() >= minimumSpan &&
                    i.height() >= 0.9 * screen.height())
                    return OverlaySuppressionReason::fullscreenContentWindow;
                // A content window pushed down below an invisible strip of its own that stands
                // where the menu bar is.
                if (topHostStrip && r.minY() > screen.minY() + kEdgeTolerance &&
                    r.minY() <= screen.minY() + 48 && i.width() >= minimumSpan &&
                    i.height() >= 0.95 * screen.height())
                    return OverlaySuppressionReason::fullscreenContentWindow;
            }
            // Applications whose bundle starts with the Apple prefix are exempt from the thin
            // strip test, but not from the full-screen tests above. Front applications that are
            // not regular still reach this point.
            if (appleFront || dy > kEdgeTolerance)
                continue;
            if (w.height >= 20 && w.height <= 26 && i.width() >= minimumSpan) {
                bool contentBelow = false;
                for (const auto& other : windows)
                    contentBelow = contentBelow || isContentWindowBelow(other, r);
                // A strip with a content window beside it is no reason to hide the overlay; the
                // loop goes on to the next window.
                if (!contentBelow)
                    return OverlaySuppressionReason::thinTopHost;
            }
        }
        return std::nullopt;
    }
};

}  // namespace

std::optional<OverlaySuppressionReason> MenuBarAppearanceSuppressionPolicy::suppressionReason(
    const Inputs& in) {
    if (!in.frontProcess || !in.frontBundle || *in.frontProcess == in.ownProcess)
        return std::nullopt;
    // Settles the matter without any geometry, so it must stand before the next check, which gives
    // up when the screen or the window list is missing.
    if (in.frontFullScreen && !in.frontNotRegular)
        return OverlaySuppressionReason::fullscreenContentWindow;
    if (!in.screen || in.windows.empty())
        return std::nullopt;
    Rect screen = in.screen->standardized();
    Decision d{in, screen, kMinimumSpanShare * screen.width(), {}};
    d.windows.reserve(in.windows.size());
    // Facts are read once up front because decide goes through the list several times, and once
    // more for each thin strip.
    for (const auto& w : in.windows)
        d.windows.push_back(WindowFacts::read(w));
    return d.decide();
}

// Asks about whichever process is passed in. False covers both the absence of a full-screen window
// and a window list that could not be read.
bool MenuBarAppearanceSuppressionPolicy::frontmostApplicationHasFullScreenWindow(int pid) {
    namespace ax = platform::ax;
    auto app = ax::Element::application(pid);
    auto windows = app.copyAttributeValue(ax::attribute::windows);
    if (!windows)
        return false;
    const auto* list = windows->asArray();
    if (!list)
        return false;
    for (const auto& value : *list) {
        auto window = value.asElement();
        if (!window)
            continue;
        // A window that does not answer is skipped, so it cannot hide a full-screen window later
        // in the list.
        auto fullScreen = window->copyAttributeValue(ax::attribute::fullScreen);
        if (!fullScreen)
            continue;
        if (fullScreen->asBool() == true)
            return true;
    }
    return false;
}

}  // namespace tovelin
