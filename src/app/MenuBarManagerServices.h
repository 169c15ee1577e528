#pragma once
// What the manager creates besides its own workflows: the services of its initializer and the
// workflows of the status items and the move engine. Each member left empty makes the standard
// object; a test fills in the ones it stands in for (a recording fake, a service set up in a
// particular way). The manager calls each factory once, in its initializer or on the first use of
// the workflow accessor.
#include <functional>
#include <memory>

namespace tovelin {

class MenuBarManager;
class HidingService;
class TriggerService;
class MenuBarAppearanceService;
class NetworkTriggerService;
class FocusModeService;
class ScheduleTriggerService;
class ScriptTriggerService;
class HoverService;
class MenuBarStatusItemSetupWorkflow;
class MenuBarStatusItemRecoveryWorkflow;
class MenuBarVisibilityWorkflow;
class MenuBarActionWorkflow;
class MenuBarHideAllOtherWorkflow;
class MenuBarAlwaysHiddenPinWorkflow;
class MenuBarMoveQueueWorkflow;
class MenuBarIconReorderWorkflow;

struct MenuBarManagerServices {
    template <class T>
    using Make = std::function<std::shared_ptr<T>()>;
    template <class T>
    using MakeWorkflow = std::function<std::unique_ptr<T>(MenuBarManager&)>;

    Make<HidingService> hidingService;
    Make<TriggerService> triggerService;
    Make<MenuBarAppearanceService> appearanceService;
    Make<NetworkTriggerService> networkTriggerService;
    Make<FocusModeService> focusModeService;
    Make<ScheduleTriggerService> scheduleTriggerService;
    Make<ScriptTriggerService> scriptTriggerService;
    Make<HoverService> hoverService;

    MakeWorkflow<MenuBarStatusItemSetupWorkflow> statusItemSetupWorkflow;
    MakeWorkflow<MenuBarStatusItemRecoveryWorkflow> statusItemRecoveryWorkflow;
    MakeWorkflow<MenuBarVisibilityWorkflow> visibilityWorkflow;
    MakeWorkflow<MenuBarActionWorkflow> actionWorkflow;
    MakeWorkflow<MenuBarHideAllOtherWorkflow> hideAllOtherWorkflow;
    MakeWorkflow<MenuBarAlwaysHiddenPinWorkflow> alwaysHiddenPinWorkflow;
    MakeWorkflow<MenuBarMoveQueueWorkflow> moveQueueWorkflow;
    MakeWorkflow<MenuBarIconReorderWorkflow> iconReorderWorkflow;
};

}  // namespace tovelin
