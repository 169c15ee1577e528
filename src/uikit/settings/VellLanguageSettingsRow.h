#pragma once
// A settings section that shows the application's current language, in the words of the current
// locale, and sends the user to the system's per-application language setting. The "Change"
// button appears only when the application has two or more languages; the help text says what
// applies either way. Its texts come from the library's own string table under "vellui." keys,
// with English defaults. Main thread.
#include <functional>
#include <string>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/VellStrings.h"
#include "uikit/support/VellAppLanguageSupport.h"

namespace tovelin {

struct VellLanguageSettingsRow {
    struct Labels {
        std::string sectionTitle;
        std::string currentLanguageLabel;
        std::string changeButtonTitle;
        std::string helperText;
        std::string singleLanguageHelperText;
        /// The library's localized defaults, built once.
        static const Labels& standard();
    };

    VellBundleLocalizations bundle;
    Labels labels = Labels::standard();
    /// Replaces the default way of opening the language setting.
    std::function<void()> openLanguageSettings;

    /// The current language's name, capitalized by the current locale.
    std::string currentLanguageName() const;
    bool isMultilingual() const;
    platform::ui::Node body(platform::ui::Scope&) const;
};

}  // namespace tovelin
