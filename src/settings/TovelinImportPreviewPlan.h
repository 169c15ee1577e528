#pragma once
// What an import would change, shown by the preview sheet with Cancel and Import before anything is
// applied: where the file comes from, which icons it shows, hides and always hides, the behaviour
// it brings (among it every script the import would make the system run), and whether profiles, a
// layout and a custom icon come along. Built here for the system's own files; the importer of
// another menu-bar manager fills one of its own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "settings/EnumTexts.h"
#include "settings/TovelinSettings.h"
#include "settings/TovelinSettingsArchive.h"

namespace tovelin {

struct TovelinImportPreviewPlan {
    /// The raw text names the source in the sheet.
    enum class SourceKind { tovelinArchive, tovelinLegacySettings, bartender };

    /// New for every plan, so two plans never compare equal.
    platform::Uuid id = platform::Uuid::random();
    SourceKind sourceKind = SourceKind::tovelinArchive;
    std::string fileName;
    std::vector<std::string> showItemIds;
    std::vector<std::string> hideItemIds;
    std::vector<std::string> alwaysHideItemIds;
    bool hideAllOtherItems = false;
    std::vector<std::string> missingItemIds;
    std::vector<std::string> skippedItemIds;
    std::vector<std::string> behavioralSettings;
    std::int64_t savedProfileCount = 0;
    bool includesLayoutSnapshot = false;
    bool includesCustomIconSnapshot = false;

    TovelinImportPreviewPlan() = default;
    /// The plan of one of the system's own files.
    TovelinImportPreviewPlan(const TovelinSettingsImportPayload& payload, std::string fileName);

    /// "Script trigger: " plus the trimmed script path ("on" when it is blank) when the record's
    /// script trigger is on; empty otherwise.
    static std::vector<std::string> behavioralSettingsSummary(const TovelinSettings& settings);
    /// The same line for a profile the import brings along, naming the profile.
    static std::vector<std::string> profileBehavioralSettingsSummary(const TovelinProfile& profile);

    bool operator==(const TovelinImportPreviewPlan&) const = default;
};

template <>
struct EnumTexts<TovelinImportPreviewPlan::SourceKind> {
    static constexpr std::string_view typeName = "SourceKind";
    static constexpr std::array<std::pair<TovelinImportPreviewPlan::SourceKind, std::string_view>,
                                3>
        cases{{{TovelinImportPreviewPlan::SourceKind::tovelinArchive, "Tovelin Archive"},
               {TovelinImportPreviewPlan::SourceKind::tovelinLegacySettings, "Tovelin Settings"},
               {TovelinImportPreviewPlan::SourceKind::bartender, "Bartender"}}};
};

}  // namespace tovelin
