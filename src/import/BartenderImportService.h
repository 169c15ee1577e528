#pragma once
// The importer of the other menu-bar manager's preference file (keys "ProfileSettings",
// "activeProfile", "Hide", "Show", "AlwaysHide" and four behaviour keys), which previews and then
// applies its icon layout and behaviour settings.
//
// This header holds what the rest of the system asks of it today: whether the running bundle is a
// canonical install. The preview and the import join it with the layout import. Any thread.
namespace tovelin {

struct BartenderImportService {
    /// The bundle lies below "/Applications/", not inside a build folder ("/DerivedData/"), and is
    /// not a development build (an identifier ending ".dev").
    static bool isCanonicalAppInstall();
};

}  // namespace tovelin
