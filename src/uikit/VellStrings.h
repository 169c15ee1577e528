#pragma once
// The library's keyed texts: every text the library shows under a "vellui." key is looked up in
// the default string table of its resource bundle "VellUI_VellUI.bundle" for the current locale,
// with the English default written at the call. The bundle ships its English texts only, so today
// every lookup answers that default. Callers that show a text more than once keep what the first
// lookup answered (the library's labels and settings titles do, for the life of the process).
// Pure; any thread.
#include <string>

namespace tovelin {

/// A text of the library's string table, or its English default.
std::string vellLocalizedString(const std::string& key, const std::string& englishDefault);

}  // namespace tovelin
