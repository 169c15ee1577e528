// The settings rows of the system services: start at login, show in Dock, and the language row
// with the language utilities behind it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../UikitTestSupport.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/LoginItem.h"
#include "uikit/settings/VellDockIconToggle.h"
#include "uikit/settings/VellLanguageSettingsRow.h"
#include "uikit/settings/VellLoginItemToggle.h"
#include "uikit/support/VellAppLanguageSupport.h"

namespace tovelin {
namespace {

using namespace platform::ui;
using platform::system::LoginItem;
using platform::system::LoginItemOperation;
using platform::system::LoginItemStatus;
using test::UikitTest;
namespace appkit = platform::appkit;

// Every test gets its own login item in place of the process-wide one, so registrations, injected
// faults and the call log do not leak between tests.
class SystemRowsTest : public UikitTest {
  protected:
    // install returns the item it replaces, which is kept so that TearDown can put it back.
    void SetUp() override { previous = LoginItem::install(std::make_shared<LoginItem>()); }
    // The base class goes first, so that the test's own login item is still installed while it
    // tears down.
    void TearDown() override {
        UikitTest::TearDown();
        LoginItem::install(previous);
    }
    // Looks the item up anew each time, because a test may install another one halfway through.
    LoginItem& item() { return *LoginItem::current(); }
    // A missing key reads as false, so this cannot tell "never stored" from "stored as false".
    bool answered() {
        return platform::UserDefaults::standard().boolean(answeredKey).value_or(false);
    }
    static constexpr const char* answeredKey = "hasAnsweredLaunchAtLoginDefaultPrompt";
    std::shared_ptr<LoginItem> previous;
};

// The toggle starts on, so the flip is a switch-off: it must end at notRegistered, and as it
// succeeded it also records that the user has answered.
TEST_F(SystemRowsTest, LoginToggleShowsTheStatusAndRegistersOnAFlip) {
    item().setStatus(LoginItemStatus::requiresApproval);  // waiting for approval counts as on
    show(view(VellLoginItemToggle{}));
    settle();
    auto toggle = ui().find(by::kind(NodeKind::toggle));
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(ui().find(by::type("CompactToggle")).tooltip(), VellLoginItemToggle::tooltip);
    EXPECT_FALSE(ui().find(by::type("VellInlineHelp")));

    EXPECT_OK(toggle.toggle());
    settle();
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(ui().find(by::kind(NodeKind::toggle)).isOn());
    EXPECT_TRUE(answered());
}

// A refused flip ends with the toggle off, a message below it and no recorded answer. The call
// count tells the two kinds of refusal apart: an unsuitable install location is caught before the
// service is asked, giving 0 calls, while a failing service has been asked once.
TEST_F(SystemRowsTest, LoginToggleSnapsBackWhenTheInstallOrTheServiceRefuses) {
    struct Row {
        const char* name;
        std::string bundlePath;
        bool serviceFails;
        const char* message;
        std::size_t calls;
    };
    const std::vector<Row> rows = {
        {"a build-products copy, even under /Applications",
         "/Applications/DerivedData/Build/Tovelin.app", false,
         VellLoginItemToggle::ineligibleMessage, 0},
        {"run from Downloads", "~/Downloads/Tovelin.app", false,
         VellLoginItemToggle::ineligibleMessage, 0},
        {"the service refuses", "/Applications/Tovelin.app", true,
         VellLoginItemToggle::serviceFailureMessage, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new item for each row empties the call log and drops the fault of the row before, so
        // the expected counts start from 0.
        LoginItem::install(std::make_shared<LoginItem>());
        desktop.context().mainBundle.bundlePath = r.bundlePath;
        if (r.serviceFails)
            item().injectFault({LoginItemOperation::registerItem, {}, -1});
        (void)platform::UserDefaults::standard().removeObject(answeredKey);
        show(view(VellLoginItemToggle{}));
        settle();
        // The press itself succeeds even when the change is refused. The refusal shows only in the
        // state after settling.
        EXPECT_OK(ui().find(by::kind(NodeKind::toggle)).toggle());
        settle();
        EXPECT_FALSE(ui().find(by::kind(NodeKind::toggle)).isOn());
        ASSERT_TRUE(ui().find(by::type("VellInlineHelp")));
        EXPECT_EQ(ui().find(by::type("VellInlineHelp")).text(), r.message);
        EXPECT_EQ(item().callLog().size(), r.calls);
        EXPECT_FALSE(answered());
    }
}

TEST_F(SystemRowsTest, DockToggleStoresThenAppliesUnlessAutomated) {
    auto app = appkit::Application::shared();
    // Starts as an accessory, so that the change to regular can only come from the toggle.
    app->setActivationPolicy(appkit::ApplicationActivationPolicy::accessory);
    bool showDockIcon = false;
    show(view(VellDockIconToggle{Binding<bool>::to(&showDockIcon)}));
    EXPECT_EQ(ui().find(by::type("CompactToggle")).tooltip(),
              "Show this app's icon in the Dock and Cmd+Tab switcher");
    EXPECT_OK(ui().find(by::kind(NodeKind::toggle)).toggle());
    EXPECT_TRUE(showDockIcon);
    EXPECT_EQ(app->activationPolicy(), appkit::ApplicationActivationPolicy::regular);
    EXPECT_TRUE(app->isActive());

    // Only the presence of the variable matters. The flip to off is still stored, but the policy
    // stays regular where it would otherwise have been changed.
    desktop.context().environment["CI"] = "";  // any value, even empty
    host->invalidate();
    settle();
    EXPECT_OK(ui().find(by::kind(NodeKind::toggle)).toggle());
    EXPECT_FALSE(showDockIcon);  // stored
    EXPECT_EQ(app->activationPolicy(), appkit::ApplicationActivationPolicy::regular);
}

// Each entry is reduced to its lower-case language part and kept once: "en" and "en-GB" give one
// "en", "pt_BR" and "PT" one "pt". The base entry is no language, and entries made only of blanks
// or separators are dropped, while "-fr" still yields "fr".
TEST_F(SystemRowsTest, LanguageCodesOfABundle) {
    using L = VellAppLanguageSupport;
    struct Row {
        const char* name;
        std::vector<std::string> localizations;
        std::vector<std::string> codes;
    };
    const Row rows[] = {
        {"regions and cases fold", {"Base", "en", "en-GB", "pt_BR", "PT"}, {"en", "pt"}},
        {"only the base", {"Base", "base"}, {}},
        {"blanks and separators", {"  ", "-_", "_-", " de ", "-fr"}, {"de", "fr"}},
        {"one language", {"Base", "en"}, {"en"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VellBundleLocalizations bundle{row.localizations, {}, std::nullopt};
        EXPECT_EQ(L::availableLanguageCodes(bundle), row.codes);
        // Counts the folded codes, not the entries as listed: "Base" and "en" are two entries but
        // a single language.
        EXPECT_EQ(L::hasMultipleLanguages(bundle), row.codes.size() > 1);
    }
    EXPECT_EQ(L::primaryLanguageCode(" zh_Hant-TW "), "zh");
    EXPECT_EQ(L::languageSettingsURL(),
              "x-apple.systempreferences:com.apple.Localization-Settings.extension");
}

// Preferred languages are tried first, compared by their language part, so "de-CH" finds "de". The
// fallback counts only when none of them matches, and the first available entry only when there is
// no fallback. The result is the entry as the bundle lists it, so "pt" resolves to "pt_BR".
TEST_F(SystemRowsTest, LanguageResolutionAndNames) {
    using L = VellAppLanguageSupport;
    using Codes = std::vector<std::string>;
    struct Row {
        const char* name;
        Codes available;
        Codes preferred;
        std::optional<std::string> fallback;
        std::optional<std::string> resolved;
    };
    const Row rows[] = {
        {"a region of an available language", {"en", "de"}, {"de-CH"}, "en", "de"},
        {"nothing preferred matches: the fallback", {"en", "de"}, {"fr"}, "de", "de"},
        {"no fallback: the first available", {"en", "de"}, {"fr"}, std::nullopt, "en"},
        {"the entry as listed", {"pt_BR", "en"}, {"pt"}, std::nullopt, "pt_BR"},
        {"nothing available", {}, {"en"}, "en", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(L::resolvedLanguageCode(row.available, row.preferred, row.fallback),
                  row.resolved);
    }
    // The three parts of the bundle are its localizations, the preferred languages and the
    // fallback, so here "de-AT" wins over the fallback "en".
    EXPECT_EQ(L::currentLanguageCode({{"Base", "en", "de"}, {"de-AT"}, "en"}), "de");
    // The current language named in the words of a locale; without any language, English.
    EXPECT_EQ(L::languageDisplayName({{"en", "de"}, {"de"}, "en"}, "fr_FR"), "Allemand");
    EXPECT_EQ(L::languageDisplayName({{}, {}, std::nullopt}), "English");
    // The region plays no part in the name, and a code without a known name, as on the next line,
    // is shown itself with a capital first letter.
    EXPECT_EQ(L::displayName("pt_BR", "en_US"), "Portuguese");
    EXPECT_EQ(L::displayName("qq"), "Qq");
}

TEST_F(SystemRowsTest, LanguageRowOffersAChangeOnlyForSeveralLanguages) {
    // The base entry does not count, which leaves English alone: the row shows its name and
    // another help text, but no button.
    VellLanguageSettingsRow single;
    single.bundle = {{"Base", "en"}, {"en"}, "en"};
    show(view(single));
    EXPECT_TRUE(ui().find("English"));
    EXPECT_FALSE(ui().find("Change"));
    EXPECT_EQ(ui().find(by::type("VellInlineHelp")).text(), single.labels.singleLanguageHelperText);
    EXPECT_TRUE(ui().find("Language"));
    EXPECT_TRUE(ui().find("App Language"));

    int opened = 0;
    VellLanguageSettingsRow several;
    several.bundle = {{"en", "de"}, {"de"}, "en"};
    // A handler set by the caller replaces the default one completely, so the press must not open
    // a URL as well.
    several.openLanguageSettings = [&opened] { ++opened; };
    show(view(several));
    EXPECT_TRUE(ui().find("German"));
    EXPECT_EQ(ui().find(by::type("VellInlineHelp")).text(), several.labels.helperText);
    EXPECT_OK(ui().find("Change").press());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(desktop.desktop().openedURLs().empty());

    // With the handler cleared, the same press opens the system pane. The list of opened URLs was
    // empty until now, so it must hold exactly this one.
    several.openLanguageSettings = nullptr;  // the default way: the system's settings pane
    show(view(several));
    EXPECT_OK(ui().find("Change").press());
    EXPECT_EQ(desktop.desktop().openedURLs(),
              (std::vector<std::string>{*VellAppLanguageSupport::languageSettingsURL()}));
}

// Both widths show the same row, and only the space decides the arrangement. The positions are
// compared with a tiny tolerance because centring and trailing alignment are computed in floating
// point.
TEST_F(SystemRowsTest, LanguageRowPutsTheButtonUnderTheNameWhenTheRowIsNarrow) {
    VellLanguageSettingsRow row;
    row.bundle = {{"en", "de"}, {"de"}, "en"};
    for (double width : {720.0, 180.0}) {
        SCOPED_TRACE(width);
        show(view(row), platform::Size{width, 600});
        Rect name = ui().find("German").frame();
        Rect change = ui().find(by::kind(NodeKind::button).withText("Change")).frame();
        if (width > 300) {
            EXPECT_NEAR(name.midY(), change.midY(), 1e-9);  // side by side
            EXPECT_LT(name.maxX(), change.minX());
        } else {
            EXPECT_GT(change.minY(), name.maxY());  // the button below, both at the trailing edge
            EXPECT_NEAR(name.maxX(), change.maxX(), 1e-9);
        }
        // Just one arrangement may be in the tree. If the one not chosen were kept too, the name
        // would be found twice.
        EXPECT_EQ(ui().findAll(by::text("German")).size(), 1u);
    }
}

}  // namespace
}  // namespace tovelin
