/*
 * Creates, parses, prints and hashes 16-byte identifiers. libuuid does the generating and text
 * conversion on its own uuid_t, and the bytes are copied between that and the std::array a Uuid is
 * built from.
 */
#include "platform/foundation/Uuid.h"

#include <uuid/uuid.h>

#include <cctype>
#include <cstring>

namespace tovelin::platform {

Uuid Uuid::random() {
    uuid_t raw;
    uuid_generate_random(raw);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), raw, bytes.size());
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Hyphens must stand at exactly these four places and hex digits of either case elsewhere.
        // The unsigned char matters, as isxdigit is undefined for negative values.
        if (hyphenPlace ? c != '-' : !std::isxdigit(c)) {
            return std::nullopt;
        }
    }
    // libuuid wants a terminated string; the checks above already made it strict.
    std::string terminated(text);
    uuid_t raw;
    if (uuid_parse(terminated.c_str(), raw) != 0) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), raw, bytes.size());
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    uuid_t raw;
    std::memcpy(raw, bytes_.data(), bytes_.size());
    // Holds 36 characters plus the terminating null, which the returned string leaves out.
    char text[37];
    uuid_unparse_upper(raw, text);
    return std::string(text, 36);
}

bool Uuid::isNil() const {
    for (auto byte : bytes_) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace tovelin::platform

std::size_t std::hash<tovelin::platform::Uuid>::operator()(
    const tovelin::platform::Uuid& uuid) const noexcept {
    std::size_t value = 0;
    for (auto byte : uuid.bytes()) {
        // Byte order counts: 1, 2 gives 133 but 2, 1 gives 263. Unsigned overflow simply wraps.
        value = value * 131 + byte;
    }
    return value;
}
