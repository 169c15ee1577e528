// The application picker through the view layer's input: the chosen applications' rows and their
// names, the sheet of running applications (which are offered, in what order), toggling there,
// the search, and closing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SettingsUiTestSupport.h"
#include "settingsui/AppPickerView.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using ::testing::ElementsAre;

platform::desktop::Scenario runningApps() {
    return ScenarioBuilder()
        .laptop()
        .app("com.example.zebra", "Zebra")
        .app("com.example.atlas", "atlas")
        .app("com.example.mail", "Mail")
        .front()
        .app("com.example.mail", "Mail")  // a second instance: offered once
        .build();
}

class AppPickerViewTest : public SettingsViewTest {
  protected:
    AppPickerViewTest() : SettingsViewTest(runningApps()) {
        platform::desktop::ApplicationSpec daemon;
        daemon.bundleIdentifier = "com.example.daemon";
        daemon.name = "Daemon";
        daemon.activationPolicy = 2;  // prohibited: a background process
        desktop.desktop().launch(daemon);
        show(view(AppPickerView{Binding<std::vector<std::string>>::to(&chosen), "Select Apps"}));
    }
    /// Writes to the plain vector do not announce themselves: render after each.
    void refresh() {
        host->invalidate();
        settle();
    }
    std::vector<std::string> offered() {
        std::vector<std::string> names;
        for (auto& row :
             ui().findAll(by::kind(NodeKind::button).within(by::kind(NodeKind::scroll))))
            names.push_back(row.label());
        return names;
    }
    NodeRef offeredRow(const std::string& name) {
        return ui().find(
            by::kind(NodeKind::button).withLabel(name).within(by::kind(NodeKind::scroll)));
    }

    std::vector<std::string> chosen;
};

TEST_F(AppPickerViewTest, TheSheetOffersRunningApplicationsAndTogglesThem) {
    EXPECT_TRUE(ui().exists(by::text("None selected")));
    EXPECT_TRUE(ui().exists(by::text("If these apps open")));
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Add App…")).press());
    settle();
    EXPECT_TRUE(ui().exists(by::text("Select Apps")));
    // Names in the locale's order, case aside; no background processes; one row per application.
    auto names = offered();
    auto position = [&](const std::string& name) {
        return std::find_if(names.begin(), names.end(),
                            [&](const std::string& n) { return n.starts_with(name); }) -
               names.begin();
    };
    EXPECT_LT(position("atlas"), position("Mail"));
    EXPECT_LT(position("Mail"), position("Zebra"));
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("Mail"); }),
              1);
    EXPECT_EQ(position("Daemon"), static_cast<long>(names.size()));
    auto icon = ui().find(by::kind(NodeKind::image).within(by::kind(NodeKind::scroll)));
    EXPECT_EQ(icon.frame().size, (platform::Size{24, 24}));

    EXPECT_OK(offeredRow("Mail").press());
    refresh();
    EXPECT_THAT(chosen, ElementsAre("com.example.mail"));
    EXPECT_TRUE(ui().exists(by::symbol("checkmark").within(by::kind(NodeKind::scroll))));
    EXPECT_OK(offeredRow("Zebra").press());
    refresh();
    EXPECT_THAT(chosen, ElementsAre("com.example.mail", "com.example.zebra"));
    EXPECT_OK(offeredRow("Mail").press());
    refresh();
    EXPECT_THAT(chosen, ElementsAre("com.example.zebra"));
    EXPECT_TRUE(ui().exists(by::text("Select Apps")));  // the sheet stays open

    // The search matches names whatever their case, never identifiers; clearing shows all.
    EXPECT_OK(ui().find(by::kind(NodeKind::textField)).replaceText("ZEB"));
    settle();
    EXPECT_EQ(offered().size(), 1u);
    EXPECT_OK(ui().find(by::kind(NodeKind::textField)).replaceText("example"));
    settle();
    EXPECT_TRUE(offered().empty());
    EXPECT_OK(ui().find(by::kind(NodeKind::textField)).replaceText(""));
    settle();
    EXPECT_GE(offered().size(), 3u);

    EXPECT_TRUE(ui().key(KeyEquivalent::escape()));  // Done
    settle();
    EXPECT_FALSE(ui().exists(by::text("Select Apps")));
    EXPECT_TRUE(ui().exists(by::text("Zebra")));  // the chosen row, by its running name
}

TEST_F(AppPickerViewTest, ChosenRowsAreNamedAndRemovedWhole) {
    chosen = {"com.example.zebra", "com.vendor.notrunning", "...", "com.example.zebra"};
    refresh();
    EXPECT_FALSE(ui().exists(by::text("None selected")));
    EXPECT_EQ(ui().findAll(by::text("Zebra")).size(), 2u);
    EXPECT_TRUE(ui().exists(by::text("notrunning")));
    EXPECT_TRUE(ui().exists(by::text("...")));
    EXPECT_EQ(ui().findAll(by::tooltip("Remove this app")).size(), 4u);
    EXPECT_OK(ui().find(by::tooltip("Remove this app")).press());
    refresh();
    EXPECT_THAT(chosen, ElementsAre("com.vendor.notrunning", "..."));
    EXPECT_EQ(AppPickerView::appName("com.example.mail"), "Mail");
    EXPECT_EQ(AppPickerView::appName(""), "");
}

}  // namespace
}  // namespace tovelin::test
