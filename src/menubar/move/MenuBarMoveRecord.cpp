#include "menubar/move/MenuBarMoveRecord.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/RunningApp.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Threads.h"
#include "settings/PersistenceService.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarMoveRecordLog{"com.tovelin.app", "MenuBarMoveRecord"};

using Zone = MenuBarMoveRecord::Zone;
using Record = MenuBarMoveRecord::Record;

/// The longest identity text a record may carry.
constexpr std::size_t kMaximumIdentityLength = 1024;
/// How long the shown sections settle before the way back's first drag.
constexpr double kShownSettle = 0.3;

/// The section `json[key]` names, into `zone`; false when it names none.
bool recordZone(const nlohmann::json& json, const char* key, Zone& zone) {
    if (!json.contains(key) || !json[key].is_string())
        return false;
    const std::string& text = json[key].get_ref<const std::string&>();
    for (Zone candidate : {Zone::visible, Zone::hidden, Zone::alwaysHidden}) {
        if (text == MenuBarFailedMoveRestore::zoneText(candidate)) {
            zone = candidate;
            return true;
        }
    }
    return false;
}

nlohmann::json iconJson(const MenuBarMoveRecord::Icon& icon) {
    nlohmann::json json{{"bundleID", icon.bundleID}};
    if (icon.menuExtraId)
        json["menuExtraId"] = *icon.menuExtraId;
    if (icon.statusItemIndex)
        json["statusItemIndex"] = *icon.statusItemIndex;
    return json;
}

bool shortText(const nlohmann::json& json) {
    return json.is_string() && !json.get_ref<const std::string&>().empty() &&
           json.get_ref<const std::string&>().size() <= kMaximumIdentityLength;
}

/// An icon a drag can find by its identity; none for anything else.
std::optional<MenuBarMoveRecord::Icon> recordIcon(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("bundleID") || !shortText(json["bundleID"]))
        return std::nullopt;
    MenuBarMoveRecord::Icon icon{json["bundleID"].get<std::string>(), std::nullopt, std::nullopt};
    if (json.contains("menuExtraId")) {
        if (!shortText(json["menuExtraId"]))
            return std::nullopt;
        icon.menuExtraId = json["menuExtraId"].get<std::string>();
    }
    if (json.contains("statusItemIndex")) {
        const nlohmann::json& index = json["statusItemIndex"];
        if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
            index.get<std::int64_t>() > 10'000)
            return std::nullopt;
        icon.statusItemIndex = index.get<std::int64_t>();
    }
    return icon;
}

std::string recordPath(MenuBarManager& manager) {
    return manager.fileStore()->appSupportDirectory() + "/" +
           std::string(MenuBarMoveRecord::kFileName);
}

void removeRecordFile(const std::string& path) {
    auto files = platform::FileSystem::current();
    if (files->fileExists(path))
        (void)files->removeItem(path);
}

/// Where the way back lets go: just inside the left end of the icon that stood right of it, when
/// that icon still stands in the section the moved icon left (it then lands left of it, in its
/// old place), else at the section's own drop point.
std::optional<double> dropLeftOfNeighbour(MenuBarManager& manager, const Record& record,
                                          const MenuBarFailedMoveRestore::Icon& moved) {
    if (!record.rightNeighbour)
        return std::nullopt;
    MenuBarFailedMoveRestore::Icon neighbour = moved;
    neighbour.bundleID = record.rightNeighbour->bundleID;
    neighbour.menuExtraId = record.rightNeighbour->menuExtraId;
    neighbour.statusItemIndex = record.rightNeighbour->statusItemIndex;
    if (MenuBarFailedMoveRestore::zoneNow(manager, neighbour) != record.from)
        return std::nullopt;
    std::optional<platform::Rect> frame = AccessibilityService::shared()->getMenuBarIconFrame(
        neighbour.bundleID, neighbour.menuExtraId, neighbour.statusItemIndex, std::nullopt);
    if (!frame)
        return std::nullopt;
    return frame->minX() + 1;
}

/// Whether the icon stands where the move cut short leaves nothing to take back: in the section
/// it left, or in the one asked (its last drop had landed). None when it cannot be found.
std::optional<bool> nothingToTakeBack(MenuBarManager& manager, const Record& record) {
    MenuBarFailedMoveRestore::Icon icon;
    icon.bundleID = record.icon.bundleID;
    icon.menuExtraId = record.icon.menuExtraId;
    icon.statusItemIndex = record.icon.statusItemIndex;
    const std::optional<Zone> now = MenuBarFailedMoveRestore::zoneNow(manager, icon);
    if (!now)
        return std::nullopt;
    return *now == record.from || *now == record.to;
}

