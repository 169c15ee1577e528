#pragma once
// Stand-ins for the Icon Panel's own tests: for the move engine's two doors, a move queue and a
// reorder workflow that record what they were asked and answer as the test sets (a refusal, or
// a move that ends after a while, moved or not); and the real search service, counting its
// rescans and able to answer one late with an icon that is no longer there (to tell a stale
// answer). The panel's tests that need an icon really moved use the engine itself.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuBarManagerServices.h"
#include "browse/SearchService.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"

namespace tovelin::test {

struct RecordedMoves {
    struct ZoneMove {
        std::string identity;
        MenuBarZoneMoveRequest request;
        MenuBarPhysicalMoveOrigin origin;
    };
    std::vector<ZoneMove> zoneMoves;
    std::vector<MenuBarIconReorderWorkflow::Request> reorders;

    /// How the next moves answer.
    bool refuses = false;
    bool moves = true;
    double moveTime = 0.5;
};

class CountingSearchService : public SearchService {
  public:
    int refreshes = 0;
    /// How long each of the next rescans waits before it answers (none left: at once); a rescan
    /// that waits adds `lateExtra`, when there is one, to its answer.
    std::deque<double> delays;
    std::optional<RunningApp> lateExtra;

    platform::Async<std::vector<RunningApp>> refreshMenuBarApps() override;
    platform::Async<SearchClassifiedApps> refreshClassifiedAppsFromKnownOwners() override;

  private:
    double nextDelay();
};

/// Makes the move queue and reorder workflow of `services` record into `moves`.
void standInForMoves(MenuBarManagerServices& services, std::shared_ptr<RecordedMoves> moves);

}  // namespace tovelin::test
