// The strict field reader: which JSON values each kind of field accepts, and how failures name
// their key.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "settings/JsonFields.h"
#include "settings/TovelinSettings.h"

namespace tovelin {
namespace {

// Json::parse throws on malformed text, so rows must hold valid JSON; a failed Result then speaks
// of the value's type or range, not its syntax. The fixed path "field" is what expectRows looks
// for in the message.
template <class T>
Result<T> decodeValue(const char* text, DateStyle dates = DateStyle::secondsSinceReferenceDate) {
    return JsonCoding<T>::decode(Json::parse(text), JsonContext{dates, "field"});
}

struct Row {
    const char* name;
    const char* json;
    bool accepted;
};

// T appears in no parameter, so the caller has to name it. The EXPECT checks let the loop run on
// after a bad row, and the trace tells which row it was.
template <class T>
void expectRows(const std::vector<Row>& rows,
                DateStyle dates = DateStyle::secondsSinceReferenceDate) {
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.json);
        auto decoded = decodeValue<T>(row.json, dates);
        EXPECT_EQ(decoded.has_value(), row.accepted);
        // error() may be read only when there is no value, hence the guard. A rejected value must
        // also carry the decoding domain and the key path.
        if (!decoded) {
            EXPECT_EQ(decoded.error().domain, kDecodingErrorDomain);
            EXPECT_NE(decoded.error().message.find("field"), std::string::npos);
        }
    }
}

TEST(JsonFieldsTest, BoolOnlyFromBoolean) {
    // Numbers are not read as truth values: 1 and 0 fail just as the text "true" does.
    expectRows<bool>({{"true", "true", true},
                      {"false", "false", true},
                      {"one", "1", false},
                      {"zero", "0", false},
                      {"text", "\"true\"", false},
                      {"array", "[true]", false}});
}

TEST(JsonFieldsTest, IntegersFromIntegralNumbersThatFit) {
    // What counts is the value, not the spelling: 5.0 and 1e3 are floats to the parser but whole,
    // so they pass, while 5.5 does not. 9223372036854775808 is one above the int64 maximum and
    // arrives as an unsigned number; 1e19 arrives as a float. Both forms need their own range
    // check.
    expectRows<std::int64_t>({{"integer", "5", true},
                              {"negative", "-5", true},
                              {"integral float", "5.0", true},
                              {"exponent", "1e3", true},
                              {"fraction", "5.5", false},
                              {"max", "9223372036854775807", true},
                              {"beyond max", "9223372036854775808", false},
                              {"huge float", "1e19", false},
                              {"text", "\"5\"", false},
                              {"bool", "true", false}});
    // The range is that of the target type: 65535 is 2^16 - 1 and fits, 65536 would wrap to 0 if
    // it were merely cast.
    expectRows<std::uint16_t>({{"in range", "65535", true},
                               {"over", "65536", false},
                               {"negative", "-1", false},
                               {"integral float", "12.0", true}});
    // 2^64 - 1 does not fit a signed 64-bit integer, so the decoder cannot pass unsigned values
    // through int64.
    expectRows<std::uint64_t>({{"max", "18446744073709551615", true},
                               {"negative", "-1", false},
                               {"fraction", "0.5", false}});
    // The tables above prove acceptance alone; these two lines check that the decoded value is
    // right.
    EXPECT_EQ(*decodeValue<std::int64_t>("5.0"), 5);
    EXPECT_EQ(*decodeValue<std::uint16_t>("65535"), 65535);
}

TEST(JsonFieldsTest, DoubleFromAnyNumberTextOnlyFromString) {
    // 2^64 - 1 has no exact double and is rounded to 2^64. Losing precision this way is accepted,
    // a wrong JSON type is not.
    expectRows<double>({{"float", "0.25", true},
                        {"integer", "3", true},
                        {"big unsigned", "18446744073709551615", true},
                        {"text", "\"0.25\"", false},
                        {"bool", "false", false}});
    EXPECT_DOUBLE_EQ(*decodeValue<double>("3"), 3.0);
    expectRows<std::string>(
        {{"string", "\"x\"", true}, {"number", "1", false}, {"array", "[\"x\"]", false}});
}

TEST(JsonFieldsTest, EnumOnlyFromExactRawText) {
    using Action = TovelinSettings::TriggerAction;
    // The stored text with its space and capitals is the file format. Changing a raw text in the
    // enum would make existing files undecodable, whereas the name of the case is not accepted in
    // its place.
    expectRows<Action>({{"exact", "\"Apply Profile\"", true},
                        {"case name", "\"applyProfile\"", false},
                        {"other case", "\"apply profile\"", false},
                        {"number", "0", false}});
    EXPECT_EQ(*decodeValue<Action>("\"Show Icons\""), Action::showIcons);
}

