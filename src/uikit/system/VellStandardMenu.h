#pragma once
// The block of standard items that ends the application's menus (the Dock menu and the status
// menu): settings, update check, about and problem report, release notes, the caller's own extra
// items and Quit. Every factory returns a new plain item, enabled and off unless told otherwise,
// and adds it nowhere; `populate` appends the whole block in its fixed order and never reads,
// moves or removes what the menu already holds. Titles end in three full stops. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Menu.h"

namespace tovelin {

struct VellStandardMenu {
    /// An item's action: its selector name (for inspection) and what it does when chosen. A
    /// target of none travels the responder chain.
    struct Action {
        std::string selector;
        platform::appkit::MenuItem::Action perform;
    };
    using Item = std::shared_ptr<platform::appkit::MenuItem>;
    using Target = const void*;

    static const std::string& settingsTitle();
    static const std::string& checkForUpdatesTitle();
    static const std::string& aboutTitle();
    static const std::string& whatsNewTitle();
    static const std::vector<std::string>& standardTitles();

    static Item makeOpenItem(const std::string& appName, Target target, const Action& action,
                             const std::string& keyEquivalent = {});
    static Item makeSettingsItem(Target target, const Action& action,
                                 const std::string& keyEquivalent = {});
    static Item makeCheckForUpdatesItem(Target target, const Action& action,
                                        const std::string& keyEquivalent = {});
    static Item makeAboutItem(Target target, const Action& action,
                              const std::string& keyEquivalent = {});
    static Item makeWhatsNewItem(Target target, const Action& action,
                                 const std::string& keyEquivalent = {});
    static Item makeQuitItem(const std::string& appName, Target target, const Action& action,
                             const std::string& keyEquivalent = {});
    static Item makeItem(const std::string& title, Target target, const Action& action,
                         const std::string& keyEquivalent,
                         platform::appkit::ModifierFlags modifiers,
                         platform::appkit::StateValue state = platform::appkit::StateValue::off,
                         bool isEnabled = true);

    /// Enables or disables the item; a disabled one shows the reason as its tooltip.
    static void setUpdateItemAvailability(platform::appkit::MenuItem& item, bool isEnabled,
                                          const std::optional<std::string>& disabledReason);

    static void populate(
        platform::appkit::Menu& menu, const std::string& appName, Target target,
        const Action& settingsAction, const std::optional<Action>& updateAction,
        const std::function<void(platform::appkit::MenuItem&)>& configureUpdateItem,
        const Action& aboutAction, const std::optional<Action>& whatsNewAction,
        const std::vector<Item>& extraItems, Target quitTarget, const Action& quitAction,
        const std::string& settingsKeyEquivalent);
};

}  // namespace tovelin
