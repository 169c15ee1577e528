// The state report: its value formats, and the report of a manager whose own status items stand on
// the simulated menu bar (hidden, then expanded) or do not exist at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ManagerTestSupport.h"
#include "automation/StateReport.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Registry.h"

namespace tovelin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(StateReportFormatTest, FramesAndIndentation) {
    EXPECT_EQ(describeFrame(platform::Rect{1200, 1095.5, 22, 24}),
              "x=1200.0 y=1095.5 w=22.0 h=24.0");
    EXPECT_EQ(describeFrame(platform::Rect{-1512.25, 0, 0, 0}), "x=-1512.2 y=0.0 w=0.0 h=0.0");
    EXPECT_EQ(describeFrame(std::nullopt), "nil");

    struct Row {
        const char* text;
        int n;
        const char* expected;
    };
    const Row rows[] = {
        {"a: 1\n  b: 2", 4, "    a: 1\n      b: 2"},
        {"a\n\nb", 4, "    a\n    \n    b"},  // an empty line becomes the spaces alone
        {"", 2, "  "},
        {"a\n", 2, "  a\n  "},
        {"a", 0, "a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(indentLines(row.text, row.n), row.expected);
    }
}

class StateReportTest : public ManagerTest {
  protected:
    ~StateReportTest() override { platform::Registry::install<MenuBarManager>(nullptr); }

