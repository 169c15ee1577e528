#pragma once
// What the controller's and the position store's source files share: their loggers, the key
// texts, the small value tests of a stored position and the screen of an item's window. Only
// their own files include it.
#include <optional>
#include <string>
#include <string_view>

#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/foundation/Logger.h"

namespace tovelin::position_store {

inline const platform::Logger kControllerLog{"com.tovelin.app", "StatusBarController"};
inline const platform::Logger kStoreLog{"com.tovelin.app", "StatusBarPositionStore"};
inline const platform::Logger kRecoveryLog{"com.tovelin.app", "StatusBarPositionRecoveryStore"};
inline const platform::Logger kCaptureLog{"com.tovelin.app", "StatusBarPositionBackupCaptureStore"};

inline std::string preferredPositionKey(std::string_view name) {
    return std::string(StatusBarController::kPreferredPositionPrefix) + std::string(name);
}

/// Strictly between 10 and 9000: a distance in points, not an ordinal seed or a far-left seed.
inline bool isPixelPosition(double value) {
    return value > 10 && value < 9000;
}

/// 0 to 10: an ordinal seed.
inline bool isOrdinalPosition(std::optional<double> value) {
    return value && *value >= 0 && *value <= 10;
}

/// Both present, both pixel positions, the main icon right of the separator.
inline bool isPixelPair(std::optional<double> main, std::optional<double> separator) {
    return main && separator && isPixelPosition(*main) && isPixelPosition(*separator) &&
           *main < *separator;
}

/// Both within a menu bar `width` wide, 24 points short of its left end (ordinal seeds, on a
/// width too narrow for pixels).
inline bool fitsWidth(double main, double separator, double width) {
    const double limit = width - 24;
    if (limit >= 10)
        return main <= limit && separator <= limit;
    return main <= 10 && separator <= 10;
}

/// A screen with a camera housing: its top safe-area inset is above 0.
inline bool isNotched(const StatusBarController::Screen& screen) {
    return screen.safeAreaInsets().top > 0;
}

inline double widthOf(const StatusBarController::Screen& screen) {
    return screen.frame().width();
}

/// The screen whose menu bar the item's button window stands in, when the item, its button and
/// its window exist.
inline std::optional<StatusBarController::Screen> windowScreen(
    const StatusBarController::ItemPointer& item) {
    return StatusItemScreenResolver::itemScreen(item);
}

/// Writes the main and separator positions under the current names, both domains.
inline void writeCurrentPair(double main, double separator) {
    StatusBarController::setPreferredPosition(main, StatusBarController::mainAutosaveName());
    StatusBarController::setPreferredPosition(separator,
                                              StatusBarController::separatorAutosaveName());
}

}  // namespace tovelin::position_store
