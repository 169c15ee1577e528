// The About page: its version line, the rows of its Links section and where they lead, the
// notices sheet, the issue sheet, and the Donate button.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SupportTestSupport.h"
#include "platform/appkit/Bundle.h"
#include "uikit/support/VellAboutView.h"
#include "uikit/support/VellDonation.h"
#include "uikit/support/VellPromiseView.h"

namespace tovelin {
namespace {

using namespace platform::ui;

class AboutViewTest : public test::UikitTest {
  protected:
    VellAboutView about(bool withService = true) {
        VellAboutView v;
        v.appName = "Tovelin";
        v.githubRepo = "Tovelin";
        if (withService)
            v.diagnosticsService = test::makeService();
        v.licenses = {VellAboutView::LicenseEntry("KeyboardShortcuts", "https://example.com/ks",
                                                  "MIT License"),
                      VellAboutView::LicenseEntry("KeyboardShortcuts", "https://example.com/ks2",
                                                  "MIT License, second copy")};
        v.feedbackExtraAttachments = {{"menubar.rectangle", "Menu bar state snapshot"}};
        return v;
    }
    void channel(std::optional<std::string> value) {
        nlohmann::json& info = *desktop.context().mainBundle.infoDictionary;
        if (value)
            info["VellDistributionChannel"] = *value;
        else
            info.erase("VellDistributionChannel");
    }
    NodeRef rowButton(const std::string& rowId) {
        return ui().find(by::kind(NodeKind::button).within(by::explicitId(rowId)));
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (auto& row : ui().findAll(by::type("CompactRow")))
            out.push_back(row.find(by::kind(NodeKind::text)).text());
        return out;
    }
    std::vector<std::string> opened() { return desktop.desktop().openedURLs(); }
};

TEST_F(AboutViewTest, VersionLineFollowsTheOverrideThenTheBundle) {
    struct Row {
        const char* name;
        nlohmann::json version;
        std::optional<std::string> override;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"bundle version", "2.4.1", std::nullopt, "Version 2.4.1"},
        {"blank override ignored", "2.4.1", "   ", "Version 2.4.1"},
        {"override kept with its spaces", "2.4.1", " Beta 3 ", " Beta 3 "},
        {"untrimmed bundle version", " 2.4 ", std::nullopt, "Version  2.4 "},
        {"blank bundle version", "  ", std::nullopt, "Shared Source of Truth"},
        {"version not text", 2, std::nullopt, "Shared Source of Truth"},
        {"no version", nullptr, std::nullopt, "Shared Source of Truth"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        nlohmann::json info = nlohmann::json::object();
        if (!row.version.is_null())
            info["CFBundleShortVersionString"] = row.version;
        platform::appkit::Bundle bundle("com.tovelin.app", "/Applications/Tovelin.app", info);
        EXPECT_EQ(VellAboutView::versionLine(bundle, row.override), row.expected);
    }
}

TEST_F(AboutViewTest, RowsDependOnNoticesAndDistributionChannel) {
    struct Row {
        const char* name;
        std::optional<std::string> channel;
        bool withLicenses;
        std::vector<std::string> labels;
    };
    const std::vector<Row> rows = {
        {"direct, with notices",
         "direct",
         true,
         {"GitHub", "More Apps", "Licenses", "Report a Bug", "View Issues", "Donate"}},
        {"no channel, no notices",
         std::nullopt,
         false,
         {"GitHub", "More Apps", "Report a Bug", "View Issues", "Donate"}},
        {"unknown channel",
         "sideloaded",
         false,
         {"GitHub", "More Apps", "Report a Bug", "View Issues", "Donate"}},
        {"App Store", "app-store", false, {"GitHub", "More Apps", "Report a Bug", "View Issues"}},
        {"the other store",
         "setapp",
         true,
         {"GitHub", "More Apps", "Licenses", "Report a Bug", "View Issues"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        channel(row.channel);
        auto v = about();
        if (!row.withLicenses)
            v.licenses.clear();
        show(view(v));
        EXPECT_EQ(labels(), row.labels);
        EXPECT_EQ(ui().findAll(by::type("CompactDivider")).size(), row.labels.size() - 1);
        EXPECT_EQ(ui().exists(by::id("sticky-donate")), row.labels.back() == "Donate");
    }
}

TEST_F(AboutViewTest, RowsOpenTheProjectPages) {
    channel(std::nullopt);
    show(view(about(false)));
    for (const char* row : {"links.primary", "links.moreApps", "links.report", "links.support"}) {
        EXPECT_OK(rowButton(row).press());
        settle();
    }
    EXPECT_OK(ui().find(by::id("sticky-donate")).press());
    const std::string repository = VellAboutView::repositoryBaseURL() + "Tovelin";
    EXPECT_EQ(opened(), (std::vector<std::string>{repository, VellAboutView::moreAppsURL(),
                                                  repository + "/issues", repository + "/issues",
                                                  VellDonation::url()}));
    EXPECT_EQ(ui().find(by::id("sticky-donate")).tooltip(), "Donate on GitHub Sponsors");
    EXPECT_EQ(ui().find(by::id("sticky-donate")).label(), "Donate");

    // Actions given by the caller take the first and fifth rows' titles and addresses.
    auto v = about(false);
    v.primaryAction = VellAboutView::ActionLink{"Website", "https://example.com/site"};
    v.supportAction = VellAboutView::ActionLink{"Help", "https://example.com/help"};
    show(view(v));
    EXPECT_EQ(labels().front(), "Website");
    EXPECT_FALSE(ui().exists(by::text("GitHub")));
    EXPECT_OK(rowButton("links.primary").press());
    EXPECT_OK(rowButton("links.support").press());
    EXPECT_EQ(opened().back(), "https://example.com/help");
    EXPECT_EQ(opened()[opened().size() - 2], "https://example.com/site");
}

TEST_F(AboutViewTest, NoticesSheetListsEachEntryAndClosesOnReturn) {
    show(view(about()));
    EXPECT_OK(rowButton("links.licenses").press());
    settle();
    ASSERT_TRUE(ui().exists(by::text("Third-Party Licenses")));
    EXPECT_EQ(ui().findAll(by::text("KeyboardShortcuts")).size(), 2u);
    EXPECT_TRUE(ui().exists(by::text("MIT License, second copy")));
    EXPECT_OK(ui().find("Open Source").press());
    EXPECT_EQ(opened().back(), "https://example.com/ks");
    EXPECT_TRUE(ui().key(KeyEquivalent::returnKey()));
    settle();
    EXPECT_FALSE(ui().exists(by::text("Third-Party Licenses")));
}

TEST_F(AboutViewTest, ReportOpensTheIssueSheetWithTheExtraAttachment) {
    show(view(about()));
    EXPECT_OK(rowButton("links.report").press());
    settle();
    EXPECT_TRUE(ui().exists(by::text("Report an Issue")));
    EXPECT_TRUE(ui().exists(by::text("Menu bar state snapshot")));
    EXPECT_TRUE(opened().empty());
    EXPECT_OK(ui().find("Cancel").press());
    settle();
    EXPECT_FALSE(ui().exists(by::text("Report an Issue")));
}

TEST_F(AboutViewTest, StickyDonateButtonOpensItsOwnAddressFromTheCorner) {
    show(VStack(stickyDonateButton(Rectangle().frame(300, 200).testId("content"),
                                   "https://example.com/give", 0, 0)),
         Size{300, 200});
    auto button = ui().find(by::id("sticky-donate"));
    auto content = ui().find(by::id("content"));
    EXPECT_DOUBLE_EQ(button.frame().maxX(), content.frame().maxX());
    EXPECT_DOUBLE_EQ(button.frame().maxY(), content.frame().maxY());
    EXPECT_DOUBLE_EQ(content.frame().width(), 300);
    EXPECT_OK(button.press());
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.com/give"}));
}

TEST_F(AboutViewTest, PhilosophyCardsShowTheirLines) {
    show(view(VellPromiseView{{"Your data stays here.", "Open code."}, {}, {"Calm."}}),
         Size{900, 600});
    EXPECT_TRUE(ui().exists(by::text("Our Vell Philosophy")));
    std::string verse;
    for (const auto& run : ui().find(by::id("promise-verse-second-line")).children())
        verse += run.text();
    EXPECT_EQ(verse, "but of power and of love and of a sound mind.\"");
    auto cards = ui().findAll(by::type("VellPillarCard"));
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[1].findAll(by::symbol("checkmark")).size(), 0u);
    EXPECT_EQ(cards[0].findAll(by::symbol("checkmark")).size(), 2u);
    EXPECT_DOUBLE_EQ(cards[0].frame().width(), cards[1].frame().width());
    EXPECT_DOUBLE_EQ(cards[1].frame().width(), cards[2].frame().width());
    // Shorter cards sit centred beside the tallest.
    EXPECT_LT(cards[1].frame().height(), cards[0].frame().height());
    EXPECT_NEAR(cards[1].frame().midY(), cards[0].frame().midY(), 0.5);
}

}  // namespace
}  // namespace tovelin
