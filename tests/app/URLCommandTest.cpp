/*
 * Parses URLs with TovelinURLCommand::from and compares the command word, the search text and then
 * the kind derived from the word. A URL with a different scheme or none yields no command, while
 * an unfamiliar word still yields one, of kind unknown.
 */
#include <gtest/gtest.h>

#include "app/TovelinURLCommand.h"

namespace tovelin {
namespace {

using Kind = TovelinURLCommand::Kind;

TEST(TovelinURLCommand, ReadsTheCommandWordAndTheFirstSearchText) {
    struct Row {
        const char* url;
        std::optional<TovelinURLCommand> command;
        Kind kind = Kind::unknown;
    };
    // The word is the host or, without a host, the first non-empty path segment, in lower case:
    // four slashes before repair still give repair. The parameter name q is case-sensitive, its
    // first value wins and %20 becomes a space. A bare q gives no text, but q= gives an empty one.
    const Row rows[] = {
        {"tovelin://toggle", TovelinURLCommand{"toggle", std::nullopt}, Kind::toggle},
        {"TOVELIN://SHOW", TovelinURLCommand{"show", std::nullopt}, Kind::show},
        {"Tovelin://Hide/ignored/rest", TovelinURLCommand{"hide", std::nullopt}, Kind::hide},
        {"tovelin:///settings", TovelinURLCommand{"settings", std::nullopt}, Kind::settings},
        {"tovelin:health", TovelinURLCommand{"health", std::nullopt}, Kind::health},
        {"tovelin:////repair//x", TovelinURLCommand{"repair", std::nullopt}, Kind::repair},
        {"tovelin://search?q=wi%20fi&q=second", TovelinURLCommand{"search", "wi fi"}, Kind::search},
        {"tovelin://search?Q=capital&q=lower", TovelinURLCommand{"search", "lower"}, Kind::search},
        {"tovelin://search?Q=capital", TovelinURLCommand{"search", std::nullopt}, Kind::search},
        {"tovelin://search?q", TovelinURLCommand{"search", std::nullopt}, Kind::search},
        {"tovelin://search?q=", TovelinURLCommand{"search", ""}, Kind::search},
        {"tovelin://search", TovelinURLCommand{"search", std::nullopt}, Kind::search},
        {"tovelin:", TovelinURLCommand{"", std::nullopt}, Kind::unknown},
        {"tovelin://", TovelinURLCommand{"", std::nullopt}, Kind::unknown},
        {"tovelin://bogus", TovelinURLCommand{"bogus", std::nullopt}, Kind::unknown},
        {"tovelin://Toggles", TovelinURLCommand{"toggles", std::nullopt}, Kind::unknown},
        {"https://toggle", std::nullopt},
        {"tovelinx://toggle", std::nullopt},
        {"toggle", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto command = TovelinURLCommand::from(row.url);
        EXPECT_EQ(command, row.command);
        // Rows without a command leave the kind at its default, since there is nothing to ask for
        // it.
        if (command) {
            EXPECT_EQ(command->kind(), row.kind);
        }
    }
}

}  // namespace
}  // namespace tovelin
