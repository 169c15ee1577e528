#pragma once
// The door of every icon move: the move gate (screens, the hiding service, the own status
// items, the bootstrap anchor, the always-hidden separator, another running move), the wait for
// the always-hidden separator, and the dispatch of a browse view's zone move to the standard or
// the Always Hidden move.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. Main thread. Its operations join it with the move engine; until then a zone move is
// refused (no move task), which the browse views show as a failed move.
#include <optional>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/scan/RunningApp.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

/// A move of one icon between two zones, as the browse views ask for it.
enum class MenuBarZoneMoveRequest {
    visibleToHidden,
    hiddenToVisible,
    visibleToAlwaysHidden,
    hiddenToAlwaysHidden,
    alwaysHiddenToVisible,
    alwaysHiddenToHidden,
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

class MenuBarMoveQueueWorkflow {
  public:
    explicit MenuBarMoveQueueWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarMoveQueueWorkflow() = default;

    /// Starts the move the request names for the icon; the running move task (true when the
    /// icon moved), or none when no move was started.
    virtual platform::Async<std::optional<platform::Task<bool>>> enqueueZoneMove(
        RunningApp app, MenuBarZoneMoveRequest request, MenuBarPhysicalMoveOrigin origin);

    MenuBarManager& manager;
};

}  // namespace tovelin
