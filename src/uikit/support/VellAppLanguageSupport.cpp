/*
 * Reduces language names to their first piece and lists, resolves and names languages on that
 * basis. A VellBundleLocalizations is filled from the information dictionary and the user's locale
 * and then handed down the chain: the display name asks for the current code, which resolves the
 * available codes against the preferred names and the development localization. Both sides of a
 * comparison go through primaryLanguageCode, so "pt-BR" and "pt_PT" count as one language.
 */
#include "uikit/support/VellAppLanguageSupport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/Locale.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"

namespace tovelin {

std::string VellAppLanguageSupport::primaryLanguageCode(const std::string& name) {
    const std::string text = platform::trimmed(name);
    // Leading separators are skipped, so "_en-US" still gives "en". A text of separators alone, or
    // an empty one, has no piece and ends in the empty result.
    std::size_t start = text.find_first_not_of("-_");
    if (start == std::string::npos)
        return {};
    std::size_t end = text.find_first_of("-_", start);
    // "zh-Hans" has start 0 and end 2, so two characters remain: "zh". Without a further separator
    // the count is npos and substr takes the rest.
    return platform::lowercased(
        text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::vector<std::string> VellAppLanguageSupport::normalizedLanguageCodes(
    const std::vector<std::string>& names) {
    std::vector<std::string> codes;
    for (const auto& name : names) {
        std::string code = primaryLanguageCode(name);
        // The code is already lower-cased here, so "Base" and "base" are both dropped.
        if (code.empty() || code == "base")
            continue;
        // The linear search keeps the first order, which a set would lose. resolvedLanguageCode
        // depends on it when it falls back to the front entry.
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
    }
    return codes;
}

std::vector<std::string> VellAppLanguageSupport::availableLanguageCodes(
    const VellBundleLocalizations& bundle) {
    return normalizedLanguageCodes(bundle.localizations);
}

bool VellAppLanguageSupport::hasMultipleLanguages(const VellBundleLocalizations& bundle) {
    // Counts languages, not localizations: "en", "en-GB" and "Base" reduce to one code and give
    // false.
    return availableLanguageCodes(bundle).size() > 1;
}

std::optional<std::string> VellAppLanguageSupport::resolvedLanguageCode(
    const std::vector<std::string>& available, const std::vector<std::string>& preferred,
    const std::optional<std::string>& fallback) {
    auto entryFor = [&](const std::string& name) -> std::optional<std::string> {
        const std::string code = primaryLanguageCode(name);
        for (const auto& entry : available) {
            if (primaryLanguageCode(entry) == code)
                return entry;
        }
        return std::nullopt;
    };
    // The preferred names drive the outer loop, so their order wins over that of the available
    // entries: "de", "fr" available and "fr", "de" preferred gives "fr".
    for (const auto& name : preferred) {
        if (auto entry = entryFor(name))
            return entry;
    }
    if (fallback) {
        if (auto entry = entryFor(*fallback))
            return entry;
    }
    if (available.empty())
        return std::nullopt;
    return available.front();
}

std::optional<std::string> VellAppLanguageSupport::currentLanguageCode(
    const VellBundleLocalizations& bundle) {
    return resolvedLanguageCode(availableLanguageCodes(bundle), bundle.preferredLocalizations,
                                bundle.developmentLocalization);
}

std::string VellAppLanguageSupport::displayName(const std::string& languageCode,
                                                std::string_view locale) {
    const std::string code = primaryLanguageCode(languageCode);
    std::string identifier = code;
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    auto name = platform::localizedLocaleName(identifier, locale);
    if (!name)
        name = platform::localizedLanguageName(code, locale);
    return platform::capitalized(name.value_or(code));
}

std::string VellAppLanguageSupport::languageDisplayName(const VellBundleLocalizations& bundle,
                                                        std::string_view locale) {
    std::string code =
        currentLanguageCode(bundle).value_or(bundle.developmentLocalization.value_or("en"));
    return displayName(code, locale);
}

const std::optional<std::string>& VellAppLanguageSupport::languageSettingsURL() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::optional<std::string> address = std::string("x-apple.systempreferences") +
                                                      ":" +
                                                      "com.apple.Localization-Settings.extension";
    return address;
}

VellBundleLocalizations VellBundleLocalizations::of(const platform::appkit::Bundle& bundle) {
    VellBundleLocalizations result;
    // A missing key or a value that is no array leaves the list empty, and entries that are not
    // strings are skipped.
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
    // The development localization is compared as written, not by primary code, so "en" may follow
    // "en-US". That does not change the result, because the resolution stops at the first name
    // that matches.
    if (result.developmentLocalization &&
        std::find(result.preferredLocalizations.begin(), result.preferredLocalizations.end(),
                  *result.developmentLocalization) == result.preferredLocalizations.end())
        result.preferredLocalizations.push_back(*result.developmentLocalization);
    return result;
}

}  // namespace tovelin
