// Other managers' preference files, in the formats they write them (tests/import/files: a
// Bartender 5 profile in XML, a Bartender 3 order in a binary list, Ice's defaults in a binary
// list and its export in XML), imported through the settings window as a person does: judged by
// where each icon stands on the desktop afterwards, on a flat screen and on the notched laptop,
// and by what the alerts say.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "import/BartenderImportService.h"
#include "import/ImportTestSupport.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/desktop/InputWorld.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "settingsui/GeneralSettingsView.h"
#include "support/DesktopTruth.h"
#include "support/ExpectOk.h"
#include "support/TestData.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using platform::appkit::AlertContent;
using platform::appkit::ModalSession;

/// The default desktop without its top-bar host (its icons stand in its own bar), on the notched
/// laptop or on the same screen without the housing.
platform::desktop::Scenario desktopOf(bool notched) {
    platform::desktop::Scenario s = platform::desktop::Scenario::defaultDesktop();
    std::erase_if(s.applications, [](const auto& a) { return a.topBarHost; });
    if (!notched)
        s.screens[0].cameraHousing.reset();
    return s;
}

/// A user with an always-hidden layout: the section is on.
TovelinSettings withAlwaysHidden() {
    TovelinSettings s = MoveScenarioTest::storedSettings();
    s.alwaysHiddenSectionEnabled = true;
    return s;
}

/// Where a file puts each icon (by the desktop's own name for it).
using Placements = std::map<std::string, Section>;

/// The Bartender 5 profile: three identifier forms, a name with a space, bare owners, two
/// Control Center entries, "Item-<n>" indexes, an application that does not run and one of
/// Bartender's own items.
const Placements kBartender5 = {
    {"com.example.dropsync.status", Section::visible},
    {"com.example.daypeek.today", Section::visible},
    {"com.example.keyvault.lock", Section::visible},
    {"com.apple.menuextra.battery", Section::visible},
    {"com.apple.menuextra.wifi", Section::visible},
    {"com.example.quicknote.menu", Section::hidden},
    {"com.example.statmon-Item-0", Section::hidden},
    {"com.example.statmon-Item-1", Section::alwaysHidden},
    {"com.example.lingo.translate", Section::alwaysHidden},
};

/// The Bartender 3 order: bare owners, a name, the index of an icon without an identifier, and
/// an icon that exists only as a window (moved by its window).
const Placements kBartender3 = {
    {"com.example.weatherly.temp", Section::visible},
    {"com.example.powerpal.gauge", Section::visible},
    {"com.example.dropsync.status", Section::hidden},
    {"com.example.clipkeep|ClipKeep", Section::hidden},
    {"com.example.legacytray|LegacyTray", Section::hidden},
    {"com.example.snapit.capture", Section::alwaysHidden},
};

class ImportFilesTest : public MoveScenarioTest {
  protected:
    explicit ImportFilesTest(bool notched)
        : MoveScenarioTest(desktopOf(notched), withAlwaysHidden()) {}
    ~ImportFilesTest() override {
        if (host)
            host->teardown();
    }

    static std::string file(const std::string& name) {
        return testDataPath("import/files/" + name);
    }