    std::string report() { return stateReportText(*manager); }
    /// The value of the first line that starts with `key` + ": " (indentation included).
    std::string value(const std::string& key) {
        const std::string text = report();
        const std::string prefix = key + ": ";
        std::size_t at = 0;
        if (text.rfind(prefix, 0) != 0) {
            at = text.find('\n' + prefix);
            if (at == std::string::npos)
                return "<missing " + key + ">";
            ++at;
        }
        std::size_t start = at + prefix.size();
        return text.substr(start, text.find('\n', start) - start);
    }
};

TEST_F(StateReportTest, LiveItemsWhileHiddenPassTheOrderCheck) {
    makeManagerWithStatusItems();
    ASSERT_EQ(manager->hidingService->state.peek(), HidingState::hidden);
    const std::string text = report();

    EXPECT_EQ(text.rfind("hidingState: hidden\nisAnimating: false\ndelimiterConfigured: true\n", 0),
              0u);
    EXPECT_EQ(value("delimiterLength"), "10000.0");
    EXPECT_EQ(value("accessibilityGranted"), "true");
    EXPECT_THAT(text, HasSubstr("accessibilityGranted: true\n\nseparatorOriginX: "));
    EXPECT_THAT(text, HasSubstr("mainIconLeftEdgeX: "));
    EXPECT_EQ(value("mainStatusItemVisible"), "true");

    // The long separator's window is off the menu bar, but the order check vouches for it.
    EXPECT_EQ(value("  mainWindowValid"), "true");
    EXPECT_EQ(value("  separatorWindowValid"), "false");
    EXPECT_EQ(value("  hiddenCollapsedSeparatorHealthy"), "true");
    EXPECT_EQ(value("  startupItemsValid"), "true");
    EXPECT_EQ(value("  systemMenuBarSuppressionHint"), "none");
    EXPECT_EQ(value("  visibilityOverrideCount"), "0");
    EXPECT_EQ(value("  visibilityOverrides"), "none");

    // The main button's section carries its screen; the missing always-hidden one reads empty.
    EXPECT_THAT(text, HasSubstr("\n\nmainButton:\n  identifier: "));
    EXPECT_THAT(value("  windowFrame"),
                ::testing::MatchesRegex("x=[0-9.]+ y=[0-9.]+ w=[0-9.]+ h=[0-9.]+"));
    EXPECT_NE(value("  screen"), "nil");
    EXPECT_THAT(text,
                HasSubstr("\n\nalwaysHiddenSeparatorButton:\n  identifier: nil\n  action: nil\n"
                          "  hasTarget: false\n  windowFrame: nil\n\nprefsForensics:\n"));

    EXPECT_EQ(value("  bundleIdentifier"), "com.tovelin.app");
    EXPECT_EQ(value("  autosaveVersion"), "7");  // nothing stored
    EXPECT_EQ(value("  currentScreenWidth"), "1512.0");
    EXPECT_EQ(value("  currentScreenCount"), "1");
    EXPECT_EQ(value("  currentWidthBucket"), "1512");
    EXPECT_EQ(value("  rehideDelay"), "5.0s");
    EXPECT_EQ(value("  findIconRehideDelay"), "15.0s");
    EXPECT_EQ(value("  dividerStyle"), "slash");
    EXPECT_EQ(value("  menuBarSpacing"), "default");

    // The diagnostics blocks stand four spaces in, their fields six; the text ends on its last
    // line.
    EXPECT_THAT(text, HasSubstr("\n\ndiagnostics:\n    accessibility:\n      "));
    EXPECT_THAT(text, HasSubstr("\n    lastActivation:\n      "));
    EXPECT_THAT(text, HasSubstr("\n    secondMenuBar:\n      "));
    EXPECT_NE(text.back(), '\n');
}

TEST_F(StateReportTest, ExpandedItemsRestOnTheSeparatorWindowAndStoredValuesShow) {
    makeManagerWithStatusItems();
    auto shown = platform::spawn(
        [](std::shared_ptr<HidingService> hiding) -> platform::Async<void> {
            co_await hiding->show();
        },
        manager->hidingService);
    desktop.runUntil([&] { return shown.isDone(); }, 5);
    desktop.runFor(1);
    auto defaults = platform::UserDefaults::standard();
    (void)defaults.set("Tovelin_AutosaveVersion", platform::PropertyList(std::int64_t{9}));
    (void)defaults.set("Tovelin_CalibratedScreenWidth", platform::PropertyList(1511.5));
    (void)defaults.set(StatusBarController::positionBackupKey(1511.5, "main"),
                       platform::PropertyList(std::int64_t{245}));
    manager->settings.modify([](TovelinSettings& s) {
        s.rehideDelay = 2.5;
        s.menuBarSpacing = 4;
        s.dividerStyle = TovelinSettings::DividerStyle::pipeThin;
        s.alwaysHiddenPinnedItemIds = {"a", "b"};
    });

    EXPECT_EQ(value("hidingState"), "expanded");
    EXPECT_EQ(value("  hiddenCollapsedSeparatorHealthy"), "false");
    EXPECT_EQ(value("  separatorWindowValid"), "true");
    EXPECT_EQ(value("  startupItemsValid"), "true");
    EXPECT_EQ(value("delimiterLength"), "20.0");
    EXPECT_EQ(value("  autosaveVersion"), "9");
    EXPECT_EQ(value("  calibratedScreenWidth"), "1511.5");
    EXPECT_EQ(value("  storedWidthBucket"), "1512");  // halves away from zero
    EXPECT_EQ(value("  displayBackupStoredMain"), "245");
    EXPECT_EQ(value("  displayBackupStoredSeparator"), "nil");
    EXPECT_EQ(value("  rehideDelay"), "2.5s");
    EXPECT_EQ(value("  menuBarSpacing"), "4");
    EXPECT_EQ(value("  dividerStyle"), "pipeThin");
    EXPECT_EQ(value("  alwaysHiddenPinnedItemCount"), "2");
}

TEST_F(StateReportTest, WithoutStatusItemsEveryUnknownReadsNil) {
    makeManager();
    const std::string text = report();
    EXPECT_EQ(value("mainStatusItemVisible"), "false");
    EXPECT_EQ(value("statusMenuItemCount"), "0");
    EXPECT_EQ(value("  startupItemsValid"), "false");
    // Invalid, but nothing lies off the menu bar: no hint.
    EXPECT_EQ(value("  systemMenuBarSuppressionHint"), "none");
    EXPECT_THAT(text,
                HasSubstr("mainButton:\n  identifier: nil\n  action: nil\n  hasTarget: false\n"
                          "  windowFrame: nil\n  screen: nil\n"));
    EXPECT_EQ(value("  main"), "nil");
    EXPECT_THAT(text, Not(HasSubstr("\n\n\n")));
}

TEST_F(StateReportTest, TheCollectorBuildsTheSharedManagersReportOnTheMainThread) {
    makeManagerWithStatusItems();
    platform::Registry::install<MenuBarManager>(manager);
    std::string collected;
    auto run = platform::spawn(
        [](std::string* out) -> platform::Async<void> {
            std::string text = co_await collectStateReport();
            *out = text;
        },
        &collected);
    desktop.runUntil([&] { return run.isDone(); }, 5);
    EXPECT_EQ(collected, report());
}

}  // namespace
}  // namespace tovelin::test
