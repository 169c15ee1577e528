/*
 * Answers system-control names from the desktop's simulated state. `valueBytes` turns a name into
 * raw bytes, and the three public functions are views of that result: its length, a prefix of it,
 * or a 32-bit integer. Nothing is cached, so each call reflects the state of that moment.
 */
#include "platform/system/SystemControl.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "platform/desktop/Desktop.h"

namespace tovelin::platform::system {

namespace {

constexpr const char* defaultHardwareModel = "Mac15,6";

// None without a desktop, without the key, or when its value is not a string; callers then use
// their defaults.
std::optional<std::string> systemText(std::string_view key) {
    if (auto desktop = desktop::Desktop::current()) {
        const auto& system = desktop->systemState();
        if (system.is_object()) {
            auto it = system.find(key);
            if (it != system.end() && it->is_string())
                return it->get<std::string>();
        }
    }
    return std::nullopt;
}

bool isIntelProcessor() {
    // An absent type compares unequal, so the processor counts as Apple silicon.
    return systemText("cpuType") == "x86_64";
}

std::string integerBytes(std::int32_t value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::optional<std::string> valueBytes(std::string_view name) {
    if (name == "hw.model") {
        std::string model = systemText("hardwareModel").value_or(defaultHardwareModel);
        // The NUL is part of the value: "Mac15,6" has 7 characters and gives 8 bytes.
        model.push_back('\0');
        return model;
    }
    if (name == "hw.cputype")
        return integerBytes(isIntelProcessor() ? kCpuTypeX86_64 : kCpuTypeArm64);
    // An Intel Mac does not know the name at all.
    if (name == "hw.optional.arm64" && !isIntelProcessor())
        return integerBytes(1);
    return std::nullopt;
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
    // A short size cuts the value without adding a NUL: 4 bytes of "Mac15,6" are "Mac1".
    if (bytes->size() > size)
        bytes->resize(size);
    return bytes;
}

std::optional<std::int32_t> systemControlInteger(std::string_view name) {
    auto bytes = valueBytes(name);
    // Only the size tells an integer from a text here; the default model's 8 bytes give none.
    if (!bytes || bytes->size() != sizeof(std::int32_t))
        return std::nullopt;
    std::int32_t value = 0;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
}

}  // namespace tovelin::platform::system
