#pragma once
// The door of every icon move. A browse view's zone move (`MenuBarZoneMoveRequest`) is dispatched
// to the standard move between Visible and Hidden or to the moves into, out of and across Always
// Hidden; a caller with several moves to make runs them one after another through
// `moveAfterActiveMove`, which waits for the running move first. The move gate (`canStartMove`)
// is asked by every move workflow before it starts: no screen, the hiding service busy, the own
// status items not ready, the bootstrap awaiting its anchor, the always-hidden separator needed
// but missing, or another move running each refuse, with a log line naming the operation.
//
// Moves are serialized by the one running move of the move task coordinator: the gate refuses a
// second one, `moveAfterActiveMove` awaits the first. The blocking wait for the always-hidden
// separator keeps the main loop turning in 0.05 s slices.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it and no state. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/RunningApp.h"
#include "platform/runtime/Task.h"
#include "settings/EnumTexts.h"

namespace tovelin {

class MenuBarManager;

/// A zone move asked for by the browse views.
enum class MenuBarZoneMoveRequest {
    visibleToHidden,
    hiddenToVisible,
    visibleToAlwaysHidden,
    hiddenToAlwaysHidden,
    alwaysHiddenToVisible,
    alwaysHiddenToHidden,
};

class MenuBarMoveQueueWorkflow {
  public:
    static constexpr int kAlwaysHiddenSeparatorAttempts = 12;

    explicit MenuBarMoveQueueWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveQueueWorkflow() = default;

    /// The running move's task (true when the icon moved), or none when no move started. Moves
    /// that touch Always Hidden wait for its separator first (creating it for a move into it).
    /// Virtual so that the browse views' tests can record what they ask for.
    virtual platform::Async<std::optional<platform::Task<bool>>> enqueueZoneMove(
        RunningApp app, MenuBarZoneMoveRequest request, MenuBarPhysicalMoveOrigin origin);
    /// Hands the request to its move workflow without waiting; as enqueueZoneMove.
    std::optional<platform::Task<bool>> dispatchZoneMove(const RunningApp& app,
                                                         MenuBarZoneMoveRequest request,
                                                         MenuBarPhysicalMoveOrigin origin);

    /// Waits for the running move, starts this one and gives its outcome; false when it did not
    /// start.
    platform::Async<bool> moveAfterActiveMove(MenuBarAlwaysHiddenIconMoveWorkflow::Request request,
                                              bool toAlwaysHidden);
    platform::Async<bool> moveAfterActiveMove(MenuBarStandardIconMoveWorkflow::Request request);

    /// Until the always-hidden separator exists (switching the section on when asked): at most
    /// `maxAttempts` updates 0.05 s apart, forcing its re-creation from the fourth on. The
    /// blocking form runs the main loop meanwhile; the other sleeps.
    bool waitForAlwaysHiddenSeparator(const std::string& operation, bool enableIfNeeded,
                                      int maxAttempts);
    platform::Async<bool> waitForAlwaysHiddenSeparatorAsync(std::string operation,
                                                            bool enableIfNeeded, int maxAttempts);

    /// The move gate; logs the refusal with the operation's name.
    bool canStartMove(std::string_view operation, bool requiresAlwaysHiddenSeparator,
                      bool impreciseSourceIdentity);

    /// The requests every automatic zone move of `app` makes, as a scan names it: a move between
    /// Visible and Hidden leaves Always Hidden for good (its pin cleared).
    static MenuBarStandardIconMoveWorkflow::Request standardRequest(
        const RunningApp& app, bool toHidden, MenuBarPhysicalMoveOrigin origin);
    static MenuBarAlwaysHiddenIconMoveWorkflow::Request alwaysHiddenRequest(
        const RunningApp& app, MenuBarPhysicalMoveOrigin origin);

    /// No menu-extra identifier (absent or empty) and no status-item index (absent or negative).
    static bool isImpreciseIdentity(const std::optional<std::string>& menuExtraId,
                                    std::optional<std::int64_t> statusItemIndex);

    MenuBarManager& manager;

  private:
    /// The settings step of both waits: false when the section stays off.
    bool enableAlwaysHiddenSectionIfNeeded(const std::string& operation, bool enableIfNeeded);
    /// One attempt of both waits: true once the separator exists.
    bool updateAlwaysHiddenSeparator(int attempt);
    /// The task of the move that just started, if any.
    std::optional<platform::Task<bool>> startedTask(bool started) const;
};

template <>
struct EnumTexts<MenuBarZoneMoveRequest> {
    static constexpr std::string_view typeName = "MenuBarZoneMoveRequest";
    static constexpr std::array<std::pair<MenuBarZoneMoveRequest, std::string_view>, 6> cases{{
        {MenuBarZoneMoveRequest::visibleToHidden, "visibleToHidden"},
        {MenuBarZoneMoveRequest::hiddenToVisible, "hiddenToVisible"},
        {MenuBarZoneMoveRequest::visibleToAlwaysHidden, "visibleToAlwaysHidden"},
        {MenuBarZoneMoveRequest::hiddenToAlwaysHidden, "hiddenToAlwaysHidden"},
        {MenuBarZoneMoveRequest::alwaysHiddenToVisible, "alwaysHiddenToVisible"},
        {MenuBarZoneMoveRequest::alwaysHiddenToHidden, "alwaysHiddenToHidden"},
    }};
};

}  // namespace tovelin
