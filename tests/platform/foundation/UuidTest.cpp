/*
 * Exercises the text form of Uuid in both directions. Random values are written out and parsed
 * back to the same value, while a table of literals fixes which spellings the parser takes.
 * Accepted rows are written out again, which shows that letter case is lost in parsing and the
 * output is upper case.
 */
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tovelin::platform {
namespace {

TEST(Uuid, RandomIsUpperCaseThirtySixCharactersAndRoundTrips) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 50; ++i) {
        Uuid uuid = Uuid::random();
        std::string text = uuid.uuidString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
        // Eight digits, a hyphen, four digits and a hyphen fill indexes 0 to 13, so index 14 opens
        // the third group.
        EXPECT_EQ(text[14], '4');  // version 4
        EXPECT_EQ(Uuid::parse(text), uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Uuid, ParsingIsStrictButAcceptsEitherCase) {
    const std::string upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    struct Row {
        const char* text;
        bool accepted;
    };
    const Row rows[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"e621E1F8-c36C-495a-93FC-0c247A3E6E5F", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", false},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F ", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"E621E1F8-C36C-495A-93FC0-C247A3E6E5F", false},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5+", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto parsed = Uuid::parse(row.text);
        ASSERT_EQ(parsed.has_value(), row.accepted);
        // The nil row parses too, but its text is not that of the other accepted rows, so it is
        // left out of the comparison.
        if (parsed && !parsed->isNil()) {
            EXPECT_EQ(parsed->uuidString(), upper);
        }
    }
}

}  // namespace
}  // namespace tovelin::platform
