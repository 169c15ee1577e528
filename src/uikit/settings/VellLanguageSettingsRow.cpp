/*
 * Assembles a section card from a row with the current language, a divider and a help text. The
 * language support helpers answer from the bundle given to the row, and whether it has several
 * languages decides both the button and the help text.
 */
#include "uikit/settings/VellLanguageSettingsRow.h"

#include "platform/system/Workspace.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;

const VellLanguageSettingsRow::Labels& VellLanguageSettingsRow::Labels::standard() {
    // The texts are positional and must stay in the field order of Labels. Being a local static,
    // they keep the language in effect at the first call.
    static const Labels labels{
        vellLocalizedString("vellui.language.section_title", "Language"),
        vellLocalizedString("vellui.language.current_language_label", "App Language"),
        vellLocalizedString("vellui.language.change_button_title", "Change"),
        vellLocalizedString("vellui.language.helper_text",
                            "Change the app language in System Settings. Restart the app if macOS "
                            "has not refreshed the UI yet."),
        vellLocalizedString("vellui.language.single_language_helper_text",
                            "Add more app localizations to enable per-app language switching in "
                            "System Settings.")};
    return labels;
}

bool VellLanguageSettingsRow::isMultilingual() const {
    return VellAppLanguageSupport::hasMultipleLanguages(bundle);
}

std::string VellLanguageSettingsRow::currentLanguageName() const {
    return VellAppLanguageSupport::languageDisplayName(bundle);
}

Node VellLanguageSettingsRow::body(Scope&) const {
    // Asked once, so the button and the help text cannot disagree within one build.
    bool multilingual = isMultilingual();
    std::function<void()> change = openLanguageSettings;
    // An empty function selects the default. If no settings address is available, a click does
    // nothing, and the result of opening it is ignored.
    if (!change) {
        change = [] {
            if (const auto& address = VellAppLanguageSupport::languageSettingsURL())
                (void)platform::system::Workspace::shared().open(*address);
        };
    }
    Node name = Text(currentLanguageName())
                    .lineLimit(1)
                    .font(VellTypography::bodySemibold())
                    .foreground(VellTypography::primaryOnDark());
    // The name and the button are copied into both arrangements below, so neither may be moved
    // into the first.
    Node button =
        multilingual ? Button(labels.changeButtonTitle, change).buttonStyle(VellActionButtonStyle())
                     : Empty();
    // Side by side when the row is wide enough, else the button under the name.
    Node trailing = ViewThatFits(Axes::horizontal,
                                 HStack(name, button).spacing(8).alignment(Alignment::center()),
                                 VStack(name, button).spacing(8).alignment(Alignment::trailing()));
    Node row = view(CompactRow{labels.currentLanguageLabel, "character.book.closed", Color::white(),
                               std::move(trailing)});
    Node help =
        view(VellInlineHelp{multilingual ? labels.helperText : labels.singleLanguageHelperText});
    // The colour components run from 0 to 1: 97 / 255.0 is about 0.38. The decimal point matters,
    // since integer division would give 0.
    return view(CompactSection{labels.sectionTitle,
                               "globe",
                               Color::rgb(97 / 255.0, 217 / 255.0, 143 / 255.0),
                               {std::move(row), view(CompactDivider{}), std::move(help)}});
}

}  // namespace tovelin
