/*
 * Turns bytes into padded Base64 text and back, three bytes to four characters by way of a 24-bit
 * group. The decode table is computed from the encoding alphabet at compile time, so the two
 * directions cannot drift apart. Both decoders share one template and differ only in the container
 * it fills; on a rejected text they drop what was decoded so far.
 */
#include "platform/foundation/Base64.h"

#include <array>

namespace tovelin::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries left at -1 are bytes outside the alphabet. "=" is one of them, which is how misplaced
// padding gets rejected.
constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<int, 256> kDecode = makeDecodeTable();

template <class Out>
bool decodeInto(std::string_view text, Out& out) {
    // Keeps text[at + 3] in range below. Empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) {
        return false;
    }
    out.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at < text.size(); at += 4) {
        bool last = at + 4 == text.size();
        int padding = 0;
        // Only the last group may be padded. "QQ==" has padding 2 and gives the group 0x410000, so
        // one byte, 0x41; "QR==" gives 0x411000, whose leftover bits reject it.
        if (last && text[at + 3] == '=') {
            padding = text[at + 2] == '=' ? 2 : 1;
        }
        std::uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            int value = 0;
            if (i < 4 - padding) {
                value = kDecode[static_cast<unsigned char>(text[at + i])];
                if (value < 0) {
                    return false;
                }
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // The bits the padding leaves unused must be zero, so each data has one encoding.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
            return false;
        }
        out.push_back(static_cast<typename Out::value_type>((group >> 16) & 0xFF));
        if (padding < 2) {
            out.push_back(static_cast<typename Out::value_type>((group >> 8) & 0xFF));
        }
        if (padding < 1) {
            out.push_back(static_cast<typename Out::value_type>(group & 0xFF));
        }
    }
    return true;
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        size_t count = std::min<size_t>(3, bytes.size() - at);
        std::uint32_t group = static_cast<std::uint32_t>(bytes[at]) << 16;
        if (count > 1) {
            group |= static_cast<std::uint32_t>(bytes[at + 1]) << 8;
        }
        if (count > 2) {
            group |= bytes[at + 2];
        }
        // A lone byte 0x41 makes the group 0x410000, whose first two sextets are both 16, hence
        // "QQ" and then "==".
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(count > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(count > 2 ? kAlphabet[group & 63] : '=');
    }
    return text;
}

std::string base64Encode(std::string_view bytes) {
    return base64Encode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    if (!decodeInto(text, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> base64DecodeToString(std::string_view text) {
    std::string bytes;
    if (!decodeInto(text, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tovelin::platform
