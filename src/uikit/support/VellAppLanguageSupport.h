#pragma once
// Language utilities of the shared library: the distinct language codes among a bundle's
// localizations, a code's primary part, the language the application currently uses, and the
// address of the system's Language & Region settings. A bundle's localizations come from its
// information dictionary ("CFBundleLocalizations", "CFBundleDevelopmentRegion"), its preferred
// ones from the user's language (the process context's locale). Pure; any thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Bundle.h"

namespace tovelin {

/// What a bundle says about its languages.
struct VellBundleLocalizations {
    std::vector<std::string> localizations;
    std::vector<std::string> preferredLocalizations;  // the user's choice among them, in order
    std::optional<std::string> developmentLocalization;

    /// From the bundle's information dictionary, the user's language first.
    static VellBundleLocalizations of(const platform::appkit::Bundle& bundle);
};

struct VellAppLanguageSupport {
    /// The distinct primary codes among the names, in their first order; empty ones and "Base"
    /// dropped.
    static std::vector<std::string> normalizedLanguageCodes(const std::vector<std::string>& names);
    /// Trimmed, cut before the first "-" or "_", lower-cased; empty when nothing remains.
    static std::string primaryLanguageCode(const std::string& code);
    /// The first preferred localization among the bundle's languages, else its development
    /// localization, else none.
    static std::optional<std::string> currentLanguageCode(const VellBundleLocalizations& bundle);
    /// "x-apple.systempreferences:com.apple.Localization-Settings.extension".
    static const std::optional<std::string>& languageSettingsURL();
};

}  // namespace tovelin
