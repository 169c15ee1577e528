#include <gtest/gtest.h>

#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using Controller = StatusBarController;

class PositionStoreTest : public ::testing::Test {
  protected:
    void setApplication(const std::string& name, PropertyList value) {
        ASSERT_TRUE(UserDefaults::standard().set("NSStatusItem Preferred Position " + name, value));
    }
    void setHost(const std::string& name, PropertyList value) {
        ASSERT_TRUE(Preferences::current()->setValue(
            "NSStatusItem Preferred Position " + Controller::hostPreferenceName(name), value,
            Preferences::kAnyApplication, Preferences::Host::current));
    }

    test::TestDesktop desktop;
};

TEST_F(PositionStoreTest, PositionValues) {
    struct Case {
        const char* name;
        std::optional<PropertyList> value;
        std::optional<double> expected;
    };
    const Case rows[] = {
        {"real", PropertyList(812.5), 812.5},
        {"integer", PropertyList(640), 640.0},
        {"unsigned", PropertyList(std::uint64_t{7}), 7.0},
        {"text with blanks", PropertyList(" 812.5\n"), 812.5},
        {"text with a plus", PropertyList("+20"), 20.0},
        {"negative text", PropertyList("-40"), -40.0},
        {"text with a unit", PropertyList("812px"), std::nullopt},
        {"empty text", PropertyList(""), std::nullopt},
        {"Boolean", PropertyList(true), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::positionValue(row.value), row.expected);
    }
}

TEST_F(PositionStoreTest, HostNamesAndAutosaveNames) {
    EXPECT_EQ(Controller::hostPreferenceName("Tovelin_Main_v8"), "Tovelin_main_v8_v6");
    EXPECT_EQ(Controller::hostPreferenceName("Tovelin_spacer_3"), "Tovelin_spacer_3_v6");
    EXPECT_EQ(Controller::hostPreferenceName("Plain"), "Plain_v6");
    EXPECT_EQ(Controller::hostPreferenceName("A_"), "A__v6");
    EXPECT_EQ(Controller::alwaysHiddenSeparatorAutosaveName(), "Tovelin_AlwaysHiddenSeparator_v7");
    ASSERT_TRUE(UserDefaults::standard().set("Tovelin_AutosaveVersion", PropertyList(0)));
    EXPECT_EQ(Controller::mainAutosaveName(), "Tovelin_Main_v7");
    ASSERT_TRUE(UserDefaults::standard().set("Tovelin_AutosaveVersion", PropertyList(12)));
    EXPECT_EQ(Controller::separatorAutosaveName(), "Tovelin_Separator_v12");
}

TEST_F(PositionStoreTest, ApplicationValueFirstThenHost) {
    const std::string main = Controller::mainAutosaveName();
    setHost(main, PropertyList(640));
    EXPECT_EQ(Controller::storedPosition(main), 640);
    EXPECT_EQ(Controller::persistedMainPixelPosition(), 640);
    setApplication(main, PropertyList(5.0));
    EXPECT_EQ(Controller::storedPosition(main), 5);
    EXPECT_EQ(Controller::persistedMainPixelPosition(), std::nullopt);  // an ordinal seed
    setApplication(main, PropertyList("not a number"));
    EXPECT_EQ(Controller::storedPosition(main), 640);
}

TEST_F(PositionStoreTest, WritesAndRemovalsReachBothDomains) {
    const std::string name = Controller::alwaysHiddenSeparatorAutosaveName();
    Controller::setPreferredPosition(1234.5, name);
    auto [application, host] = Controller::preferredPositionValues(name);
    EXPECT_EQ(Controller::positionValue(application), 1234.5);
    EXPECT_EQ(Controller::positionValue(host), 1234.5);
    Controller::removePreferredPosition(name);
    auto [gone, goneHost] = Controller::preferredPositionValues(name);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(goneHost);
}

TEST_F(PositionStoreTest, PreferenceBools) {
    EXPECT_EQ(Controller::preferenceBool(PropertyList(" No ")), false);
    EXPECT_EQ(Controller::preferenceBool(PropertyList(1)), true);
    EXPECT_EQ(Controller::preferenceBool(PropertyList(0.0)), false);
    EXPECT_EQ(Controller::preferenceBool(PropertyList("yes")), true);
    EXPECT_EQ(Controller::preferenceBool(PropertyList("maybe")), std::nullopt);
    EXPECT_EQ(Controller::preferenceBool(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tovelin