/// The way back, inside its own move task: every section shown (as a move shows them), the
/// drags, our items' positions following the drop, and the sections as they were. `unreadable`
/// is set when nobody could read the icon then, so that it is taken back once it answers.
platform::Async<bool> takeBackInTask(MenuBarManager& manager, Record record,
                                     std::shared_ptr<bool> unreadable) {
    std::optional<platform::Rect> screenFrame;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        screenFrame = screen->frame();
    const MenuBarFailedMoveRestore::Icon icon{
        record.icon.bundleID,
        record.icon.menuExtraId,
        record.icon.statusItemIndex,
        MenuBarPhysicalMoveOrigin::systemWakeRecovery,
        AccessibilityMenuBarDragService::currentPointerEventLocation(),
        screenFrame};
    const std::string identity =
        menuBarItemIdentity(icon.bundleID, icon.menuExtraId, icon.statusItemIndex);
    const bool wasHidden = manager.hidingService->state.get() == HidingState::hidden;
    co_await manager.hidingService->showAll();
    co_await MenuBarMoveSteps::pause(kShownSettle);
    const std::uint64_t pressesBefore = AccessibilityMenuBarDragService::pressesPosted();
    bool back = false;
    const std::optional<bool> nothing = nothingToTakeBack(manager, record);
    if (!nothing) {
        // It answered a moment ago: the Accessibility permission taken away since, or its owner
        // stopped answering. Left where it is, it would stay in the section the cut-short move
        // left it in.
        *unreadable = true;
    } else if (*nothing) {
        back = true;  // where it stood, or where it was asked to go, with every section shown
    } else if (const AccessibilityService::MoveResolutionSafety safety =
                   MenuBarMoveSteps::proveIdentity(
                       icon, std::nullopt, kMenuBarMoveRecordLog,
                       "A move of %{private}s was cut short, but its icon cannot be told apart "
                       "from its owner's others; left where it is");
               safety.safe && safety.exact) {
        const std::optional<double> dropX = dropLeftOfNeighbour(manager, record, icon);
        bool taken = co_await MenuBarMoveSteps::takeBackCutShort(manager, icon, record.from, dropX,
                                                                 safety.exact);
        back = taken;
        kMenuBarMoveRecordLog.info(
            "Taking %{private}s back into %{public}s returned: %{bool,public}d", identity,
            MenuBarFailedMoveRestore::zoneText(record.from), back);
    }
    // The drops keyed every icon by its distance from the right end: ours follow now, so that a
    // next start finds the sections as they are.
    if (AccessibilityMenuBarDragService::pressesPosted() > pressesBefore)
        (void)manager.statusItemSetupWorkflow().positionFollower.writeCurrentPositions();
    co_await MenuBarMoveSteps::snapshotGeometry(manager);
    if (wasHidden)
        co_await manager.hidingService->hide();
    else
        co_await manager.hidingService->restoreFromShowAll();
    co_await MenuBarMoveSteps::pause(kShownSettle);
    co_await manager.moveTaskCoordinator().refreshMenuBarCachesAfterMove();
    co_return back;
}

}  // namespace

nlohmann::json MenuBarMoveRecord::Record::toJson() const {
    nlohmann::json json{{"icon", iconJson(icon)},
                        {"from", MenuBarFailedMoveRestore::zoneText(from)},
                        {"to", MenuBarFailedMoveRestore::zoneText(to)}};
    if (rightNeighbour)
        json["rightNeighbour"] = iconJson(*rightNeighbour);
    return json;
}

std::optional<MenuBarMoveRecord::Record> MenuBarMoveRecord::Record::fromJson(
    const nlohmann::json& json, std::string& why) {
    if (!json.is_object()) {
        why = "it is not an object";
        return std::nullopt;
    }
    Record record;
    std::optional<Icon> icon = json.contains("icon") ? recordIcon(json["icon"]) : std::nullopt;
    if (!icon) {
        why = "it names no icon by an identity";
        return std::nullopt;
    }
    record.icon = std::move(*icon);
    if (!recordZone(json, "from", record.from) || !recordZone(json, "to", record.to) ||
        record.from == record.to) {
        why = "it names no two sections";
        return std::nullopt;
    }
    // A neighbour that cannot be read only costs the icon its order.
    if (json.contains("rightNeighbour"))
        record.rightNeighbour = recordIcon(json["rightNeighbour"]);
    return record;
}

