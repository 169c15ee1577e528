#pragma once
// ICU glue shared by the text, locale and regular-expression sources; not part of the API.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace tovelin::platform::detail {

inline icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

/// The identifier given, or the current process context's when it is empty.
std::string localeIdentifier(std::string_view locale);
std::string timeZoneIdentifier(std::string_view timeZone);
/// An ICU locale built from an identifier, never ICU's environment default.
icu::Locale icuLocale(std::string_view locale);

}  // namespace tovelin::platform::detail
