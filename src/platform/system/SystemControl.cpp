#include "platform/system/SystemControl.h"

#include <nlohmann/json.hpp>

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::system {

namespace {

constexpr const char* defaultHardwareModel = "Mac15,6";

std::optional<std::string> valueBytes(std::string_view name) {
    if (name != "hw.model")
        return std::nullopt;
    std::string model = defaultHardwareModel;
    if (auto desktop = desktop::Desktop::current()) {
        const auto& system = desktop->systemState();
        if (system.is_object()) {
            auto it = system.find("hardwareModel");
            if (it != system.end() && it->is_string())
                model = it->get<std::string>();
        }
    }
    model.push_back('\0');
    return model;
}

}  // namespace

std::optional<std::size_t> systemControlSize(std::string_view name) {
    auto bytes = valueBytes(name);
    if (!bytes)
        return std::nullopt;
    return bytes->size();
}

std::optional<std::string> systemControlBytes(std::string_view name, std::size_t size) {
    auto bytes = valueBytes(name);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > size)
        bytes->resize(size);
    return bytes;
}

}  // namespace tovelin::platform::system
