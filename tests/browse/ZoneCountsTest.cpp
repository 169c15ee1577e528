// What the browse windows and the Health tab count agrees with the zone listing a script reads
// (`list icon zones`) and with where the icons really stand on the desktop: at rest with the
// icons hidden, an icon the Always Hidden section took in without a pin counts as Always Hidden
// everywhere. The Health tab's Create saves a restore point at rest, with the icons hidden.
#include <gtest/gtest.h>

#include <map>

#include "BrowseDesktop.h"
#include "automation/HealthSettingsView.h"
#include "automation/ScriptIconLookup.h"
#include "browse/SearchWindowController.h"
#include "support/DesktopTruth.h"
#include "support/ExpectOk.h"

namespace tovelin::test {
namespace {

namespace ui = platform::ui;
namespace by = ui::by;

/// Icons per zone, the clock and Control Center (which no window counts) left out.
struct Counts {
    std::size_t visible = 0, hidden = 0, alwaysHidden = 0;
    bool operator==(const Counts&) const = default;
};
void PrintTo(const Counts& c, std::ostream* out) {
    *out << "{visible " << c.visible << ", hidden " << c.hidden << ", always hidden "
         << c.alwaysHidden << "}";
}

class ZoneCountsTest : public BrowseDesktopTest {
  protected:
    ZoneCountsTest() {
        // The section switched on at the launch takes in the icon left of every other without
        // pinning it.
        stored.alwaysHiddenSectionEnabled = true;
        stored.secondMenuBarShowAlwaysHidden = true;
    }
    ~ZoneCountsTest() override {
        if (host)
            host->teardown();
    }

    /// What `list icon zones` answers now.
    Counts listing() {
        Counts c;
        for (const auto& entry : listingScriptIconEntries()) {
            if (entry.app.isUnmovableSystemItem())
                continue;
            (entry.zone == ScriptIconZone::visible  ? c.visible
             : entry.zone == ScriptIconZone::hidden ? c.hidden
                                                    : c.alwaysHidden)++;
        }
        return c;
    }
    /// Where the owners' icons stand, by the desktop's own truth.
    Counts truth() {
        Counts c;
        for (const auto& [name, section] : readMenuBar(desktop.desktop()).sections())
            (section == Section::visible  ? c.visible
             : section == Section::hidden ? c.hidden
                                          : c.alwaysHidden)++;
        return c;
    }
    /// The second menu bar's row headers: each row's title is followed by its count.
    std::size_t rowCount(const std::string& title) {
        const auto row = browseView().find(by::id("secondMenuBar.row." + title));
        if (!row.exists())
            return 0;
        const auto texts = row.findAll(by::kind(ui::NodeKind::text));
        for (std::size_t i = 0; i + 1 < texts.size(); ++i)
            if (texts[i].text() == title)
                return std::stoul(texts[i + 1].text());
        return 0;
    }
    /// The Health tab, hosted on its own.
    ui::Inspector& healthTab() {
        host = ui::Host::make(ui::view(HealthSettingsView{}));
        host->setProposedSize(platform::Size{720, 2400});
        inspector = std::make_unique<ui::Inspector>(host);
        settleTab();
        return *inspector;
    }
    void settleTab() {
        desktop.runFor(1);
        inspector->flush();
    }
    /// The trailing text of the Health tab's row labelled so.
    std::string rowValue(const std::string& label) {
        for (auto& row : inspector->findAll(by::type("CompactRow")))
            if (row.find(by::text(label))) {
                auto texts = row.findAll(by::kind(ui::NodeKind::text));
                return texts.empty() ? "" : texts.back().text();
            }
        return "";
    }

    std::shared_ptr<ui::Host> host;
    std::unique_ptr<ui::Inspector> inspector;
};

TEST_F(ZoneCountsTest, TheSecondMenuBarsRowsCountWhatTheListingLists) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const Counts atRest = truth();
    ASSERT_EQ(atRest.alwaysHidden, 1u);  // the deep icon, unpinned
    EXPECT_EQ(listing(), atRest);

    openBrowseWindow(SearchWindowMode::secondMenuBar);
    desktop.runFor(2);
    auto rows = [&] {
        return Counts{rowCount("Visible"), rowCount("Hidden"), rowCount("Always Hidden")};
    };
    EXPECT_EQ(rows(), atRest);
    EXPECT_EQ(listing(), atRest);
    // With the hidden icons shown the strip reads the bar again and counts the same.
    showIcons();
    desktop.runFor(2);
    EXPECT_EQ(rows(), atRest);
    EXPECT_EQ(listing(), atRest);
}

TEST_F(ZoneCountsTest, TheHealthTabCountsWhatTheListingLists) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    const Counts listed = listing();
    EXPECT_EQ(listed, truth());
    healthTab();
    EXPECT_EQ(rowValue("Visible / Hidden"),
              std::to_string(listed.visible + 2) + " / " + std::to_string(listed.hidden));
    EXPECT_EQ(rowValue("Always Hidden"), std::to_string(listed.alwaysHidden));
}

// At rest the separator is stretched and its place only cached: Create shows the icons for the
// moment it needs live positions, saves, and hides them again.
TEST_F(ZoneCountsTest, CreateSavesARestorePointWhileTheIconsRestHidden) {
    launch();
    ASSERT_EQ(state(), HidingState::hidden);
    healthTab();
    ASSERT_OK(inspector->find(by::kind(ui::NodeKind::button).withLabel("Create")).press());
    ASSERT_TRUE(desktop.runUntil(
        [&] { return manager->settings.peek().layoutRescueRestorePoint.has_value(); }, 10));
    settleTab();
    EXPECT_TRUE(inspector->exists(by::text("Restore point saved.")));
    EXPECT_TRUE(desktop.runUntil([&] { return state() == HidingState::hidden; }, 10));
    desktop.runFor(1);
    EXPECT_TRUE(readMenuBar(desktop.desktop()).inSight(Section::hidden).empty());
}

}  // namespace
}  // namespace tovelin::test
