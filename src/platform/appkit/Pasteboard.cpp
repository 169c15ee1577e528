/*
 * Keeps one string per type in a map, with a counter that clearing advances.
 */
#include "platform/appkit/Pasteboard.h"

#include "platform/appkit/Application.h"

namespace tovelin::platform::appkit {

std::shared_ptr<Pasteboard> Pasteboard::general() {
    return Application::shared()->generalPasteboard();
}

int Pasteboard::clearContents() {
    contents_.clear();
    // The first clear returns 1; setString leaves the count as it is.
    return ++changeCount_;
}

bool Pasteboard::setString(std::string value, const std::string& type) {
    // A second write of the same type replaces the first.
    contents_[type] = std::move(value);
    return true;
}

std::optional<std::string> Pasteboard::string(const std::string& type) const {
    auto it = contents_.find(type);
    if (it == contents_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    // The map's order makes the result sorted by type name.
    for (auto& [type, value] : contents_)
        out.push_back(type);
    return out;
}

}  // namespace tovelin::platform::appkit
