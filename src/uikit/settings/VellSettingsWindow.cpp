/*
 * Keeps settings windows within their size limits, routes paste, and resizes windows by dragging a
 * corner. The configurator's body has no window at hand, so it posts a main-loop task that
 * searches the application's windows for the view's token and passes the match to `configure`.
 * That runs again on later updates, with a per-window entry in the shared coordinator limiting the
 * delayed resize to one. The grip keeps its own state: `mouseDown` records the starting frame and
 * pointer, and `mouseDragged` does nothing until both exist.
 */
#include "uikit/settings/VellSettingsWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/appkit/Application.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Inspector.h"

namespace tovelin {

using namespace platform::ui;
using appkit::ModifierFlags;

// MARK: - Defaults

void VellSettingsWindowDefaults::clearHostingSizingOptions(HostingController& controller) {
    controller.setSizingOptions(0);
}

void VellSettingsWindowDefaults::clearContentSizingOptions(appkit::Window& window) {
    // Our hosting controllers are the only content controllers with sizing options.
    if (auto* hosting = dynamic_cast<HostingController*>(window.contentViewController().get()))
        hosting->setSizingOptions(0);
}

// Limits and cleared sizing options come first, so both branches set a size on a window that
// already has its final constraints. With `resetSize` the current size is not read at all.
void VellSettingsWindowDefaults::apply(appkit::Window& window, bool resetSize) {
    window.setContentMinSize(minimumContentSize);
    window.setContentMaxSize(maximumContentSize);
    clearContentSizingOptions(window);
    if (resetSize) {
        window.setContentSize(defaultContentSize);
        return;
    }
    Size current = window.contentLayoutRect().size;
    Size clamped{std::clamp(current.width, minimumContentSize.width, maximumContentSize.width),
                 std::clamp(current.height, minimumContentSize.height, maximumContentSize.height)};
    // The half-point tolerance ignores rounding differences. A 1000 × 600 content area clamps to
    // 960 × 600, differs by 40 and is resized, while a width of 960.4 differs by only 0.4 and
    // stays.
    if (std::abs(clamped.width - current.width) > 0.5 ||
        std::abs(clamped.height - current.height) > 0.5)
        window.setContentSize(clamped);
}

// MARK: - Window class

std::shared_ptr<VellSettingsWindow> VellSettingsWindow::make(Rect contentRect,
                                                             std::uint64_t styleMask,
                                                             appkit::BackingStore backing,
                                                             bool defer) {
    return std::make_shared<VellSettingsWindow>(contentRect, styleMask, backing, defer);
}

bool VellSettingsWindow::isPasteKey(const appkit::Event& event) {
    // Masking drops Shift and Caps Lock before the comparison, so Command-Shift-V still matches,
    // while Command-Option-V leaves two bits set and fails.
    auto flags = event.modifierFlags &
                 (ModifierFlags::command | ModifierFlags::option | ModifierFlags::control);
    if (flags != ModifierFlags::command)
        return false;
    // The key code matches the physical key even when the active layout gives it another
    // character. The character test below covers layouts that place "v" on a different key.
    if (event.keyCode == appkit::keycode::v)
        return true;
    std::string characters = event.charactersIgnoringModifiers;
    // Shift can still yield an uppercase "V" here, hence the lowercasing. Taking `unsigned char`
    // matters because `std::tolower` is undefined for negative values other than EOF.
    std::transform(characters.begin(), characters.end(), characters.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return characters == "v";
}

// Offers the paste to this window first and to the application only if the window declines, so one
// key press pastes at most once. False means either another key or no taker; `keyDown` then falls
// back to the base class.
bool VellSettingsWindow::routePaste(const appkit::Event& event) {
    if (!isPasteKey(event))
        return false;
    if (tryToPerform("paste:"))
        return true;
    return appkit::Application::shared()->sendAction("paste:");
}

bool VellSettingsWindow::keyDown(const appkit::Event& event) {
    if (routePaste(event))
        return true;
    return appkit::Window::keyDown(event);
}

bool VellSettingsWindow::performKeyEquivalent(const appkit::Event& event) {
    return routePaste(event);
}

// MARK: - Sizing

Node vellSettingsWindowSizing(Node content, VellSettingsWindowSizingBehavior sizing) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (sizing == VellSettingsWindowSizingBehavior::embedded) {
        return std::move(content).frame(mod::Frame{
            .maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading()});
    }
    // These numbers repeat the limits and default size in `VellSettingsWindowDefaults`; change
    // both together, or the view and its window will disagree about the allowed range.
    return std::move(content).frame(mod::Frame{.minWidth = 640,
                                               .idealWidth = 720,
                                               .maxWidth = 960,
                                               .minHeight = 400,
                                               .idealHeight = 600,
                                               .maxHeight = 760,
                                               .alignment = Alignment::center()});
}

namespace {

// How often each window was resized to the ideal size; lives as long as the configurator's view.
struct ConfiguratorCoordinator {
    // A window without an entry reads as 0. `configure` stores 1 when it schedules the resize, so
    // the count serves as a "done" flag.
    std::map<appkit::WindowNumber, int> resizeAttemptsByWindow;
};

// Returns null while no window contains the token, for example before the view is attached. The
// caller then skips this pass, and a later update searches again.
std::shared_ptr<appkit::Window> windowShowing(const std::string& token) {
    for (auto& window : appkit::Application::shared()->windows()) {
        if (auto inspector = inspect(*window); inspector && inspector->exists(by::id(token)))
            return window;
    }
    return nullptr;
}

void configure(appkit::Window& window, ConfiguratorCoordinator& coordinator, Size minContentSize,
               Size idealContentSize) {
    auto number = window.windowNumber();
    int& attempts = coordinator.resizeAttemptsByWindow[number];
    bool first = attempts == 0;
    // `configure` runs repeatedly, so the style mask is written only when the bit is missing; the
    // OR keeps the window's other style bits.
    if ((window.styleMask() & appkit::WindowStyle::fullSizeContentView) == 0)
        window.setStyleMask(window.styleMask() | appkit::WindowStyle::fullSizeContentView);
    window.setTitleVisibility(appkit::TitleVisibility::hidden);
    window.setTitlebarAppearsTransparent(true);
    window.setMovableByWindowBackground(true);
    window.setToolbarStyle(appkit::ToolbarStyle::unifiedCompact);
    window.setContentMinSize(minContentSize);
    window.setContentMaxSize(VellSettingsWindowDefaults::maximumContentSize);
    VellSettingsWindowDefaults::clearContentSizingOptions(window);
    // Later passes refresh the appearance and limits above but leave the size alone, so a size the
    // user chose survives view updates.
    if (!first)
        return;
    // Marked before the delay starts, so another update within those 0.05 s does not schedule a
    // second resize. The weak pointer lets the window go away in the meantime, in which case the
    // task does nothing.
    attempts = 1;
    std::weak_ptr<appkit::Window> weak = window.weak_from_this();
    platform::mainLoop().postAfter(platform::seconds(0.05), [weak, idealContentSize] {
        if (auto w = weak.lock())
            w->setContentSize(idealContentSize);
    });
}

}  // namespace

Node VellSettingsWindowConfigurator::body(Scope& s) const {
    // The view finds its window by a token of its own among the application's windows.
    auto token = s.stateWith<std::string>(
        "token", [] { return "vell.windowConfigurator." + platform::Uuid::random().uuidString(); });
    // The coordinator lives as long as the view's identity.
    auto coordinator = s.stateWith<std::shared_ptr<ConfiguratorCoordinator>>(
        "coordinator", [] { return std::make_shared<ConfiguratorCoordinator>(); });
    // The task may run after this view is gone, so it holds copies of the token and sizes and only
    // a weak reference to the coordinator. An expired coordinator cancels the configuration.
    std::weak_ptr<ConfiguratorCoordinator> live = *coordinator;
    std::string id = *token;
    Size minimum = minContentSize, ideal = idealContentSize;
    platform::mainLoop().post([id, live, minimum, ideal] {
        auto c = live.lock();
        if (!c)
            return;
        if (auto window = windowShowing(id))
            configure(*window, *c, minimum, ideal);
    });
    // The view takes no space, yet its test id must stay: it is what `windowShowing` looks for.
    return Empty().frame(0, 0).testId(id).accessibilityHidden(true);
}

// MARK: - Grip

VellSettingsResizeGripView::VellSettingsResizeGripView(std::weak_ptr<appkit::Window> window)
    : window_(std::move(window)) {}

void VellSettingsResizeGripView::mouseDown(Point screenLocation) {
    auto window = window_.lock();
    if (!window)
        return;
    initialFrame_ = window->frame();
    initialMouseLocation_ = screenLocation;
}

void VellSettingsResizeGripView::mouseDragged(Point screenLocation) {
    auto window = window_.lock();
    if (!window || !initialFrame_ || !initialMouseLocation_)
        return;
    // `setFrame` takes the outer frame, so the minimum content size is converted to a frame size
    // before it is compared.
    Size minimum = window
                       ->frameRectForContentRect(
                           {0, 0, window->contentMinSize().width, window->contentMinSize().height})
                       .size;
    // Measured from the start of the drag rather than from the previous event, so rounding does
    // not add up, and a pointer returning from beyond the minimum meets the corner again.
    double width = std::max(
        initialFrame_->size.width + (screenLocation.x - initialMouseLocation_->x), minimum.width);
    // Screen y grows upwards, so dragging down must add height: moving from y 500 to 460 turns a
    // height of 600 into 640.
    double height = std::max(
        initialFrame_->size.height - (screenLocation.y - initialMouseLocation_->y), minimum.height);
    // The origin is the bottom edge, so it has to move to hold the top still. A frame at y 100
    // with height 600 has its top at 700; at height 640 the origin becomes 60.
    window->setFrame({initialFrame_->origin.x, initialFrame_->maxY() - height, width, height},
                     true);
}

std::vector<std::pair<Point, Point>> VellSettingsResizeGripView::strokes() const {
    std::vector<std::pair<Point, Point>> lines;
    // Each stroke runs `d - 4` points both across and up, which makes them parallel at 45 degrees.
    // In bounds 20 wide from the origin, 5 gives (15, 4) to (16, 5) and 13 gives (7, 4) to (16,
    // 13).
    for (double d : {5.0, 9.0, 13.0}) {
        lines.push_back(
            {{bounds_.maxX() - d, bounds_.minY() + 4}, {bounds_.maxX() - 4, bounds_.minY() + d}});
    }
    return lines;
}

const char* VellSettingsResizeGripView::cursorName() const {
    return platform::ProcessContext::current()->operatingSystemVersion.majorVersion >= 15
               ? "frameResize.bottomRight.all"
               : "arrow";
}

Node VellSettingsResizeGrip::body(Scope&) const {
    return ShapeView(Shape::custom("resizeGrip"))
        .stroke(Color::white().opacity(0.36), 1.2)
        .attribute("lineCap", std::string("round"))
        .accessibilityTrait("handle")
        .accessibilityLabel(VellSettingsResizeGripView::accessibilityLabel);
}

}  // namespace tovelin
