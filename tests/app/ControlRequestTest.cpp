/*
 * Checks how a JSON control request becomes either a typed request or an error text. A small
 * reader parses each literal and hands the value to fromJson, whose result is tested for success
 * before its fields or its error are looked at. Accepted requests come first, then tables of
 * refused ones, whose messages are compared word for word.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/TovelinControlRequest.h"

namespace tovelin {
namespace {

using Kind = TovelinControlRequest::Kind;

TEST(TovelinControlRequest, ReadsEachRequestAndNamesWhatIsWrong) {
    // The parse throws on malformed text, so each literal here has to be valid JSON; only its
    // shape may be wrong.
    auto read = [](const char* text) {
        return TovelinControlRequest::fromJson(nlohmann::json::parse(text));
    };
    // The unknown member "extra" does not make the request fail.
    auto open = read(R"({"command":"open","url":"tovelin://toggle","extra":1})");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->kind, Kind::open);
    EXPECT_EQ(open->url, "tovelin://toggle");

    auto intent = read(R"({"command":"intent","name":"QuickSearchTovelinIntent","text":"wifi"})");
    ASSERT_TRUE(intent);
    EXPECT_EQ(intent->intentName, "QuickSearchTovelinIntent");
    EXPECT_EQ(intent->text, "wifi");
    // An absent text stays nullopt rather than an empty string, while an explicit null is refused
    // in the table further down.
    EXPECT_EQ(read(R"({"command":"intent","name":"A"})")->text, std::nullopt);

    auto run = read(R"({"command":"run","arguments":["list","icons"]})");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->arguments, (std::vector<std::string>{"list", "icons"}));
    EXPECT_EQ(read(R"({"command":"status"})")->kind, Kind::status);
    EXPECT_EQ(read(R"({"command":"terminate"})")->kind, Kind::terminate);

    // Another instance's activation: its option bits, a whole number in range or none.
    struct Options {
        const char* text;
        std::uint32_t options;
    };
    // Absent options read as 0, and 4294967295 is the largest value a std::uint32_t holds.
    for (const Options& row :
         {Options{R"({"command":"activate"})", 0},
          Options{R"({"command":"activate","options":2})", 2},
          Options{R"({"command":"activate","options":4294967295})", 4294967295u}}) {
        SCOPED_TRACE(row.text);
        auto activate = read(row.text);
        ASSERT_TRUE(activate);
        EXPECT_EQ(activate->kind, Kind::activate);
        EXPECT_EQ(activate->activationOptions, row.options);
    }

    struct Row {
        const char* text;
        const char* error;
    };
    // A member of the wrong type gets the same message as a missing one, as the two open rows
    // show.
    const Row rows[] = {
        {R"([1])", "The request is not a JSON object."},
        {R"({"command":3})", "The request names no command."},
        {R"({"command":"open"})", "The open request needs a URL."},
        {R"({"command":"open","url":["x"]})", "The open request needs a URL."},
        {R"({"command":"intent"})", "The intent request needs an intent name."},
        {R"({"command":"intent","name":"A","text":null})", "The intent's text must be a text."},
        {R"({"command":"run","arguments":[]})", "The run request needs a script command."},
        {R"({"command":"run","arguments":["a",1]})", "Script command arguments must be texts."},
        {R"({"command":"quit"})", "Tovelin does not know the request “quit”."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto request = read(row.text);
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error(), row.error);
    }

    // Every other shape of the activation's options is refused, never read by a throwing
    // accessor: one past each end of the range, fractions, and what is not a number.
    for (const char* options :
         {R"("x")", "null", "[1]", "{}", R"("1")", "-1", "4294967296", "1.5", "true"}) {
        SCOPED_TRACE(options);
        // The nested braces build a JSON object from two key and value pairs. Narrowed to 32 bits
        // without a range check, -1 would turn into 4294967295 and 4294967296 into 0, both of
        // which look valid.
        auto request = TovelinControlRequest::fromJson(
            {{"command", "activate"}, {"options", nlohmann::json::parse(options)}});
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error(),
                  "The activate request's options must be a whole number from 0 to 4294967295.");
    }
}

}  // namespace
}  // namespace tovelin
