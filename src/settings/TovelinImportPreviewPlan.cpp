/*
 * Turns a decoded import payload into the plan that the preview sheet shows. The payload's
 * settings fill the icon list and the first script line, whichever kind of file it is. An archive
 * then adds the lines of its profiles, their count and the two snapshot flags; for a legacy file
 * these keep their defaults. Both summary functions format the path through the same helper.
 */
#include "settings/TovelinImportPreviewPlan.h"

#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

std::string scriptLine(const TovelinSettings& settings) {
    // Trimming affects only the text shown: " /a/run.sh" followed by a newline is listed as
    // "/a/run.sh", and the record keeps its own value.
    const std::string path =
        platform::trimmed(settings.scriptTriggerPath, platform::TrimSet::whitespaceAndNewlines);
    return path.empty() ? std::string("on") : path;
}

}  // namespace

TovelinImportPreviewPlan::TovelinImportPreviewPlan(const TovelinSettingsImportPayload& payload,
                                                   std::string fileName)
    : fileName(std::move(fileName)) {
    const TovelinSettings& s = payload.settings();
    sourceKind =
        payload.isArchive() ? SourceKind::tovelinArchive : SourceKind::tovelinLegacySettings;
    // The icons exempt from hiding all others are the ones listed as shown. The hide, always-hide,
    // missing and skipped lists stay empty for these files.
    showItemIds = s.hideAllOtherVisibleItemIds;
    hideAllOtherItems = s.hideAllOtherMenuBarItems;
    behavioralSettings = behavioralSettingsSummary(s);
    if (const auto* archive = payload.archive()) {
        // Profiles can later be applied by a trigger, so every script they would run is shown
        // before the import, not only the archive's own.
        for (const auto& profile : archive->savedProfiles) {
            // Profiles with the trigger off add no line, so lines and count can differ: three
            // profiles, two with it on, give two lines and a count of 3.
            auto lines = profileBehavioralSettingsSummary(profile);
            behavioralSettings.insert(behavioralSettings.end(), lines.begin(), lines.end());
        }
        savedProfileCount = static_cast<std::int64_t>(archive->savedProfiles.size());
        includesLayoutSnapshot = archive->layoutSnapshot.has_value();
        // A snapshot that carries no `pngData` does not count as an icon. The presence test comes
        // first because the second operand dereferences the optional.
        includesCustomIconSnapshot =
            archive->customIconSnapshot.has_value() && archive->customIconSnapshot->pngData;
    }
}

std::vector<std::string> TovelinImportPreviewPlan::behavioralSettingsSummary(
    const TovelinSettings& settings) {
    if (!settings.scriptTriggerEnabled) {
        return {};
    }
    return {"Script trigger: " + scriptLine(settings)};
}

std::vector<std::string> TovelinImportPreviewPlan::profileBehavioralSettingsSummary(
    const TovelinProfile& profile) {
    if (!profile.settings.scriptTriggerEnabled) {
        return {};
    }
    return {"Profile \"" + profile.name + "\" script trigger: " + scriptLine(profile.settings)};
}

}  // namespace tovelin
