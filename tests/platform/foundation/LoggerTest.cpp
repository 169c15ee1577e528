/*
 * Tests how log messages are composed from a format and arguments, and how the log store keeps and
 * returns them. The format test calls the formatter directly and needs no store. The others run in
 * a fixture that installs a small store of its own, write through a Logger or append entries with
 * chosen dates, and then read back. Reading can be made to fail while writing goes on.
 */
#include "platform/foundation/Logger.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tovelin::platform {
namespace {

// Offers nothing but description(), which is the text that %@ has to print for an object.
struct Described {
    std::string description() const { return "<Item Wi-Fi>"; }
};

// Swaps in a fresh store before each test and puts the earlier one back afterwards. The installed
// store is shared by the process, so entries would otherwise leak from one test into another.
class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The capacity of five is what the test of the bound counts on: its sixth entry pushes out
        // the first.
        store_ = std::make_shared<LogStore>(5);
        store_->setEchoesToStandardError(false);
        previous_ = LogStore::install(store_);
    }
    void TearDown() override { LogStore::install(previous_); }

    std::shared_ptr<LogStore> store_;
    std::shared_ptr<LogStore> previous_;
};

TEST(LogFormat, SpecifiersAsTheSystemWritesThem) {
    struct Row {
        const char* name;
        // Composed while the table is being built, before the loop starts. The loop only compares,
        // so the row name in a failure stands for a wrong text.
        std::string composed;
        const char* expected;
    };
    // Values written with %{private} become <private> whatever their type, while text without a
    // marking stays readable. A conversion ends at its letter, so in %{public}ldms the ms is plain
    // text. 2.25 with one digit gives 2.2 and 2.5 with none gives 2, because both lie exactly
    // halfway and round to the even digit. A missing argument prints <missing>, extra ones are
    // dropped, and a conversion that can't be understood is copied as it stands.
    const Row rows[] = {
        {"plain %s", formatLogMessage("App not running: %s", std::vector<LogArgument>{"Bar"}),
         "App not running: Bar"},
        {"public s",
         formatLogMessage("zone=%{public}s", std::vector<LogArgument>{std::string("hidden")}),
         "zone=hidden"},
        {"private s",
         formatLogMessage("network %{private}s joined", std::vector<LogArgument>{"HomeNet"}),
         "network <private> joined"},
        {"private number", formatLogMessage("pid %{private}d", std::vector<LogArgument>{42}),
         "pid <private>"},
        {"d and ld and lld", formatLogMessage("%d %ld %lld", std::vector<LogArgument>{-3, 4L, 5LL}),
         "-3 4 5"},
        {"u with unsigned", formatLogMessage("%u %lu", std::vector<LogArgument>{7u, 8ul}), "7 8"},
        {"public ld then literal",
         formatLogMessage("took %{public}ldms", std::vector<LogArgument>{12}), "took 12ms"},
        {"f default precision", formatLogMessage("x=%f", std::vector<LogArgument>{1.5}),
         "x=1.500000"},
        {"public f then literal s", formatLogMessage("%{public}fs", std::vector<LogArgument>{0.25}),
         "0.250000s"},
        {".Nf", formatLogMessage("%.1f %.2f %.0f", std::vector<LogArgument>{2.25, 3.14159, 2.5}),
         "2.2 3.14 2"},
        {"f of an integer", formatLogMessage("%.1f", std::vector<LogArgument>{3}), "3.0"},
        {"object", formatLogMessage("item %@", std::vector<LogArgument>{Described{}}),
         "item <Item Wi-Fi>"},
        {"public object", formatLogMessage("%{public}@", std::vector<LogArgument>{12.5}), "12.5"},
        {"bool", formatLogMessage("auth=%{bool}d", std::vector<LogArgument>{true}), "auth=true"},
        {"bool public",
         formatLogMessage("%{bool,public}d/%{bool, public}d", std::vector<LogArgument>{false, 1}),
         "false/true"},
        {"upper BOOL", formatLogMessage("%{BOOL}d", std::vector<LogArgument>{true}), "YES"},
        {"width and zero pad", formatLogMessage("%02X:%02d", std::vector<LogArgument>{10, 7}),
         "0A:07"},
        {"percent", formatLogMessage("100%% done %s", std::vector<LogArgument>{"now"}),
         "100% done now"},
        {"missing argument", formatLogMessage("a=%s b=%d", std::vector<LogArgument>{"x"}),
         "a=x b=<missing>"},
        {"extra arguments ignored", formatLogMessage("none", std::vector<LogArgument>{1, 2}),
         "none"},
        {"mismatched kinds convert", formatLogMessage("%d %s", std::vector<LogArgument>{"text", 9}),
         "text 9"},
        {"lone percent at end", formatLogMessage("50%", std::vector<LogArgument>{}), "50%"},
        {"unknown conversion kept", formatLogMessage("%k %{public", std::vector<LogArgument>{1}),
         "%k %{public"},
        {"absurd width kept", formatLogMessage("%99999999d", std::vector<LogArgument>{1}),
         "%99999999d"},
        {"null text",
         formatLogMessage("%s", std::vector<LogArgument>{static_cast<const char*>(nullptr)}),
         "(null)"},
        {"emoji kept", formatLogMessage("🏁 %{public}s", std::vector<LogArgument>{"START"}),
         "🏁 START"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.composed, row.expected);
    }
}