    // ---- The settings window, as a person uses it --------------------------------------------
    /// Opens the Control tab; every open panel is answered with `chosen`, every alert is kept
    /// and answered by `answer` (its first button unless told otherwise).
    void openSettings() {
        host = Host::make(view(GeneralSettingsView{}));
        host->setProposedSize(platform::Size{720, 2400});
        inspector = std::make_unique<Inspector>(host);
        inspector->flush();
        platform::appkit::Application::shared()->modals().setHandler([this](ModalSession& s) {
            if (s.panel()) {
                EXPECT_OK(s.choose({chosen}));
                return;
            }
            alerts.push_back(*s.alert());
            EXPECT_OK(s.clickButton(answer ? answer(*s.alert()) : 0));
        });
    }
    void press(const std::string& title) {
        EXPECT_OK(inspector->find(by::kind(NodeKind::button).withLabel(title)).press());
        desktop.runUntilIdle();
        inspector->flush();
    }
    /// Runs until `count` alerts were shown (a virtual four minutes at most).
    void untilAlerts(std::size_t count) {
        EXPECT_TRUE(desktop.runUntil([&] { return alerts.size() >= count; }, 240))
            << "alerts: " << alerts.size();
        desktop.runFor(1);
    }
    /// "Import Bartender...", the preview, its Import, and the one result alert.
    AlertContent importBartender(const std::string& path) {
        chosen = path;
        alerts.clear();
        press("Import Bartender...");
        EXPECT_TRUE(desktop.runUntil(
            [&] {
                inspector->flush();
                return inspector->exists(by::text("Source"));
            },
            30))
            << "no preview";
        press("Import");
        untilAlerts(1);
        EXPECT_EQ(alerts.size(), 1u);
        return alerts.empty() ? AlertContent{} : alerts.back();
    }

    // ---- The desktop's truth -------------------------------------------------------------------
    /// Every icon in the section the file gives it, a Visible one in sight where it settles.
    void expectPlaced(const Placements& placements) {
        desktop.runFor(1);
        const MenuBarTruth truth = readMenuBar(*desktop.desktopPointer());
        const auto sections = truth.sections();
        const auto visible = truth.inSightToStay(Section::visible);
        for (const auto& [icon, section] : placements) {
            SCOPED_TRACE(icon);
            ASSERT_TRUE(sections.contains(icon));
            EXPECT_EQ(sections.at(icon), section);
            if (section == Section::visible) {
                EXPECT_NE(std::find(visible.begin(), visible.end(), icon), visible.end())
                    << "not in sight";
            }
        }
        expectHiddenZoneOffScreen("after the import");
    }

