#include "uikit/VellStrings.h"

namespace tovelin {

std::string vellLocalizedString(const std::string& key, const std::string& englishDefault) {
    // The library ships its English texts only; other tables would be looked up here by key.
    (void)key;
    return englishDefault;
}

}  // namespace tovelin
