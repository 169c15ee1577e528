#pragma once
// Base64 as the system's files carry data: the standard alphabet with "=" padding. Decoding is
// strict: a length that is not a multiple of four, a character outside the alphabet (line breaks
// and spaces too), padding anywhere but at the end, or unused bits that are not zero reject the
// whole text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovelin::platform {

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

/// The bytes, or nullopt when `text` is not strict Base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
/// The same, as a byte string.
std::optional<std::string> base64DecodeToString(std::string_view text);

}  // namespace tovelin::platform