    // ---- The Always Hidden section ------------------------------------------------------------
    static platform::Async<bool> alwaysHiddenMove(std::shared_ptr<MenuBarManager> manager,
                                                  MenuBarAlwaysHiddenIconMoveWorkflow::Request r) {
        bool moved = co_await manager->moveQueueWorkflow().moveAfterActiveMove(std::move(r), true);
        co_return moved;
    }
    /// A person's move of the icon into Always Hidden.
    void intoAlwaysHidden(const std::string& identifier) {
        const RunningApp icon = app(identifier);
        MenuBarAlwaysHiddenIconMoveWorkflow::Request request;
        request.bundleID = icon.bundleId;
        request.menuExtraId = icon.menuExtraIdentifier;
        request.statusItemIndex = icon.statusItemIndex;
        request.physicalMoveOrigin = MenuBarPhysicalMoveOrigin::explicitUserAction;
        auto task = platform::spawn(alwaysHiddenMove, manager, request);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
        desktop.runFor(1);
    }
    /// The icons the desktop shows in Always Hidden that the scan knows, by the names the scan
    /// gives them.
    std::vector<std::string> alwaysHiddenNames() {
        auto lookup = platform::spawn(BartenderImportService::makeItemLookup);
        EXPECT_TRUE(desktop.runUntil([&] { return lookup.isDone(); }, 30));
        const auto scanned = lookup.result().value_or(BartenderImportService::MenuBarItemLookup{});
        std::vector<std::string> names;
        for (const auto& [icon, section] : readMenuBar(*desktop.desktopPointer()).sections()) {
            if (section != Section::alwaysHidden)
                continue;
            for (const auto& position : scanned.items) {
                const RunningApp& a = position.app;
                if (a.menuExtraIdentifier ? *a.menuExtraIdentifier == icon
                                          : a.bundleId + "|" + a.name == icon)
                    names.push_back(a.name);
            }
        }
        return names;
    }
    void showHiddenIcons(bool shown) {
        auto task = platform::spawn([](std::shared_ptr<HidingService> h,
                                       bool show) { return show ? h->show() : h->hide(); },
                                    manager->hidingService, shown);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 10));
        manager->hidingService->cancelRehide();
        desktop.runFor(1);
    }

    /// An Ice file that turns the section off while it holds icons asks first, naming them:
    /// kept, they stay out of sight when the hidden icons show; turned off, they join Hidden.
    void iceAsksBeforeTheSectionGoes() {
        start();
        // Two icons that stand right of the camera housing while every section is shown.
        intoAlwaysHidden("com.example.dropsync.status");
        intoAlwaysHidden("com.example.quicknote.menu");
        const std::vector<std::string> held = alwaysHiddenNames();
        ASSERT_GE(held.size(), 2u);
        openSettings();
        struct Row {
            const char* file;
            bool turnOff;
        };
        for (const Row row : {Row{"ice-defaults-section-off.plist", false},
                              Row{"ice-export-section-off.plist", true}}) {
            SCOPED_TRACE(row.file);
            answer = [&](const AlertContent& a) {
                return a.messageText == "Turn Off the Always Hidden Section?" && row.turnOff ? 1u
                                                                                             : 0u;
            };
            chosen = file(row.file);
            alerts.clear();
            press("Import Ice...");
            untilAlerts(2);
            ASSERT_EQ(alerts.size(), 2u);
            EXPECT_EQ(alerts[0].messageText, "Turn Off the Always Hidden Section?");
            EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Keep It On", "Turn It Off"}));
            EXPECT_NE(alerts[0].informativeText.find("Its " + std::to_string(held.size()) +
                                                     " icons would then show"),
                      std::string::npos)
                << alerts[0].informativeText;
            for (const std::string& name : held)
                EXPECT_NE(alerts[0].informativeText.find(name), std::string::npos) << name;
            EXPECT_EQ(alerts[1].messageText, "Ice Import Complete");
            EXPECT_TRUE(manager->settings.peek().showOnHover);
            EXPECT_EQ(manager->settings.peek().alwaysHiddenSectionEnabled, !row.turnOff);

            const std::vector<std::string> heldNow = alwaysHiddenNames();
            showHiddenIcons(true);
            const auto inSight =
                readMenuBar(*desktop.desktopPointer()).inSightToStay(Section::alwaysHidden);
            showHiddenIcons(false);
            if (!row.turnOff) {
                EXPECT_NE(
                    alerts[1].informativeText.find("Kept:\n  Always-hidden section: on (it holds " +
                                                   std::to_string(held.size()) + " icons)"),
                    std::string::npos)
                    << alerts[1].informativeText;
                EXPECT_EQ(heldNow, held);
                EXPECT_TRUE(inSight.empty());
            } else {
                EXPECT_NE(alerts[1].informativeText.find("  Always-hidden section: off"),
                          std::string::npos);
                EXPECT_TRUE(heldNow.empty());
            }
        }
    }

    /// Icons the person put in Always Hidden leave it for the sections the file gives them, as
    /// the Icon Panel's moves out of Always Hidden take them.
    void iconsLeaveAlwaysHiddenWhereTheFileSays() {
        start();
        intoAlwaysHidden("com.example.daypeek.today");
        intoAlwaysHidden("com.example.quicknote.menu");
        const auto held = readMenuBar(*desktop.desktopPointer()).sections();
        ASSERT_EQ(held.at("com.example.daypeek.today"), Section::alwaysHidden);
        ASSERT_EQ(held.at("com.example.quicknote.menu"), Section::alwaysHidden);
        openSettings();
        const AlertContent alert = importBartender(file("bartender5-profiles.plist"));
        EXPECT_EQ(alert.messageText, "Bartender Import Complete") << alert.informativeText;
        expectPlaced(kBartender5);
    }

    std::string chosen;
    std::function<std::size_t(const AlertContent&)> answer;
    std::vector<AlertContent> alerts;
    std::shared_ptr<Host> host;
    std::unique_ptr<Inspector> inspector;
};

class FlatScreenImportTest : public ImportFilesTest {
  protected:
    FlatScreenImportTest() : ImportFilesTest(false) {}
};

class NotchedLaptopImportTest : public ImportFilesTest {
  protected:
    NotchedLaptopImportTest() : ImportFilesTest(true) {}
};

