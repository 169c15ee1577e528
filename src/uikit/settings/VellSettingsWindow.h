#pragma once
// The AppKit side of settings-style windows: the window class (`VellSettingsWindow`, which routes
// Command-V to the responder chain's paste), the content-size limits and how every opener applies
// them (`VellSettingsWindowDefaults`), the two ways the settings shell sizes itself (embedded in a
// window sized by its opener, or standalone with a configurator that sets up its own window), and
// the grip that resizes a window from its bottom-right corner.
//
// Every opener follows one order: wrap the root view in a hosting controller and clear its sizing
// options; for a new window create it with a 720 × 600 content rectangle, set the controller,
// title and appearance, `apply(window, true)` and centre it; for an existing one replace the
// controller only when another root is wanted and `apply(window, false)`; then make it key and
// order it front. Main thread.
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/appkit/Window.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

namespace ui = platform::ui;
namespace appkit = platform::appkit;
using platform::Point;
using platform::Rect;
using platform::Size;

enum class VellSettingsWindowSizingBehavior { standalone, embedded };

struct VellSettingsWindowDefaults {
    static constexpr Size minimumContentSize{640, 400};
    static constexpr Size maximumContentSize{960, 760};
    static constexpr Size defaultContentSize{720, 600};

    /// The hosted view's size never drives the window's minimum, maximum or preferred size.
    static void clearHostingSizingOptions(ui::HostingController& controller);
    /// The same for a window's content view controller, when it has sizing options.
    static void clearContentSizingOptions(appkit::Window& window);
    /// The limits, cleared sizing options, and either the default size (`resetSize`) or the
    /// current size brought within the limits when it is more than half a point outside them.
    static void apply(appkit::Window& window, bool resetSize);
};

/// The window class of the settings window: it can always become key and main, and Command-V
/// (with or without Shift, by key code or by the key's character) pastes through the responder
/// chain before the window's own key handling.
class VellSettingsWindow : public appkit::Window {
  public:
    using appkit::Window::Window;
    static std::shared_ptr<VellSettingsWindow> make(Rect contentRect, std::uint64_t styleMask,
                                                    appkit::BackingStore backing,
                                                    bool defer = false);

    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return true; }
    bool keyDown(const appkit::Event& event) override;
    /// The key-equivalent pass: true when it pasted; otherwise nothing here handles it.
    bool performKeyEquivalent(const appkit::Event& event);

    /// Whether a key event is the paste key: exactly Command among Command, Option and Control,
    /// and key code 9 or the character "v" without modifiers.
    static bool isPasteKey(const appkit::Event& event);

  private:
    bool routePaste(const appkit::Event& event);
};

/// The shell's frame for its sizing behaviour: embedded fills any size from the top-leading
/// corner; standalone keeps within 640…960 × 400…760, ideally 720 × 600, centred.
ui::Node vellSettingsWindowSizing(ui::Node content, VellSettingsWindowSizingBehavior sizing);

/// An invisible view that configures the window it is in on every update: full-size content, a
/// hidden and transparent title bar, movable by its background, the compact toolbar, the content
/// limits; and, once per window for the life of the view, the ideal content size 0.05 s later.
struct VellSettingsWindowConfigurator {
    Size minContentSize = VellSettingsWindowDefaults::minimumContentSize;
    Size idealContentSize = VellSettingsWindowDefaults::defaultContentSize;
    ui::Node body(ui::Scope&) const;
};

/// The grip's behaviour on a window: the drag keeps the window's top-left corner and lets the
/// bottom-right one follow the pointer, never below the frame of the minimum content size.
class VellSettingsResizeGripView {
  public:
    static constexpr const char* accessibilityRole = "handle";
    static constexpr const char* accessibilityLabel = "Resize Settings window";
    static constexpr bool isFlipped = false;

    explicit VellSettingsResizeGripView(std::weak_ptr<appkit::Window> window = {});
    void setWindow(std::weak_ptr<appkit::Window> window) { window_ = std::move(window); }
    void setBounds(Rect bounds) { bounds_ = bounds; }

    /// The pointer position in screen coordinates (bottom-left origin).
    void mouseDown(Point screenLocation);
    void mouseDragged(Point screenLocation);

    /// The three diagonal strokes in the view's own coordinates (y up).
    std::vector<std::pair<Point, Point>> strokes() const;
    /// The cursor of the whole bounds: the corner resize cursor from macOS 15, else the arrow.
    const char* cursorName() const;
    bool needsDisplay = false;

    const std::optional<Rect>& initialFrame() const { return initialFrame_; }
    const std::optional<Point>& initialMouseLocation() const { return initialMouseLocation_; }

  private:
    std::weak_ptr<appkit::Window> window_;
    Rect bounds_;
    std::optional<Rect> initialFrame_;
    std::optional<Point> initialMouseLocation_;
};

/// The grip as a view: three white strokes at 0.36, 1.2 pt wide, with round caps, exposed as a
/// handle labelled "Resize Settings window".
struct VellSettingsResizeGrip {
    ui::Node body(ui::Scope&) const;
};

}  // namespace tovelin
