/*
 * Hands out each address by reference to a function-local static, which is built on the first
 * call, even with several threads, and then reused.
 */
#include "uikit/support/VellProjectLinks.h"

namespace tovelin {

const std::string& VellProjectLinks::repositoryBaseURL() {
    static const std::string address = "https://github.com/rovavude/";
    return address;
}

const std::string& VellProjectLinks::moreAppsURL() {
    static const std::string address = "https://rovavude.com/apps";
    return address;
}

const std::string& VellProjectLinks::donationURL() {
    static const std::string address = "https://github.com/sponsors/rovavude";
    return address;
}

}  // namespace tovelin
