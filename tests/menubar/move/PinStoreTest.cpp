// Pinning and unpinning on a manager: what reaches the stored list (trimmed, validated, sorted,
// free of duplicates), when the record is saved, and which pins one unpin removes.
#include <gtest/gtest.h>

#include "app/ManagerTestSupport.h"
#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

/// The real store, counting its saves.
class CountingPersistence : public PersistenceServiceProtocol {
  public:
    platform::Result<TovelinSettings> loadSettings() override {
        return PersistenceService::shared()->loadSettings();
    }
    // The count goes up before the real save runs, so it counts attempts, whatever result comes
    // back.
    platform::Result<void> saveSettings(const TovelinSettings& settings) override {
        ++saves;
        return PersistenceService::shared()->saveSettings(settings);
    }
    int saves = 0;
};

class PinStoreTest : public ManagerTest {
  protected:
    // Default member initializers run before this body, so the counting store declared last
    // already exists when the manager receives it.
    PinStoreTest() { manager = MenuBarManager::make(persistence, nullptr, fakes.services()); }
    MenuBarAlwaysHiddenPinWorkflow& pins() { return manager->alwaysHiddenPinWorkflow(); }
    // Reads the manager's settings in memory, not the saved record; whether a save happened is
    // judged by the counter.
    std::vector<std::string> stored() { return manager->settings.peek().alwaysHiddenPinnedItemIds; }
    // Writes the list directly, past the checks pinning makes, so a test can start from unsorted
    // or malformed entries. The counter is reset last, so a save caused by this setup would not be
    // counted.
    void store(std::vector<std::string> ids) {
        manager->settings.modify([&](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds = ids; });
        persistence->saves = 0;
    }
    std::shared_ptr<CountingPersistence> persistence = std::make_shared<CountingPersistence>();
};

TEST_F(PinStoreTest, PinsAreTrimmedValidatedAndKeptSorted) {
    // Starts out of order, so the next pin must sort the whole list, not just find a place for the
    // new entry.
    store({"com.c", "com.a"});
    EXPECT_TRUE(pins().pin("com.b", std::nullopt, std::nullopt));
    EXPECT_EQ(stored(), (std::vector<std::string>{"com.a", "com.b", "com.c"}));
    EXPECT_EQ(persistence->saves, 1);
    EXPECT_FALSE(pins().pin("com.b", std::nullopt, std::nullopt));  // already there
    EXPECT_EQ(persistence->saves, 1);

    EXPECT_TRUE(pins().pin("  com.x\n", std::nullopt, std::nullopt));
    EXPECT_EQ(stored(), (std::vector<std::string>{"com.a", "com.b", "com.c", "com.x"}));
    // The bare owner, an identifier and an index are three different pins, so they stand side by
    // side and none counts as a duplicate of another.
    EXPECT_TRUE(pins().pin("com.x", std::string("status"), std::nullopt));
    EXPECT_TRUE(pins().pin("com.x", std::nullopt, 2));
    EXPECT_EQ(stored(), (std::vector<std::string>{"com.a", "com.b", "com.c", "com.x",
                                                  "com.x::axid:status", "com.x::statusItem:2"}));

    const std::vector<std::string> before = stored();
    persistence->saves = 0;
    // Cleared here so that the count of four below covers just the refusals, one log line each.
    logs->clear();
    for (const std::string& refused :
         {std::string(501, 'a'), std::string(""), std::string("com.\tx"), std::string("com.\x7Fx")})
        EXPECT_FALSE(pins().pin(refused, std::nullopt, std::nullopt)) << refused;
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(persistence->saves, 0);
    EXPECT_EQ(logLines("MenuBarAlwaysHiddenPinWorkflow").size(), 4u);
    // 500 characters is the last accepted length; the 501 above was refused.
    EXPECT_TRUE(pins().pin(std::string(500, 'a'), std::nullopt, std::nullopt));
}

TEST_F(PinStoreTest, AnUnpinRemovesEveryPinNamingTheIdentity) {
    // Holds each form of pin for one owner, an unrelated menu extra and a malformed entry, which
    // every unpin below must leave in place.
    const std::vector<std::string> list = {"com.x",
                                           "com.x::axid:A",
                                           "com.x::axid:B",
                                           "com.x::statusItem:1",
                                           "com.x::statusItem:2",
                                           "com.apple.menuextra.battery",
                                           "bad::statusItem:q"};
    struct Row {
        const char* name;
        std::string bundle;
        std::optional<std::string> extra;
        std::optional<std::int64_t> index;
        // What must remain, in its original order. A detail left out of the unpin matches
        // anything, so a pin of the same owner stays only if it contradicts a given detail: index
        // 2 keeps "com.x::statusItem:1" but removes both axid pins, and identifier "A" keeps
        // "com.x::axid:B" but removes both index pins.
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"the owner alone",
         "com.x",
         std::nullopt,
         std::nullopt,
         {"com.apple.menuextra.battery", "bad::statusItem:q"}},
        {"an index",
         "com.x",
         std::nullopt,
         2,
         {"com.x::statusItem:1", "com.apple.menuextra.battery", "bad::statusItem:q"}},
        {"an identifier",
         "com.x",
         std::string("A"),
         std::nullopt,
         {"com.x::axid:B", "com.apple.menuextra.battery", "bad::statusItem:q"}},
        {"a menu extra by its identifier",
         "com.apple.controlcenter",
         std::string("com.apple.menuextra.battery"),
         std::nullopt,
         {"com.x", "com.x::axid:A", "com.x::axid:B", "com.x::statusItem:1", "com.x::statusItem:2",
          "bad::statusItem:q"}},
    };
    for (const Row& r : rows) {
        // Each row needs the full list again, since the previous unpin shortened it.
        store(list);
        EXPECT_TRUE(pins().unpin(r.bundle, r.extra, r.index)) << r.name;
        EXPECT_EQ(stored(), r.kept) << r.name;
        // One save per unpin, however many pins go: the first row removes five.
        EXPECT_EQ(persistence->saves, 1) << r.name;
    }
    store(list);
    // A blank owner and an owner without pins both report false, and neither changes the list or
    // saves.
    EXPECT_FALSE(pins().unpin("  ", std::nullopt, std::nullopt));
    EXPECT_FALSE(pins().unpin("com.y", std::nullopt, std::nullopt));
    EXPECT_EQ(stored(), list);
    EXPECT_EQ(persistence->saves, 0);
}

}  // namespace
}  // namespace tovelin::test
