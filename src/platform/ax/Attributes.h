#pragma once
// The attribute, role, action, notification and option names of the Accessibility interface that
// the system reads, as the platform spells them, and its default messaging time-out. A plain
// header: the facade and the simulated desktop both use it.
namespace tovelin::platform::ax {

/// The distributed notification posted when this process's trust changes.
inline constexpr const char* kAccessibilityAPINotification = "com.apple.accessibility.api";
/// The option key of the prompting check.
inline constexpr const char* kTrustedCheckOptionPrompt = "AXTrustedCheckOptionPrompt";
/// The messaging time-out of an element nobody set one on.
inline constexpr double kDefaultMessagingTimeout = 6.0;

namespace attribute {
inline constexpr const char* role = "AXRole";
inline constexpr const char* subrole = "AXSubrole";
inline constexpr const char* identifier = "AXIdentifier";
inline constexpr const char* title = "AXTitle";
inline constexpr const char* description = "AXDescription";
inline constexpr const char* position = "AXPosition";
inline constexpr const char* size = "AXSize";
inline constexpr const char* enabled = "AXEnabled";
inline constexpr const char* expanded = "AXExpanded";
inline constexpr const char* selected = "AXSelected";
inline constexpr const char* children = "AXChildren";
inline constexpr const char* parent = "AXParent";
inline constexpr const char* extrasMenuBar = "AXExtrasMenuBar";
inline constexpr const char* menuBar = "AXMenuBar";
inline constexpr const char* windows = "AXWindows";
inline constexpr const char* focusedWindow = "AXFocusedWindow";
inline constexpr const char* mainWindow = "AXMainWindow";
inline constexpr const char* focusedApplication = "AXFocusedApplication";
inline constexpr const char* shownMenuUIElement = "AXShownMenuUIElement";
inline constexpr const char* fullScreen = "AXFullScreen";
inline constexpr const char* minimized = "AXMinimized";
inline constexpr const char* focused = "AXFocused";
inline constexpr const char* main = "AXMain";
inline constexpr const char* frontmost = "AXFrontmost";
inline constexpr const char* hidden = "AXHidden";
}  // namespace attribute

namespace role {
inline constexpr const char* application = "AXApplication";
inline constexpr const char* systemWide = "AXSystemWide";
inline constexpr const char* menuBar = "AXMenuBar";
inline constexpr const char* menuBarItem = "AXMenuBarItem";
inline constexpr const char* menu = "AXMenu";
inline constexpr const char* menuItem = "AXMenuItem";
inline constexpr const char* window = "AXWindow";
inline constexpr const char* group = "AXGroup";
inline constexpr const char* button = "AXButton";
}  // namespace role

namespace subrole {
inline constexpr const char* menuExtra = "AXMenuExtra";
inline constexpr const char* standardWindow = "AXStandardWindow";
}  // namespace subrole

namespace action {
inline constexpr const char* press = "AXPress";
inline constexpr const char* showMenu = "AXShowMenu";
inline constexpr const char* cancel = "AXCancel";
inline constexpr const char* raise = "AXRaise";
}  // namespace action

}  // namespace tovelin::platform::ax