TEST_F(LoggerTest, StoresLevelCategoryAndComposedMessage) {
    Logger logger{"com.tovelin.app", "HidingService"};
    logger.info("Moved %{public}s by %.1f", "Clock", 2.0);
    logger.log(LogLevel::notice, "plain");
    // EIO has the value 5, which is the number expected in the composed message below. The private
    // text is already replaced when the entry is stored, so a reader of the store can't get it
    // back.
    logger.error("code %d for %{private}s", EIO, "secret");

    auto entries = store_->allEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].category, "HidingService");
    EXPECT_EQ(entries[0].subsystem, "com.tovelin.app");
    EXPECT_EQ(entries[0].composedMessage, "Moved Clock by 2.0");
    EXPECT_EQ(entries[1].level, LogLevel::notice);
    // The notice level goes by another name in text, so printing the enumerator's own name would
    // not match.
    EXPECT_STREQ(logLevelName(entries[1].level), "default");
    EXPECT_EQ(entries[2].composedMessage, "code 5 for <private>");
}

TEST_F(LoggerTest, EntriesBySubsystemAndDateOldestFirstWithinTheBound) {
    Logger app{"com.tovelin.app", "App"};
    Logger other{"com.example.other", "X"};
    for (int i = 0; i < 4; ++i) {
        store_->append(LogEntry{Date::fromReference(100 + i), LogLevel::info, "com.tovelin.app",
                                "App", "line " + std::to_string(i)});
    }
    store_->append(
        LogEntry{Date::fromReference(101.5), LogLevel::info, "com.example.other", "X", "foreign"});
    // Capacity 5: one more line pushes out the oldest.
    store_->append(
        LogEntry{Date::fromReference(104), LogLevel::debug, "com.tovelin.app", "App", "line 4"});

    auto read = store_->entries("com.tovelin.app", Date::fromReference(101));
    ASSERT_TRUE(read.has_value());
    std::vector<std::string> texts;
    for (const auto& entry : *read) {
        texts.push_back(entry.composedMessage);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4"}));

    auto all = store_->entries("com.tovelin.app", Date::fromReference(0));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->front().composedMessage, "line 1");  // "line 0" fell out of the bound

    // A log viewer's tail: the last lines kept, and a count that tells whether any came since.
    auto tail = store_->latest(2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].composedMessage, "foreign");  // in the order written
    EXPECT_EQ(tail[1].composedMessage, "line 4");
    // Asking for more than the store holds gives all that is there, here the full capacity of
    // five.
    EXPECT_EQ(store_->latest(50).size(), 5u);
    // The count covers the entry that was pushed out, so it keeps growing after the store is full.
    // The size of the store would stay at five and reveal nothing new.
    EXPECT_EQ(store_->appendedCount(), 6u);
}

TEST_F(LoggerTest, InjectedFailureRefusesReadingButNotWriting) {
    store_->setFailure(makeError("OSLogErrorDomain", 1, "The log store could not be opened."));
    Logger{"com.tovelin.app", "App"}.info("still written");
    // A date about 31.7 years before the reference date of 2001, so no entry is left out for being
    // too old.
    auto read = store_->entries("com.tovelin.app", Date::fromReference(-1e9));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "The log store could not be opened.");
    // This way of reading is not affected by the injected failure, which lets the test see that
    // the line was stored.
    EXPECT_EQ(store_->messages("App"), std::vector<std::string>{"still written"});
    // Clearing the failure makes the same query succeed again, with the store's contents
    // untouched.
    store_->setFailure(std::nullopt);
    EXPECT_TRUE(store_->entries("com.tovelin.app", Date::fromReference(-1e9)).has_value());
}

}  // namespace
}  // namespace tovelin::platform