bool MenuBarMoveRecord::write(MenuBarManager& manager, const Record& record) {
    // A new move of the icon a start has still to take back supersedes that take-back: the icon
    // goes where this move asks.
    MenuBarStatusItemSetupWorkflow& setup = manager.statusItemSetupWorkflow();
    for (std::optional<Record>* pending :
         {&setup.cutShortMove, &setup.cutShortMoveAwaitingItsTurn, &setup.moveAwaitingItsIcon})
        if (*pending && (*pending)->icon == record.icon)
            pending->reset();
    const std::string path = recordPath(manager);
    auto files = platform::FileSystem::current();
    const std::string text = record.toJson().dump();
    auto written = files->writeFile(path, text);
    if (!written) {
        (void)files->createDirectory(manager.fileStore()->appSupportDirectory());
        written = files->writeFile(path, text);
    }
    if (!written)
        kMenuBarMoveRecordLog.error("Could not write the record of the move under way: %{public}s",
                                    written.error().description());
    return static_cast<bool>(written);
}

void MenuBarMoveRecord::clear(MenuBarManager& manager) {
    removeRecordFile(recordPath(manager));
}

std::optional<MenuBarMoveRecord::Record> MenuBarMoveRecord::read(MenuBarManager& manager) {
    const std::string path = recordPath(manager);
    auto files = platform::FileSystem::current();
    if (!files->fileExists(path))
        return std::nullopt;
    std::string why;
    std::optional<Record> record;
    auto attributes = files->attributesOfItem(path);
    if (!attributes || attributes->type != platform::FileType::regular) {
        why = "it is not a file";
    } else if (attributes->size > kMaximumBytes) {
        why = "it is too large";
    } else if (auto bytes = files->readFile(path); !bytes) {
        why = bytes.error().description();
    } else {
        const nlohmann::json json = nlohmann::json::parse(*bytes, nullptr, false);
        if (json.is_discarded())
            why = "it does not decode";
        else
            record = Record::fromJson(json, why);
    }
    if (!record) {
        kMenuBarMoveRecordLog.error(
            "Ignoring the record of a move cut short, and removing it: %{public}s", why);
        removeRecordFile(path);
    }
    return record;
}

platform::Async<void> MenuBarMoveRecord::takeBack(MenuBarManager& manager, Record record) {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    const std::string identity = menuBarItemIdentity(record.icon.bundleID, record.icon.menuExtraId,
                                                     record.icon.statusItemIndex);
    // A move asked right after the launch goes first; the way back judges the bar it leaves. A
    // move of the icon itself among them is the person's newer word on where it goes.
    manager.statusItemSetupWorkflow().cutShortMoveAwaitingItsTurn = record;
    for (int waited = 0; waited < 600; ++waited) {
        std::shared_ptr<MenuBarManager> owner = weak.lock();
        if (!owner)
            co_return;
        if (!owner->moveTaskCoordinator().areMovesUnderWay())
            break;
        owner.reset();
        co_await MenuBarMoveSteps::pause(0.1);
    }
    std::shared_ptr<MenuBarManager> owner = weak.lock();
    if (!owner)
        co_return;
    if (std::exchange(owner->statusItemSetupWorkflow().cutShortMoveAwaitingItsTurn, std::nullopt) !=
        record) {
        // The newer move wrote its own record and removes it as it ends.
        kMenuBarMoveRecordLog.info(
            "A move of %{private}s from %{public}s to %{public}s was cut short, but the icon "
            "was moved again since; it is left where that move put it",
            identity, MenuBarFailedMoveRestore::zoneText(record.from),
            MenuBarFailedMoveRestore::zoneText(record.to));
        co_return;
    }
    std::optional<bool> nothing = nothingToTakeBack(*owner, record);
    // Hidden, its section cannot be read, but an icon that answers is on the bar: the take-back's
    // own task shows every section and judges again.
    if (!nothing && owner->hidingService->state.get() == HidingState::hidden &&
        AccessibilityService::shared()->getMenuBarIconFrame(
            record.icon.bundleID, record.icon.menuExtraId, record.icon.statusItemIndex,
            std::nullopt))
        nothing = false;
    if (!nothing || *nothing || owner->moveTaskCoordinator().areMovesUnderWay()) {
        kMenuBarMoveRecordLog.info(
            "A move of %{private}s from %{public}s to %{public}s was cut short; %{public}s",
            identity, MenuBarFailedMoveRestore::zoneText(record.from),
            MenuBarFailedMoveRestore::zoneText(record.to),
            !nothing   ? "its icon is not on the menu bar, so it is left as it is"
            : *nothing ? "its icon stands where it stood or where it was asked to go"
                       : "a move is still under way, so it is left as it is");
        clear(*owner);
        co_return;
    }
    kMenuBarMoveRecordLog.error(
        "A move of %{private}s from %{public}s to %{public}s was cut short with the icon in "
        "another section; taking it back",
        identity, MenuBarFailedMoveRestore::zoneText(record.from),
        MenuBarFailedMoveRestore::zoneText(record.to));
    auto unreadable = std::make_shared<bool>(false);
    (void)owner->moveTaskCoordinator().startMoveTask(
        "takeBackCutShortMove", std::nullopt,
        [record, unreadable](MenuBarManager& m) { return takeBackInTask(m, record, unreadable); },
        record.icon.bundleID);
    platform::Task<bool> running = owner->activeMoveTask;
    owner.reset();
    bool back = co_await running;
    (void)back;
    std::shared_ptr<MenuBarManager> after = weak.lock();
    if (!after)
        co_return;
    if (*unreadable) {
        // The record stays until then: a kill meanwhile leaves it for the next start.
        takeBackOnceItAnswers(*after, record);
        co_return;
    }
    clear(*after);
}

