#include "uikit/support/VellAppLanguageSupport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"

namespace tovelin {

std::string VellAppLanguageSupport::primaryLanguageCode(const std::string& code) {
    std::string text = platform::trimmed(code);
    auto cut = text.find_first_of("-_");
    if (cut != std::string::npos)
        text.resize(cut);
    return platform::lowercased(text);
}

std::vector<std::string> VellAppLanguageSupport::normalizedLanguageCodes(
    const std::vector<std::string>& names) {
    std::vector<std::string> codes;
    for (const auto& name : names) {
        if (platform::trimmed(name) == "Base")
            continue;
        std::string code = primaryLanguageCode(name);
        if (code.empty() || code == "base")
            continue;
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    return codes;
}

std::optional<std::string> VellAppLanguageSupport::currentLanguageCode(
    const VellBundleLocalizations& bundle) {
    auto available = normalizedLanguageCodes(bundle.localizations);
    for (const auto& preferred : bundle.preferredLocalizations) {
        std::string code = primaryLanguageCode(preferred);
        if (std::find(available.begin(), available.end(), code) != available.end())
            return preferred;
    }
    return bundle.developmentLocalization;
}

const std::optional<std::string>& VellAppLanguageSupport::languageSettingsURL() {
    static const std::optional<std::string> address = std::string("x-apple.systempreferences") +
                                                      ":" +
                                                      "com.apple.Localization-Settings.extension";
    return address;
}

VellBundleLocalizations VellBundleLocalizations::of(const platform::appkit::Bundle& bundle) {
    VellBundleLocalizations result;
    if (const auto* list = bundle.objectForInfoDictionaryKey("CFBundleLocalizations");
        list && list->is_array()) {
        for (const auto& entry : *list) {
            if (entry.is_string())
                result.localizations.push_back(entry.get<std::string>());
        }
    }
    result.developmentLocalization = bundle.infoString("CFBundleDevelopmentRegion");
    // The user's language first, then the development localization, among those the bundle has.
    std::string userLanguage = VellAppLanguageSupport::primaryLanguageCode(
        platform::ProcessContext::current()->localeIdentifier);
    for (const auto& name : result.localizations) {
        if (VellAppLanguageSupport::primaryLanguageCode(name) == userLanguage)
            result.preferredLocalizations.push_back(name);
    }
    if (result.developmentLocalization &&
        std::find(result.preferredLocalizations.begin(), result.preferredLocalizations.end(),
                  *result.developmentLocalization) == result.preferredLocalizations.end())
        result.preferredLocalizations.push_back(*result.developmentLocalization);
    return result;
}

}  // namespace tovelin