TEST(JsonFieldsTest, UuidInAnyCaseWrittenUpperCase) {
    // The hyphenated 8-4-4-4-12 form is required, in either letter case. Profile identifiers
    // become file names, so text such as the path row must fail here and not reach a file path.
    expectRows<platform::Uuid>({{"upper", "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"", true},
                                {"lower", "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"", true},
                                {"no hyphens", "\"E621E1F8C36C495A93FC0C247A3E6E5F\"", false},
                                {"braces", "\"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}\"", false},
                                {"path", "\"../../etc/passwd\"", false},
                                {"number", "7", false}});
    // Lower case goes in and upper case comes out, so one identifier has one written form however
    // it was spelled when read.
    auto uuid = decodeValue<platform::Uuid>("\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"");
    EXPECT_EQ(JsonCoding<platform::Uuid>::encode(*uuid, DateStyle::iso8601),
              Json("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(JsonFieldsTest, DataFromStrictBase64) {
    // The text must be whole groups of four: "AQI" has three characters and is refused, not
    // padded. The \\n reaches the parser as a JSON escape, so the decoded string really contains a
    // line break. Empty text is valid and means no bytes.
    expectRows<Data>({{"padded", "\"AQID\"", true},
                      {"empty", "\"\"", true},
                      {"missing padding", "\"AQI\"", false},
                      {"line break", "\"AQ\\nID\"", false},
                      {"alphabet", "\"AQ*D\"", false},
                      {"number", "1", false}});
    EXPECT_EQ(*decodeValue<Data>("\"AQID\""), (Data{1, 2, 3}));
}

TEST(JsonFieldsTest, DateOnlyInTheCarryingFilesConvention) {
    // The DateStyle of the file decides, not the look of the value. A date in the other convention
    // is an error, so a number is not mistaken for a date counted from another origin.
    expectRows<platform::Date>({{"seconds", "700000000.5", true},
                                {"text in a seconds file", "\"2024-01-02T03:04:05Z\"", false},
                                {"bool", "true", false}},
                               DateStyle::secondsSinceReferenceDate);
    expectRows<platform::Date>({{"text", "\"2024-01-02T03:04:05Z\"", true},
                                {"number in an archive", "700000000", false},
                                {"not a date", "\"yesterday\"", false}},
                               DateStyle::iso8601);
    // The half second survives, so the value does not pass through an integer.
    EXPECT_DOUBLE_EQ(decodeValue<platform::Date>("700000000.5")->sinceReferenceDate, 700000000.5);
}

TEST(JsonFieldsTest, IntegerKeyedMapsNeedDecimalKeys) {
    using Map = std::map<std::int64_t, double>;
    // JSON keys are text, so they must parse completely as an integer. A leading sign is allowed;
    // a space, a fraction or an empty key fails the map as a whole instead of dropping the entry.
    expectRows<Map>({{"decimal", R"({"0": 1, "11": 2.5})", true},
                     {"signed", R"({"+3": 1, "-2": 1})", true},
                     {"word", R"({"one": 1})", false},
                     {"fraction", R"({"1.5": 1})", false},
                     {"space", R"({" 1": 1})", false},
                     {"empty key", R"({"": 1})", false},
                     {"array", "[1, 2]", false}});
    EXPECT_EQ(*decodeValue<Map>(R"({"+3": 1})"), (Map{{3, 1.0}}));
}

TEST(JsonFieldsTest, ReaderKeepsDefaultsAndReportsTheFirstBadKey) {
    // One object serves three readers: "a" is null, "b" is absent, "c" has the wrong type for a
    // bool, and "d" and "e" are good.
    Json object = Json::parse(R"({"a": null, "c": "x", "d": 1, "e": 2})");
    auto reader = JsonFieldReader::open(object, DateStyle::secondsSinceReferenceDate, "outer");
    ASSERT_TRUE(reader);
    // The starting values are chosen to show a change: a false "a" would mean null overwrote the
    // default, and "b" starts filled so that absence is seen to clear it.
    bool a = true;
    std::optional<bool> b = true;
    bool c = false;
    std::int64_t d = 0;
    reader->read("a", a);  // null keeps the default
    reader->read("b", b);  // absent gives none
    reader->read("c", c);  // wrong type: the first failure
    reader->read("d", d);  // skipped after a failure
    EXPECT_TRUE(a);
    EXPECT_FALSE(b.has_value());
    // The file has 1 for "d", so 0 proves that reading stops having effects after the failure at
    // "c". Callers can thus read many fields in a row and check once, at finish().
    EXPECT_EQ(d, 0);
    auto done = reader->finish();
    ASSERT_FALSE(done);
    // finish() hands back the first failure, with the path given to open() joined to the key:
    // "outer" and "c" make "outer.c".
    EXPECT_EQ(done.error().code, static_cast<int>(DecodingErrorCode::typeMismatch));
    EXPECT_NE(done.error().message.find("outer.c"), std::string::npos) << done.error().message;

    // require() differs from read() in refusing absence. "e" is present and passes, so the error
    // can come from "missing" alone.
    auto strict = JsonFieldReader::open(object, DateStyle::secondsSinceReferenceDate);
    std::int64_t e = 0;
    std::int64_t missing = 0;
    strict->require("e", e);
    strict->require("missing", missing);
    EXPECT_EQ(strict->finish().error().code, static_cast<int>(DecodingErrorCode::keyNotFound));
    // A new reader is needed because the previous one already holds a failure. Null under
    // require() has its own code, distinct from an absent key, although read() accepted the same
    // null above.
    auto nulls = JsonFieldReader::open(object, DateStyle::secondsSinceReferenceDate);
    nulls->require("a", a);
    EXPECT_EQ(nulls->finish().error().code, static_cast<int>(DecodingErrorCode::valueNotFound));

    EXPECT_FALSE(JsonFieldReader::open(Json::array(), DateStyle::iso8601));
}

TEST(JsonFieldsTest, TextWrittenStraightIsThePrettyTextOfTheDocument) {
    // The keys run from z down to r so that a writer which does not sort is caught. The numbers
    // sit at the edges where two formatters tend to differ: negative zero, a whole float,
    // exponents, both 64-bit integer limits, and the smallest normal and largest finite double.
    for (const char* text :
         {R"({})", R"([])", R"({"b": [], "a": {}, "c": [{}, [[]], null]})",
          R"({"z": -0.0, "y": 1e-7, "x": 0.1, "w": 5.0, "v": 1e21, "u": -9223372036854775808,
              "t": 18446744073709551615, "s": 2.2250738585072014e-308, "r": 1.7976931348623157e308})",
          R"(["", "é", "\u0001\u001f\u007f", "a\"b\\c\/d", "\ud83d\ude00", true, false])"}) {
        SCOPED_TRACE(text);
        const Json value = Json::parse(text);
        std::string out;
        json_text::appendJson(out, value, 0);
        EXPECT_EQ(out, writePrettyJson(value));
    }
    // These are four kinds of invalid UTF-8: a byte that cannot occur, a sequence cut short, an
    // encoded surrogate (U+D800) and a code point above U+10FFFF. Whatever stands in for them,
    // both writers must produce the same bytes.
    for (std::string_view bad : {"\xff", "a\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        std::string out;
        json_text::appendString(out, bad);
        EXPECT_EQ(out, writePrettyJson(Json(std::string(bad))));
    }
    std::string out;
    json_text::appendNumber(out, std::numeric_limits<double>::infinity());
    EXPECT_EQ(out, "null");
    // Integer keys sort as their decimal texts, as the document's keys do.
    const std::map<std::int64_t, double> slots = {{-5, 1}, {2, 2}, {10, 3}};
    // The map iterates as -5, 2, 10, but as texts the order is "-5", "10", "2". Writing in map
    // order would put 2 before 10 and differ from the document.
    EXPECT_EQ(prettyJsonText(slots, DateStyle::iso8601),
              writePrettyJson(
                  JsonCoding<std::map<std::int64_t, double>>::encode(slots, DateStyle::iso8601)));
}

TEST(JsonFieldsTest, ParsingAndWritingNeverThrow) {
    // Unlike Json::parse, parseJson reports these through its result. The last text shows that a
    // complete value followed by anything else is refused too.
    for (std::string_view bad : {"", "{", "[1,", "\"\xff\"", "nul", "{\"a\":1}x"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_FALSE(parseJson(bad));
    }
    // A Json string can hold bytes that are not UTF-8, and the library's default dump throws on
    // them. The writer must cope and still produce text that parses.
    Json invalid = std::string("bad \xff text");
    std::string written;
    EXPECT_NO_THROW(written = writePrettyJson(invalid));
    EXPECT_TRUE(parseJson(written));
    // Pins the layout: keys sorted at each level, two spaces of indentation, no newline at the
    // end.
    EXPECT_EQ(writePrettyJson(Json::parse(R"({"b": 1, "a": {"d": 1, "c": 2}})")),
              "{\n  \"a\": {\n    \"c\": 2,\n    \"d\": 1\n  },\n  \"b\": 1\n}");
    // A value JSON cannot carry is written as null, which reads back as the default.
    EXPECT_TRUE(JsonCoding<double>::encode(std::nan(""), DateStyle::iso8601).is_null());
}

}  // namespace
}  // namespace tovelin
