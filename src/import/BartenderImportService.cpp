#include "import/BartenderImportService.h"

#include <string>

#include "platform/foundation/ProcessContext.h"

namespace tovelin {

bool BartenderImportService::isCanonicalAppInstall() {
    const platform::MainBundle& bundle = platform::ProcessContext::current()->mainBundle;
    const std::string& path = bundle.bundlePath;
    const std::string& identifier = bundle.bundleIdentifier;
    bool developmentBuild = identifier.ends_with(".dev");
    return path.starts_with("/Applications/") && path.find("/DerivedData/") == std::string::npos &&
           !developmentBuild;
}

}  // namespace tovelin
