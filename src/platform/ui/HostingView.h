#pragma once
// The bridge between the view layer and windows: a hosting view is a window's content view that
// shows a root view through a Host (its fitting size is the root's ideal size, its frame size is
// what the root is offered, the window's appearance sets the colour scheme, a root `dismiss`
// closes the window, keys nothing handles go to the main menu). A hosting controller wraps one as
// a window's content view controller, with sizing options that are recorded for the callers that
// clear them. The content counts as on screen while the window is visible (timelines advance
// only then); events reach it through the window (Window::sendEvent).
//
//     auto controller = std::make_shared<ui::HostingController>(ui::view(WelcomeView{done}));
//     window->setContentViewController(controller);
//     ui::Inspector ui = ui::inspect(*window).value();
//
// Main thread.
#include <memory>
#include <optional>

#include "platform/appkit/Window.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"

namespace tovelin::platform::ui {

class HostingView : public appkit::ContentView {
  public:
    explicit HostingView(Node root);

    const std::shared_ptr<Host>& host() const { return host_; }
    void setRootView(Node root) { host_->setRoot(std::move(root)); }
    Inspector inspector() const { return Inspector(host_); }

    Size fittingSize() override { return host_->fittingSize(); }
    void setFrameSize(Size size) override;
    void setSafeAreaInsets(appkit::EdgeInsets insets) override {
        host_->setSafeAreaTop(insets.top);
    }
    Size frameSize() const override { return size_; }
    void layoutSubtreeIfNeeded() override { host_->renderIfNeeded(); }
    void displayIfNeeded() override { host_->renderIfNeeded(); }
    bool keyDown(const appkit::Event& event) override { return host_->keyDown(event); }
    bool handleEvent(const appkit::Event& event) override { return host_->handleEvent(event); }
    void setWindowVisible(bool visible) override { host_->setVisible(visible); }
    bool tryToPerform(const std::string& action) override;
    void attach(std::function<void()> dismiss,
                std::function<bool(const appkit::Event&)> unhandledKey) override;
    void setWindow(std::weak_ptr<appkit::Window> window) override {
        host_->setHostWindow(std::move(window));
    }
    void setEffectiveAppearance(const std::string& name) override;
    void teardown() override { host_->teardown(); }

  private:
    std::shared_ptr<Host> host_;
    Size size_;
};

/// NSHostingController's sizing options.
namespace SizingOptions {
inline constexpr unsigned minSize = 1u << 0;
inline constexpr unsigned intrinsicContentSize = 1u << 1;
inline constexpr unsigned maxSize = 1u << 2;
inline constexpr unsigned preferredContentSize = 1u << 3;
inline constexpr unsigned standardBounds = minSize | intrinsicContentSize | maxSize;
}  // namespace SizingOptions

class HostingController : public appkit::ViewController {
  public:
    explicit HostingController(Node root) : view_(std::make_shared<HostingView>(std::move(root))) {}

    std::shared_ptr<appkit::ContentView> view() override { return view_; }
    const std::shared_ptr<HostingView>& hostingView() const { return view_; }
    unsigned sizingOptions() const { return sizingOptions_; }
    void setSizingOptions(unsigned options) { sizingOptions_ = options; }
    bool respondsTo(const std::string& action) const override {
        return action == "setSizingOptions:";
    }

  private:
    std::shared_ptr<HostingView> view_;
    unsigned sizingOptions_ = SizingOptions::standardBounds;
};

/// The inspector of the view a window hosts (its content view, or its controller's).
std::optional<Inspector> inspect(const appkit::Window& window);

}  // namespace tovelin::platform::ui
