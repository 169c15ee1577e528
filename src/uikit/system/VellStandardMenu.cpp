/*
 * Builds the standard menu items and appends them to a menu as one block. Each named factory picks
 * a title and a modifier mask and leaves the rest to `makeItem`, which creates the item and sets
 * its properties. `populate` calls those factories in turn, skips an optional item whose action is
 * absent, and puts a separator before the extras and before Quit. The only lasting state is the
 * title strings, built on first use.
 */
#include "uikit/system/VellStandardMenu.h"

namespace tovelin {

using platform::appkit::Menu;
using platform::appkit::MenuItem;
using platform::appkit::ModifierFlags;
using platform::appkit::StateValue;

namespace {

// Without a key there is no shortcut to modify. Only Settings and Quit use this; a key given to
// the other factories stays bare.
ModifierFlags commandUnlessEmpty(const std::string& keyEquivalent) {
    return keyEquivalent.empty() ? ModifierFlags::none : ModifierFlags::command;
}

}  // namespace

// The static is built on the first call and lives until the program ends, so callers may keep the
// reference. The other titles work alike.
const std::string& VellStandardMenu::settingsTitle() {
    static const std::string title = "Settings...";
    return title;
}
const std::string& VellStandardMenu::checkForUpdatesTitle() {
    static const std::string title = std::string("Check for") + " " + "Updates...";
    return title;
}
const std::string& VellStandardMenu::aboutTitle() {
    static const std::string title = "About / Report a Bug...";
    return title;
}
const std::string& VellStandardMenu::whatsNewTitle() {
    static const std::string title = "What's New...";
    return title;
}
// The Open and Quit titles are absent because they depend on the application's name.
const std::vector<std::string>& VellStandardMenu::standardTitles() {
    static const std::vector<std::string> titles = {settingsTitle(), checkForUpdatesTitle(),
                                                    aboutTitle(), whatsNewTitle()};
    return titles;
}

// The other factories all end here. They leave out `state` and `isEnabled`, so their items start
// off and enabled.
VellStandardMenu::Item VellStandardMenu::makeItem(const std::string& title, Target target,
                                                  const Action& action,
                                                  const std::string& keyEquivalent,
                                                  ModifierFlags modifiers, StateValue state,
                                                  bool isEnabled) {
    auto item = MenuItem::make(title);
    item->setAction(action.perform, action.selector);
    item->setKeyEquivalent(keyEquivalent);
    item->setTarget(target);
    item->setKeyEquivalentModifierMask(modifiers);
    item->setState(state);
    item->setEnabled(isEnabled);
    return item;
}

VellStandardMenu::Item VellStandardMenu::makeOpenItem(const std::string& appName, Target target,
                                                      const Action& action,
                                                      const std::string& keyEquivalent) {
    return makeItem("Open " + appName, target, action, keyEquivalent, ModifierFlags::none);
}
VellStandardMenu::Item VellStandardMenu::makeSettingsItem(Target target, const Action& action,
                                                          const std::string& keyEquivalent) {
    return makeItem(settingsTitle(), target, action, keyEquivalent,
                    commandUnlessEmpty(keyEquivalent));
}
VellStandardMenu::Item VellStandardMenu::makeCheckForUpdatesItem(Target target,
                                                                 const Action& action,
                                                                 const std::string& keyEquivalent) {
    return makeItem(checkForUpdatesTitle(), target, action, keyEquivalent, ModifierFlags::none);
}
VellStandardMenu::Item VellStandardMenu::makeAboutItem(Target target, const Action& action,
                                                       const std::string& keyEquivalent) {
    return makeItem(aboutTitle(), target, action, keyEquivalent, ModifierFlags::none);
}
VellStandardMenu::Item VellStandardMenu::makeWhatsNewItem(Target target, const Action& action,
                                                          const std::string& keyEquivalent) {
    return makeItem(whatsNewTitle(), target, action, keyEquivalent, ModifierFlags::none);
}
VellStandardMenu::Item VellStandardMenu::makeQuitItem(const std::string& appName, Target target,
                                                      const Action& action,
                                                      const std::string& keyEquivalent) {
    return makeItem("Quit " + appName, target, action, keyEquivalent,
                    commandUnlessEmpty(keyEquivalent));
}

void VellStandardMenu::setUpdateItemAvailability(MenuItem& item, bool isEnabled,
                                                 const std::optional<std::string>& disabledReason) {
    item.setEnabled(isEnabled);
    // Written on every call, so enabling the item again wipes the reason from an earlier
    // disabling. A disabled item without a reason gets an empty tooltip.
    item.setToolTip(!isEnabled && disabledReason ? *disabledReason : std::string());
}

// With an update action, no release notes and one extra item X, the block reads Settings, Check
// for Updates, About, separator, X, separator, Quit. No separator goes in front of Settings.
void VellStandardMenu::populate(
    platform::appkit::Menu& menu, const std::string& appName, Target target,
    const Action& settingsAction, const std::optional<Action>& updateAction,
    const std::function<void(MenuItem&)>& configureUpdateItem, const Action& aboutAction,
    const std::optional<Action>& whatsNewAction, const std::vector<Item>& extraItems,
    Target quitTarget, const Action& quitAction, const std::string& settingsKeyEquivalent) {
    menu.addItem(makeSettingsItem(target, settingsAction, settingsKeyEquivalent));
    if (updateAction) {
        auto update = makeCheckForUpdatesItem(target, *updateAction);
        // Calling an empty std::function would throw. The callback runs before the item joins the
        // menu, so it can set availability and tooltip first.
        if (configureUpdateItem)
            configureUpdateItem(*update);
        menu.addItem(update);
    }
    menu.addItem(makeAboutItem(target, aboutAction));
    if (whatsNewAction)
        menu.addItem(makeWhatsNewItem(target, *whatsNewAction));
    // Without extras this separator is left out too; otherwise two would stand together above
    // Quit.
    if (!extraItems.empty()) {
        menu.addItem(MenuItem::separator());
        for (const auto& item : extraItems)
            menu.addItem(item);
    }
    menu.addItem(MenuItem::separator());
    // A null `quitTarget` falls back to `target`, so it does not by itself select the responder
    // chain.
    menu.addItem(makeQuitItem(appName, quitTarget ? quitTarget : target, quitAction, "q"));
}

}  // namespace tovelin
