#pragma once
// What the health tools' tests start from: the manager fixture (a desktop on the virtual clock, a
// headless manager over the recording stand-ins, whose recovery answers the scripted health
// snapshots), that manager installed as the shared one, a search service that answers a chosen
// classification, the Accessibility trust of the desktop, and one view host in the dark
// appearance with its inspector.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ManagerTestSupport.h"
#include "app/MenuBarProfileWorkflow.h"
#include "browse/SearchService.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "support/ExpectOk.h"

namespace tovelin::test {

/// Answers every rescan of the known owners with `answer`, and counts them.
class ClassifyingSearchService : public SearchService {
  public:
    platform::Async<SearchClassifiedApps> refreshClassifiedAppsFromKnownOwners() override {
        ++refreshes;
        co_return answer;
    }
    SearchClassifiedApps answer;
    int refreshes = 0;

    static SearchClassifiedApps counts(int visible, int hidden, int alwaysHidden) {
        SearchClassifiedApps apps;
        apps.visible.resize(static_cast<std::size_t>(visible));
        apps.hidden.resize(static_cast<std::size_t>(hidden));
        apps.alwaysHidden.resize(static_cast<std::size_t>(alwaysHidden));
        return apps;
    }
};

class HealthTest : public ManagerTest {
  protected:
    explicit HealthTest(bool trusted = true) {
        setTrusted(trusted);
        makeManager();
        manager->statusItemRecoveryWorkflow();
        manager->visibilityWorkflow();
        platform::Registry::install<MenuBarManager>(manager);
        platform::Registry::install<SearchService>(search);
    }
    ~HealthTest() override {
        if (host)
            host->teardown();
        inspector.reset();
        host.reset();
        platform::Registry::install<SearchService>(nullptr);
        platform::Registry::install<MenuBarManager>(nullptr);
    }

    /// The desktop's trust, as the Accessibility service has taken it in.
    void setTrusted(bool trusted) {
        platform::desktop::AccessibilityWorld::of(desktop.desktopPointer())->setTrusted(trusted);
        AccessibilityService::shared();
        desktop.runFor(1);
    }
    /// The health snapshots the recovery answers from now on (the last one stays).
    void answerSnapshots(std::deque<StatusItemHealthSnapshot> snapshots) {
        fakes.recovery->snapshots = std::move(snapshots);
    }
    static StatusItemHealthSnapshot snapshotWith(
        StatusItemGeometryConfidence geometry,
        StatusItemStructure structure = StatusItemStructure::ready) {
        StatusItemHealthSnapshot s = healthySnapshot();
        s.geometryConfidence = geometry;
        s.structure = structure;
        return s;
    }
    /// A restore after wake is postponed while the hide-all-other rule keeps icons visible.
    void holdWakeNote(bool hold) {
        if (hold)
            fakes.recovery->pendingDeferredWakeRestoreReason = "wake";
        else
            fakes.recovery->pendingDeferredWakeRestoreReason.reset();
        manager->settings.modify([](TovelinSettings& s) {
            s.hideAllOtherMenuBarItems = true;
            s.hideAllOtherVisibleItemIds = {"com.example.keep"};
        });
    }

    platform::ui::Inspector& show(platform::ui::Node root) {
        if (host)
            host->teardown();
        host = platform::ui::Host::make(std::move(root));
        host->setBaseEnvironment(
            [](platform::ui::Environment& e) { e.colorScheme = platform::ui::ColorScheme::dark; });
        host->setProposedSize(platform::Size{720, 2400});
        inspector = std::make_unique<platform::ui::Inspector>(host);
        inspector->flush();
        return *inspector;
    }
    platform::ui::Inspector& ui() { return *inspector; }
    /// Renders what the last actions changed (actions never render inside themselves).
    void settle() {
        desktop.runUntilIdle();
        inspector->flush();
    }
    const TovelinSettings& settings() const { return manager->settings.peek(); }

    std::shared_ptr<ClassifyingSearchService> search = std::make_shared<ClassifyingSearchService>();
    std::shared_ptr<platform::ui::Host> host;
    std::unique_ptr<platform::ui::Inspector> inspector;
};

}  // namespace tovelin::test
