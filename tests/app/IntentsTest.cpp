/*
 * Pins down what the intents present to the system and to a person: their titles and parameters,
 * the registered shortcuts with their spoken phrases, and the way a profile is found by name.
 * Lists are compared whole, so a changed order or an added entry fails just as a changed word
 * does. The shortcuts test records into a center of its own, installed only while the update runs.
 */
#include <gtest/gtest.h>

#include "app/TovelinIntents.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin {
namespace {

TEST(TovelinIntents, FiveIntentsWithTheirTitlesAndParameters) {
    std::vector<std::string> described;
    for (const auto& intent : tovelinIntents()) {
        // Flattens an intent into one line, with the parameter's field and title in brackets only
        // when it has one.
        described.push_back(intent.typeName + ": " + intent.title +
                            (intent.parameter ? " (" + intent.parameter->field + ", " +
                                                    intent.parameter->title + ")"
                                              : ""));
    }
    EXPECT_EQ(described, (std::vector<std::string>{
                             "ToggleHiddenItemsIntent: Toggle Hidden Items",
                             "ShowHiddenItemsIntent: Show Hidden Icons",
                             "HideHiddenItemsIntent: Hide Icons",
                             "ApplyTovelinProfileIntent: Apply Profile (profileName, Profile Name)",
                             "QuickSearchTovelinIntent: Quick Search (query, Search Text)",
                         }));
    EXPECT_EQ(tovelinIntentNamed("QuickSearchTovelinIntent")->title, "Quick Search");
    // Type names are matched with their exact case, unlike profile names below, and an unknown one
    // gives a null pointer.
    EXPECT_EQ(tovelinIntentNamed("quicksearchtovelinintent"), nullptr);
}

TEST(TovelinIntents, TheShortcutsReachTheSystemWithTheirPhrases) {
    auto center = std::make_shared<platform::intents::AppShortcutsCenter>();
    auto previous = platform::intents::AppShortcutsCenter::install(center);
    TovelinAppShortcuts::updateAppShortcutParameters();
    // Puts the earlier center back before the checks, so other tests in this process do not see
    // this one; the local pointer keeps the recorded data readable.
    platform::intents::AppShortcutsCenter::install(previous);

    // One update call registers all five shortcuts together.
    EXPECT_EQ(center->updateCount(), 1);
    EXPECT_EQ(center->tileColor(), "teal");
    std::vector<std::string> tiles;
    for (const auto& shortcut : center->shortcuts()) {
        tiles.push_back(shortcut.intent + " " + shortcut.shortTitle + " " +
                        shortcut.systemImageName);
    }
    EXPECT_EQ(tiles, (std::vector<std::string>{
                         "ToggleHiddenItemsIntent Toggle Icons line.3.horizontal.decrease",
                         "ShowHiddenItemsIntent Show Icons eye",
                         "HideHiddenItemsIntent Hide Icons eye.slash",
                         "ApplyTovelinProfileIntent Apply Profile rectangle.stack",
                         "QuickSearchTovelinIntent Quick Search magnifyingglass",
                     }));
    // The ten phrases form one flat list that follows the order of the shortcuts above.
    EXPECT_EQ(center->spokenPhrases("Tovelin"),
              (std::vector<std::string>{"Toggle Tovelin", "Show or hide icons with Tovelin",
                                        "Show icons with Tovelin", "Reveal Tovelin",
                                        "Hide icons with Tovelin", "Hide Tovelin",
                                        "Apply a profile in Tovelin", "Switch Tovelin profile",
                                        "Search icons with Tovelin", "Quick search in Tovelin"}));
}

TEST(TovelinIntents, AProfileMatchesIgnoringCaseTheFirstInOrderWins) {
    platform::TemporaryProcessContext context;
    auto profile = [](std::string name, int tag) {
        TovelinProfile p;
        p.name = std::move(name);
        // The spacer count serves only as a tag that tells profiles apart whose names differ just
        // in case.
        p.settings.spacerCount = tag;
        return p;
    };
    const std::vector<TovelinProfile> sorted{profile("Home", 1), profile("work", 2),
                                             profile("Work", 3)};
    // "WORK" matches both "work" (tag 2) and "Work" (tag 3); getting 2 shows that the earlier
    // element wins.
    EXPECT_EQ(profileMatching(sorted, "WORK")->settings.spacerCount, 2);
    // The result carries the stored spelling, not the one asked for.
    EXPECT_EQ(profileMatching(sorted, "home")->name, "Home");
    // The whole name has to match, so a prefix finds nothing.
    EXPECT_FALSE(profileMatching(sorted, "Hom"));
    EXPECT_EQ(TovelinIntentDialog::applied("Home"), "Applied Home.");
    EXPECT_EQ(TovelinIntentDialog::profileNotFound("Gym"),
              "Tovelin could not find a profile named Gym.");
}

}  // namespace
}  // namespace tovelin
