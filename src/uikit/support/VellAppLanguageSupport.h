#pragma once
// Language utilities of the shared library: the distinct language codes among a bundle's
// localizations, a code's primary part, the language the application currently uses, its name in
// the words of a locale, and the address of the system's Language & Region settings. A bundle's
// localizations come from its information dictionary ("CFBundleLocalizations",
// "CFBundleDevelopmentRegion"), its preferred ones from the user's language (the process
// context's locale). Pure; any thread.
#include <optional>
#include <string>
#include <string_view>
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
    /// The distinct primary codes among the names, in their first order; empty ones and the base
    /// localization dropped.
    static std::vector<std::string> normalizedLanguageCodes(const std::vector<std::string>& names);
    /// The distinct primary codes of the bundle's localizations.
    static std::vector<std::string> availableLanguageCodes(const VellBundleLocalizations& bundle);
    /// More than one language to choose from.
    static bool hasMultipleLanguages(const VellBundleLocalizations& bundle);
    /// Trimmed, cut at every "-" and "_" (empty pieces dropped), the first piece lower-cased;
    /// empty when no piece remains.
    static std::string primaryLanguageCode(const std::string& name);
    /// The first available entry whose primary code is that of a preferred name (in the
    /// preferred order), else of the fallback, else the first available entry; none when nothing
    /// is available. The entry is returned as listed.
    static std::optional<std::string> resolvedLanguageCode(
        const std::vector<std::string>& available, const std::vector<std::string>& preferred,
        const std::optional<std::string>& fallback);
    /// The language the application shows: its normalized localizations resolved against its
    /// preferred ones, with its development localization as the fallback.
    static std::optional<std::string> currentLanguageCode(const VellBundleLocalizations& bundle);
    /// The name of the bundle's current language (else its development localization, else
    /// English) in the words of `locale` (the current one when empty).
    static std::string languageDisplayName(const VellBundleLocalizations& bundle,
                                           std::string_view locale = {});
    /// The name of a language in the words of `locale`, each word capitalized by the current
    /// locale's rules; the code itself when the locale has no name for it.
    static std::string displayName(const std::string& languageCode, std::string_view locale = {});
    /// "x-apple.systempreferences:com.apple.Localization-Settings.extension".
    static const std::optional<std::string>& languageSettingsURL();
};

}  // namespace tovelin
