#pragma once
// The screens as AppKit shows them (NSScreen): the ordered list whose first entry is the primary
// screen, the main screen, and per screen its frame and visible frame in global AppKit
// coordinates, backing scale, device description ("NSScreenNumber", which may be missing or of
// another type), top safe-area inset and the auxiliary areas either side of a camera housing.
//
// A Screen is a handle onto one screen of the current desktop: its reads are live while the
// screen is connected and keep the last values once it is gone. Changes of the arrangement post
// "NSApplicationDidChangeScreenParametersNotification" (`didChangeScreenParametersNotification`)
// to the default notification centre on the main loop. Any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::desktop {
class Desktop;
struct ScreenState;
}  // namespace tovelin::platform::desktop

namespace tovelin::platform::appkit {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

class Screen {
  public:
    static constexpr const char* didChangeScreenParametersNotification =
        "NSApplicationDidChangeScreenParametersNotification";
    static constexpr const char* screenNumberKey = "NSScreenNumber";

    /// Every connected screen, primary first; empty without screens (or without a desktop).
    static std::vector<Screen> screens();
    /// The screen of the key window; none without screens.
    static std::optional<Screen> main();
    /// The connected screen whose frame contains the point by the mouse-in-rectangle rule.
    static std::optional<Screen> containing(Point appKitPoint);

    Rect frame() const;
    /// The frame without the menu bar and the Dock.
    Rect visibleFrame() const;
    double backingScaleFactor() const;
    /// "NSScreenNumber" (when the screen has one), "NSDeviceSize" and "NSDeviceIsScreen".
    PropertyList::Dictionary deviceDescription() const;
    EdgeInsets safeAreaInsets() const;
    /// The menu-bar parts left and right of the camera housing; none without a housing.
    std::optional<Rect> auxiliaryTopLeftArea() const;
    std::optional<Rect> auxiliaryTopRightArea() const;
    std::string localizedName() const;
    bool isConnected() const;

    /// The display this screen shows (what the display services know it by).
    std::uint32_t displayID() const;
    bool operator==(const Screen& other) const { return uid_ == other.uid_; }

    /// A handle onto a screen of the simulated desktop (what the facades hand out).
    Screen(std::weak_ptr<desktop::Desktop> desktop, const desktop::ScreenState& state);

  private:
    /// The screen now, or as the handle first saw it once it is gone.
    desktop::ScreenState live() const;

    std::weak_ptr<desktop::Desktop> desktop_;
    std::uint64_t uid_;
    std::shared_ptr<const desktop::ScreenState> last_;
};

}  // namespace tovelin::platform::appkit
