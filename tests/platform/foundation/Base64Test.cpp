#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

namespace tovelin::platform {
namespace {

TEST(Base64, EncodesWithPaddingAndRoundTripsEveryByte) {
    EXPECT_EQ(base64Encode(std::string_view("")), "");
    EXPECT_EQ(base64Encode(std::string_view("f")), "Zg==");
    EXPECT_EQ(base64Encode(std::string_view("fo")), "Zm8=");
    EXPECT_EQ(base64Encode(std::string_view("foo")), "Zm9v");
    EXPECT_EQ(base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<std::uint8_t>(i));
    }
    for (size_t length : {0u, 1u, 2u, 3u, 255u, 256u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<long>(length));
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    }
    EXPECT_EQ(base64DecodeToString("Zm9vYg=="), "foob");
}

TEST(Base64, DecodingRejectsAnythingNotStrict) {
    const char* rejected[] = {
        "Zm9",         // length not a multiple of four
        "Zm9vYg",      // missing padding
        "Zm9v\nYmFy",  // line break
        "Zm9v YmFy",   // space
        "Zm9vYmF5=",   // stray padding
        "Zg==Zm9v",    // padding before the end
        "Z===",        // too much padding
        "Zm=v",        // padding inside a group
        "Zm9-",        // URL alphabet
        "Zh==",        // unused bits not zero
        "Zm9=",        // unused bits not zero
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64Decode(text).has_value());
    }
    EXPECT_EQ(base64Decode(""), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace tovelin::platform
