/*
 * Settles which of two running instances stays. Build numbers are parsed from bundle values, the
 * highest of the others is taken, and the decision compares it with our own; a last helper picks
 * the instance to bring forward. All of these are plain functions, tested without real processes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "app/DuplicateInstanceHandoff.h"

namespace tovelin {
namespace {

TEST(DuplicateInstanceHandoff, BuildNumbersAreWholeDecimalTexts) {
    struct Row {
        nlohmann::json value;
        std::optional<std::int64_t> number;
    };
    // Spaces and tabs around the number are trimmed and a sign is allowed, but the full 64-bit
    // range is the limit: one above the maximum gives no number instead of wrapping.
    const Row rows[] = {
        {"42", 42},
        {" \t42  ", 42},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"42\n", std::nullopt},  // line ends are not trimmed
        {"42a", std::nullopt},
        {"4.2", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" ", std::nullopt},
        {"1 2", std::nullopt},
        {42, std::nullopt},  // a number, not text
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        EXPECT_EQ(bundleBuildNumber(&row.value), row.number);
    }
    EXPECT_EQ(bundleBuildNumber(nullptr), std::nullopt);
    // Unreadable builds are skipped, and only when none is readable is there no result.
    EXPECT_EQ(highestBuildNumber({std::nullopt, 10, 12, std::nullopt}), 12);
    EXPECT_EQ(highestBuildNumber({std::nullopt}), std::nullopt);
    EXPECT_EQ(highestBuildNumber({}), std::nullopt);
}

TEST(DuplicateInstanceHandoff, TheNewLaunchYieldsUnlessItIsProvablyNewer) {
    using D = HandoffDecision;
    struct Row {
        const char* name;
        bool others, survivors;
        std::optional<std::int64_t> ours, theirs;
        HandoffDecision decision;
    };
    // Without others at launch or survivors now, we keep running whatever the builds say.
    // Otherwise only a strictly higher build takes over: 13 beats 12, while 10 against 10 yields,
    // as does an unreadable number on either side.
    const Row rows[] = {
        {"the other quit during the grace period", true, false, 5, 5, D::keep},
        {"nobody ran at launch", false, true, 5, 5, D::keep},
        {"same build", true, true, 10, 10, D::yield},
        {"running 10 and 12, new 11", true, true, 11, 12, D::yield},
        {"new 13 against 10 and 12", true, true, 13, 12, D::takeOver},
        {"our build unreadable", true, true, std::nullopt, 3, D::yield},
        {"theirs unreadable", true, true, 99, std::nullopt, D::yield},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decideHandoff(row.others, row.survivors, row.ours, row.theirs), row.decision);
    }
    // The second argument is our own entry and is left out; of the rest the lowest wins, here 120
    // and not the first listed, 300.
    EXPECT_EQ(survivingInstanceToActivate({300, 120, 500}, 400), 120);
    EXPECT_EQ(survivingInstanceToActivate({120, 300}, 120), 300);
    EXPECT_EQ(survivingInstanceToActivate({400}, 400), std::nullopt);
    EXPECT_EQ(survivingInstanceToActivate({}, 400), std::nullopt);
}

}  // namespace
}  // namespace tovelin