struct BartenderFile {
    const char* name;
    const Placements* placements;
};
const BartenderFile kBartenderFiles[] = {
    {"bartender5-profiles.plist", &kBartender5},
    {"bartender3-order.plist", &kBartender3},
};

// Each file puts every icon it names where it says; the alert says the import is complete.
TEST_F(FlatScreenImportTest, EveryIconOfTheFileStandsWhereItSays) {
    start();
    openSettings();
    for (const BartenderFile& f : kBartenderFiles) {
        SCOPED_TRACE(f.name);
        const AlertContent alert = importBartender(file(f.name));
        EXPECT_EQ(alert.messageText, "Bartender Import Complete");
        EXPECT_EQ(alert.informativeText.find("Not placed"), std::string::npos)
            << alert.informativeText;
        expectPlaced(*f.placements);
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    }
}

// An icon the menu bar does not let move is no success: the alert says the import is
// incomplete and names it, and every other icon still stands where the file says.
TEST_F(FlatScreenImportTest, AnIconThatCouldNotBePlacedIsNamed) {
    start();
    input->ignoreCommandDragsOf(
        item("com.example.daypeek.today"),
        {platform::events::EventTapLocation::hid, platform::events::EventTapLocation::session});
    openSettings();
    const AlertContent alert = importBartender(file("bartender5-profiles.plist"));
    EXPECT_EQ(alert.messageText, "Bartender Import Incomplete");
    EXPECT_EQ(alert.style, "warning");
    EXPECT_EQ(alert.informativeText.rfind("Not placed:\n  DayPeek (Visible): ", 0), 0u)
        << alert.informativeText;
    EXPECT_NE(alert.informativeText.find("Failed moves: 1\n"), std::string::npos);
    EXPECT_EQ(readMenuBar(*desktop.desktopPointer()).sections().at("com.example.daypeek.today"),
              Section::hidden);
    Placements others = kBartender5;
    others.erase("com.example.daypeek.today");
    expectPlaced(others);
}

// On the notched laptop the icons left of and under the housing reach the sections the file gives
// them by the move engine's road past it, and the result is the same as on a flat screen.
TEST_F(NotchedLaptopImportTest, EveryIconOfTheFileGoesPastTheHousing) {
    start();
    openSettings();
    for (const BartenderFile& f : kBartenderFiles) {
        SCOPED_TRACE(f.name);
        const AlertContent alert = importBartender(file(f.name));
        EXPECT_EQ(alert.messageText, "Bartender Import Complete") << alert.informativeText;
        expectPlaced(*f.placements);
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    }
}

// An icon the person had put in Always Hidden goes where the file says too, on a flat screen and
// past the housing.
TEST_F(FlatScreenImportTest, IconsLeaveAlwaysHiddenWhereTheFileSays) {
    iconsLeaveAlwaysHiddenWhereTheFileSays();
}

TEST_F(NotchedLaptopImportTest, IconsLeaveAlwaysHiddenWhereTheFileSays) {
    iconsLeaveAlwaysHiddenWhereTheFileSays();
}

TEST_F(FlatScreenImportTest, AnIceFileAsksBeforeTheAlwaysHiddenSectionGoes) {
    iceAsksBeforeTheSectionGoes();
}

TEST_F(NotchedLaptopImportTest, AnIceFileAsksBeforeTheAlwaysHiddenSectionGoes) {
    iceAsksBeforeTheSectionGoes();
}

// A Bartender file chosen in "Import Ice..." fails and says what it is; nothing changes.
TEST_F(FlatScreenImportTest, ABartenderFileIsNoIceFile) {
    start();
    const TovelinSettings before = manager->settings.get();
    openSettings();
    chosen = file("bartender5-profiles.plist");
    press("Import Ice...");
    untilAlerts(1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Ice Import Failed");
    EXPECT_EQ(alerts[0].informativeText,
              "This is a Bartender preferences file, not an Ice one. Import it with Import "
              "Bartender... instead.");
    EXPECT_EQ(manager->settings.get(), before);
}

}  // namespace
}  // namespace tovelin::test
