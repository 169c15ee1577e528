#pragma once
// Small text rules shared by the identity code of the scanners: trimming, slugs and the last
// component of a dotted identifier. Pure; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace tovelin {

/// The text without white space and line ends at either end.
std::string trimmedIdentityText(std::string_view text);

/// Lower-cased, every run of characters other than a-z and 0-9 replaced by one "-", with "-"
/// trimmed from both ends ("Little Snitch (Agent)" gives "little-snitch-agent").
std::string identitySlug(std::string_view text);

/// The last non-empty "."-separated piece; none when there is none.
std::optional<std::string> lastDotComponent(std::string_view identifier);

}  // namespace tovelin
