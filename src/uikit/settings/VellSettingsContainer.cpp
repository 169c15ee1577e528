/*
 * Paints one sidebar row's background and records the selected state as an attribute, so it can be
 * read without comparing colours.
 */
#include "uikit/settings/VellSettingsContainer.h"

namespace tovelin {

using namespace platform::ui;

Node VellSettingsSidebarRowBackground(bool isSelected, const std::optional<Color>& accent) {
    Paint fill = isSelected ? Paint(accent.value_or(VellColors::accentBlue()).opacity(0.4))
                            : Paint(Color::white().opacity(0.06));
    return RoundedRectangle(8, true).fill(std::move(fill)).attribute("isSelected", isSelected);
}

}  // namespace tovelin
