#pragma once
// The button of one of our status items (NSStatusBarButton) and the window it sits in.
//
// The button holds what the application gives it — title, image, font, alpha, the cell's enabled
// flag, identifier, action and target, the mouse events that send the action, tracking areas, a
// menu — and tells the desktop what changes the item's width, what Accessibility shows and what
// its window shows (image, title, alpha: what the display draws). Its window is a view onto the
// item's entry in the desktop: the frame (global AppKit coordinates, settling included), the
// screen and the window number are read live, from any thread; once the item is removed the
// button has no window.
//
// Clicks arrive from the desktop on the main loop: a mouse-up of a kind in the action mask runs
// the action with that event as the application's current event; otherwise an attached menu is
// offered to the menu presenter. Tracking areas get their entered and exited callbacks on the
// main loop. Everything but the window's reads is main-thread state, as in AppKit.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Event.h"
#include "platform/appkit/KeyValueObservation.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Image.h"
#include "platform/foundation/JsonBox.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::desktop {
class Desktop;
struct StatusItemClick;
}  // namespace tovelin::platform::desktop

namespace tovelin::platform::appkit {

class Menu;
class StatusItem;

/// A font as the buttons use them: the system font or its monospaced design, a size and a weight.
struct Font {
    enum class Design { system, monospaced };
    Design design = Design::system;
    double pointSize = 13;
    SymbolWeight weight = SymbolWeight::regular;

    static Font systemFont(double size, SymbolWeight weight = SymbolWeight::regular) {
        return {Design::system, size, weight};
    }
    static Font monospacedSystemFont(double size, SymbolWeight weight = SymbolWeight::regular) {
        return {Design::monospaced, size, weight};
    }
    bool operator==(const Font&) const = default;
};

/// Tracking-area options with the platform's bit values.
namespace TrackingAreaOptions {
inline constexpr unsigned mouseEnteredAndExited = 0x01;
inline constexpr unsigned activeAlways = 0x80;
inline constexpr unsigned inVisibleRect = 0x200;
}  // namespace TrackingAreaOptions

/// A tracking area over a button: its options, owner and user info, and what the owner does on
/// enter and exit.
class TrackingArea {
  public:
    TrackingArea(Rect rect, unsigned options, std::weak_ptr<void> owner, nlohmann::json userInfo,
                 std::function<void(const TrackingArea&)> mouseEntered,
                 std::function<void(const TrackingArea&)> mouseExited);

    Rect rect() const { return rect_; }
    unsigned options() const { return options_; }
    const nlohmann::json& userInfo() const { return *userInfo_; }
    std::shared_ptr<void> owner() const { return owner_.lock(); }

  private:
    friend class StatusBarButton;
    Rect rect_;
    unsigned options_;
    std::weak_ptr<void> owner_;
    JsonBox userInfo_;
    std::function<void(const TrackingArea&)> entered_;
    std::function<void(const TrackingArea&)> exited_;
    KeyValueObservation registration_;
};

/// The window a status item's button sits in.
class StatusBarWindow {
  public:
    /// A view onto an item of the simulated desktop (its button makes it).
    StatusBarWindow(std::weak_ptr<desktop::Desktop> desktop, std::uint64_t item,
                    std::uint32_t number);
    /// Global AppKit coordinates; parked at the origin while the system keeps the item off the
    /// menu bar.
    Rect frame() const;
    /// The screen the window is on (the one holding most of it), or none.
    std::optional<Screen> screen() const;
    int windowNumber() const { return static_cast<int>(number_); }
    bool isVisible() const;

  private:
    std::weak_ptr<desktop::Desktop> desktop_;
    std::uint64_t item_;
    std::uint32_t number_;
};

class StatusBarButton : public std::enable_shared_from_this<StatusBarButton> {
  public:
    /// The button of an item of the simulated desktop (the status bar makes it).
    StatusBarButton(std::weak_ptr<desktop::Desktop> desktop, std::uint64_t item,
                    std::uint32_t windowNumber);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image);
    const Font& font() const { return font_; }
    void setFont(Font font);
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha) {
        alpha_ = alpha;
        publishWindowContent();
    }
    /// The cell's enabled flag.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> identifier);

    /// The action's selector name and what it does; none clears it.
    const std::optional<std::string>& action() const { return action_; }
    void setAction(std::optional<std::string> selector,
                   std::function<void(StatusBarButton& sender)> perform = {});
    void setTarget(std::weak_ptr<void> target) { target_ = std::move(target); }
    bool hasTarget() const { return !target_.expired(); }
    /// The mouse events that send the action (left-mouse-up unless set).
    EventMask sendActionMask() const { return sendMask_; }
    void sendActionOn(EventMask mask) { sendMask_ = mask; }

    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

    /// (0, 0, width, height) of the button's window.
    Rect bounds() const;
    std::shared_ptr<TrackingArea> addTrackingArea(
        unsigned options, std::weak_ptr<void> owner, nlohmann::json userInfo,
        std::function<void(const TrackingArea&)> mouseEntered,
        std::function<void(const TrackingArea&)> mouseExited);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return tracking_; }

    /// Null once the item is removed (or when it was made without a desktop).
    std::shared_ptr<StatusBarWindow> window() const { return window_; }

    /// Sends the action as a click of this kind would (a test's or a script's click).
    bool performClick(const Event& event);

  private:
    friend class StatusItem;
    friend class StatusBar;
    void handleClick(const desktop::StatusItemClick& click);
    void detach();
    void publishContent();
    void publishWindowContent();

    std::weak_ptr<desktop::Desktop> desktop_;
    std::uint64_t item_;
    std::shared_ptr<StatusBarWindow> window_;
    std::weak_ptr<StatusItem> owner_;
    std::string title_;
    std::optional<Image> image_;
    Font font_;
    double alpha_ = 1;
    bool enabled_ = true;
    std::optional<std::string> identifier_;
    std::optional<std::string> action_;
    std::function<void(StatusBarButton&)> perform_;
    std::weak_ptr<void> target_;
    EventMask sendMask_ = maskOf(EventType::leftMouseUp);
    std::shared_ptr<Menu> menu_;
    std::vector<std::shared_ptr<TrackingArea>> tracking_;
};

}  // namespace tovelin::platform::appkit
