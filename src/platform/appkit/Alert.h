#pragma once
// Alerts (NSAlert): a message, an informative text, a style, buttons in the order they were added
// (the first is the default and answers Return; one titled "Cancel" answers Escape), and an
// optional accessory text field. `runModal` is a modal session (ApplicationModal.h) and answers
// which button ended it: alertFirstButtonReturn + its index. An alert without buttons gets the
// platform's single "OK". Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace tovelin::platform::appkit {

class Window;

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };
const char* alertStyleName(AlertStyle style);

/// Modal responses with AppKit's values.
namespace ModalResponse {
inline constexpr int cancel = 0;
inline constexpr int OK = 1;
inline constexpr int stop = -1000;
inline constexpr int abort = -1001;
inline constexpr int continueResponse = -1002;
inline constexpr int alertFirstButtonReturn = 1000;
inline constexpr int alertSecondButtonReturn = 1001;
inline constexpr int alertThirdButtonReturn = 1002;
}  // namespace ModalResponse

/// The single-line text field an alert can carry below its texts.
struct AlertTextField {
    Size size{220, 24};
    std::string placeholder;
    std::string stringValue;
};

class Alert {
  public:
    std::string messageText;
    std::string informativeText;
    AlertStyle alertStyle = AlertStyle::warning;

    /// Adds a button; returns its index (the response is alertFirstButtonReturn + index).
    std::size_t addButton(std::string title);
    const std::vector<std::string>& buttons() const { return buttons_; }
    /// The accessory text field (set one to show it); after runModal it holds what was typed.
    std::optional<AlertTextField> accessoryTextField;

    /// Runs the alert as a modal session; the response of the button that ended it.
    int runModal();
    /// Shows the alert on a window and calls `completion` with the response once answered
    /// (a modal session started from the loop, so the caller goes on at once).
    void beginSheetModal(std::shared_ptr<Window> window, std::function<void(int)> completion);

  private:
    std::vector<std::string> buttons_;
};

}  // namespace tovelin::platform::appkit