namespace {

platform::Async<void> waitForTheIcon(std::weak_ptr<MenuBarManager> weak,
                                     MenuBarMoveRecord::Record record,
                                     std::optional<std::uint64_t> othersPressesSeen) {
    const std::string identity = menuBarItemIdentity(record.icon.bundleID, record.icon.menuExtraId,
                                                     record.icon.statusItemIndex);
    for (double waited = 0; waited < MenuBarMoveRecord::kAnswerWait;
         waited += MenuBarMoveRecord::kAnswerPoll) {
        co_await MenuBarMoveSteps::pause(MenuBarMoveRecord::kAnswerPoll);
        std::shared_ptr<MenuBarManager> owner = weak.lock();
        if (!owner)
            co_return;
        MenuBarStatusItemSetupWorkflow& setup = owner->statusItemSetupWorkflow();
        if (setup.moveAwaitingItsIcon != record)
            co_return;  // a move of the icon said where it goes
        const std::optional<std::uint64_t> seen = setup.positionFollower.othersCommandPressesSeen();
        if (othersPressesSeen && seen && *seen != *othersPressesSeen) {
            setup.moveAwaitingItsIcon.reset();
            kMenuBarMoveRecordLog.info(
                "A failed move of %{private}s waited for its icon to answer, but another hand "
                "pressed in the menu bar since; it is left where it stands",
                identity);
            if (!owner->moveTaskCoordinator().areMovesUnderWay())
                MenuBarMoveRecord::clear(*owner);
            co_return;
        }
        // Its frame answers whether the bar shows it or hides it (the sections are read with
        // every section shown, by the take-back's own task). Off the main thread: a read of an
        // owner that does not answer takes the messaging time-out.
        owner.reset();
        platform::Task<std::optional<platform::Rect>> reading =
            platform::background([icon = record.icon] {
                return AccessibilityService::shared()->getMenuBarIconFrame(
                    icon.bundleID, icon.menuExtraId, icon.statusItemIndex, std::nullopt);
            });
        const std::optional<platform::Rect> frame = co_await reading;
        owner = weak.lock();
        if (!owner || owner->statusItemSetupWorkflow().moveAwaitingItsIcon != record)
            co_return;
        if (!frame)
            continue;
        owner->statusItemSetupWorkflow().moveAwaitingItsIcon.reset();
        kMenuBarMoveRecordLog.info("The icon of a failed move, %{private}s, answers again",
                                   identity);
        // The take-back holds the manager only as weakly as this wait does.
        MenuBarManager& manager = *owner;
        owner.reset();
        co_await MenuBarMoveRecord::takeBack(manager, record);
        co_return;
    }
    if (std::shared_ptr<MenuBarManager> owner = weak.lock()) {
        MenuBarStatusItemSetupWorkflow& setup = owner->statusItemSetupWorkflow();
        if (setup.moveAwaitingItsIcon == record) {
            setup.moveAwaitingItsIcon.reset();
            kMenuBarMoveRecordLog.error(
                "The icon of a failed move, %{private}s, did not answer again; it is left where "
                "it stands",
                identity);
        }
    }
}

}  // namespace

void MenuBarMoveRecord::takeBackOnceItAnswers(MenuBarManager& manager, Record record) {
    kMenuBarMoveRecordLog.error(
        "A failed move of %{private}s could not find its icon to take it back (nobody can read "
        "it now); it is taken back once the icon answers again",
        menuBarItemIdentity(record.icon.bundleID, record.icon.menuExtraId,
                            record.icon.statusItemIndex));
    StatusItemPositionFollower& follower = manager.statusItemSetupWorkflow().positionFollower;
    manager.statusItemSetupWorkflow().moveAwaitingItsIcon = record;
    platform::spawn(waitForTheIcon, manager.weak_from_this(), std::move(record),
                    follower.othersCommandPressesSeen());
}

}  // namespace tovelin
