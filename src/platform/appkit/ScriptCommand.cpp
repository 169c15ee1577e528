/*
 * Finds texts in what a script sent: an event parameter by exact keyword, the first winning among
 * duplicates, and a script value only if it already holds a string.
 */
#include "platform/appkit/ScriptCommand.h"

namespace tovelin::platform::appkit {

std::optional<std::string> ScriptCommand::appleEventParameterString(
    const std::string& keyword) const {
    for (const auto& [key, value] : description_.appleEventParameters) {
        if (key == keyword)
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> scriptText(const ScriptValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

}  // namespace tovelin::platform::appkit
