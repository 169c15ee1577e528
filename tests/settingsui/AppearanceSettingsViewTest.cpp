// The Appearance tab: the main icon's style menu and the custom image chooser against the stored
// image, the divider picker and extra dividers, the overlay's controls, and the system-wide
// spacing with what reaches the per-host global preferences and the menu bar's notifications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SettingsUiTestSupport.h"
#include "app/MenuBarManager.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationModal.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Image.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/NotificationCenter.h"
#include "settings/PersistenceService.h"
#include "settingsui/AppearanceSettingsView.h"
#include "settingsui/MenuBarSpacingService.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using platform::Preferences;
using platform::appkit::ModalAnswer;
using ::testing::ElementsAre;
using IconStyle = TovelinSettings::MenuBarIconStyle;
using View = AppearanceSettingsView;

// Drives the Appearance tab in two ways: through the rendered controls, and by calling a view's
// methods directly when no rendering is needed. Both act on the same manager, so a test changes or
// presses something, lets the desktop settle and then reads the settings, the stored icon or the
// per-host preferences. File choosers take their answers from a queue that must be filled
// beforehand. Posted notifications are counted from a center that the fixture empties before each
// test. The label functions are static and are tested without the fixture.
class AppearanceSettingsViewTest : public SettingsViewTest {
  protected:
    AppearanceSettingsViewTest() {
        platform::DistributedNotificationCenter::defaultCenter().clearPosted();
    }

    void showTab() { show(view(AppearanceSettingsView{manager})); }
    // A new view value over the same manager, so its methods work on the same settings as the tab
    // on screen.
    View tab() const { return View{manager}; }
    // Changes the settings from outside the tab, then lets pending work run and the view catch up.
    // Before showTab() there may be no inspector, so the flush is conditional and the helper can
    // also prepare the state a tab opens with.
    void change(const std::function<void(TovelinSettings&)>& f) {
        manager->settings.modify(f);
        desktop.runUntilIdle();
        if (inspector)
            inspector->flush();
    }
    NodeRef toggle(const std::string& label) {
        return ui().find(by::kind(NodeKind::toggle).withLabel(label));
    }
    // Takes the first text found in each card as its title, so a text placed before the title
    // would be reported instead.
    std::vector<std::string> sectionTitles() {
        std::vector<std::string> titles;
        for (const auto& card : ui().findAll(by::type("CompactSection")))
            titles.push_back(card.find(by::kind(NodeKind::text)).text());
        return titles;
    }
    // Queues the answer for the next modal panel. Call it before the action that opens the panel,
    // which needs the answer at that moment.
    void answerPanel(ModalAnswer answer) {
        platform::appkit::Application::shared()->modals().push(std::move(answer));
    }
    /// A PNG file at `path` in the process's temporary folder; returns its path.
    std::string writePNG(const std::string& name, std::array<std::uint8_t, 4> colour) {
        std::string path = desktop.context().path("/tmp/" + name);
        // All sixteen pixels have one colour, so the pixel at (0, 0) identifies the picture even
        // after it has been scaled.
        auto png = platform::Image(platform::Bitmap::filled(4, 4, colour)).pngData();
        EXPECT_TRUE(png.has_value());
        EXPECT_TRUE(platform::FileSystem::current()->writeFile(path, *png).has_value());
        return path;
    }
    std::optional<platform::Image> storedIcon() { return manager->fileStore()->loadCustomIcon(); }
    // Reads the value for any application on the current host, the place the spacing service
    // writes to. An absent key gives nullopt, which lets tests tell a removed value from a stored
    // number.
    std::optional<std::int64_t> systemValue(const char* key) {
        auto value = Preferences::current()->copyValue(key, Preferences::kAnyApplication,
                                                       Preferences::Host::current);
        if (!value)
            return std::nullopt;
        return value->asInt();
    }
    std::size_t refreshPosts() {
        return platform::DistributedNotificationCenter::defaultCenter().posted().size();
    }
};

// ---- Labels ------------------------------------------------------------------------------------

TEST(AppearanceLabelsTest, WordsFollowTheirRanges) {
    const double huge = std::numeric_limits<double>::max();
    // The words cover 4 up to 7, 7 to 10, 11 to 14, 15 to 17, and then the rest. "Circle" is the
    // fallback and not just the top range, so 3.9, which is below the first range, and NaN, which
    // fails every comparison, get it as well.
    const std::pair<double, const char*> radii[] = {
        {4, "Subtle"},  {6.9, "Subtle"}, {7, "Soft"},     {8, "Soft"},      {10, "Soft"},
        {11, "Round"},  {14, "Round"},   {15, "Pill"},    {16, "Pill"},     {17, "Pill"},
        {18, "Circle"}, {20, "Circle"},  {3.9, "Circle"}, {huge, "Circle"}, {NAN, "Circle"},
    };
    for (auto [radius, word] : radii)
        EXPECT_EQ(View::cornerRadiusLabel(radius), word) << radius;
    // Both labels share their steps: 1 to 3, 4 to 6, 7 to 8, and anything else. That is why 0 gets
    // the words for 9 and 10.
    const std::tuple<std::int64_t, const char*, const char*> steps[] = {
        {1, "Tight", "Small"},   {3, "Tight", "Small"}, {4, "Normal", "Normal"},
        {6, "Normal", "Normal"}, {7, "Roomy", "Large"}, {8, "Roomy", "Large"},
        {9, "Wide", "Extra"},    {10, "Wide", "Extra"}, {0, "Wide", "Extra"},
    };
    for (auto [value, spacing, clickArea] : steps) {
        EXPECT_EQ(View::spacingLabel(value), spacing) << value;
        EXPECT_EQ(View::clickAreaLabel(value), clickArea) << value;
    }
    EXPECT_EQ(View::percentageLabel(0.15), "15%");
    // In doubles 0.29 * 100 is 28.999999999999996, so dropping the fraction leaves 28.
    EXPECT_EQ(View::percentageLabel(0.29), "28%");  // cut toward zero, not rounded
    EXPECT_EQ(View::percentageLabel(1.0), "100%");
    // The number is capped at 10 to the 15th and NaN becomes 0, because converting a double that
    // is NaN or too large to an integer is undefined in C++.
    EXPECT_EQ(View::percentageLabel(huge), "1000000000000000%");
    EXPECT_EQ(View::percentageLabel(NAN), "0%");
}

// ---- The main icon -----------------------------------------------------------------------------

TEST_F(AppearanceSettingsViewTest, TheTabHasFourSectionsAndTheIconMenuListsTheStyles) {
    showTab();
    EXPECT_THAT(sectionTitles(),
                ElementsAre("Menu Bar Icon", "Divider Style", "Menu Bar Style", "Menu Bar Layout"));
    auto menu = ui().find(by::tooltip("Choose the Tovelin menu bar icon style"));
    ASSERT_TRUE(menu.exists());
    EXPECT_TRUE(menu.find(by::text("Filter")).exists());
    EXPECT_OK(menu.chooseFromMenu("Dots"));
    settle();
    EXPECT_EQ(settings().menuBarIconStyle, IconStyle::dots);
    EXPECT_TRUE(menu.find(by::text("Dots")).exists());
    // The image row belongs to the custom style, so it stays away after choosing another one.
    EXPECT_FALSE(ui().exists(by::text("Image")));
}

TEST_F(AppearanceSettingsViewTest, TheCustomImageChooserAgainstTheStoredImage) {
    struct Row {
        const char* name;
        IconStyle before;
        bool storedBefore;
        std::optional<ModalAnswer> answer;  // none: a file that is not an image
        IconStyle after;
    };
    // Cancelling does not bring back the earlier style. The result depends on whether an image is
    // stored: without one "dots" becomes the filter icon, with one it becomes custom and uses that
    // image. A file that cannot be read as an image ends the same way as a cancel.
    const Row rows[] = {
        {"cancel without an image", IconStyle::dots, false, ModalAnswer::dismiss(),
         IconStyle::filter},
        {"cancel with an image", IconStyle::dots, true, ModalAnswer::dismiss(), IconStyle::custom},
        {"custom chosen again, cancelled", IconStyle::custom, true, ModalAnswer::dismiss(),
         IconStyle::custom},
        {"unreadable file", IconStyle::lines, true, std::nullopt, IconStyle::custom},
    };
    std::string red = writePNG("red.png", {255, 0, 0, 255});
    std::string text = desktop.context().path("/tmp/notes.txt");
    ASSERT_TRUE(platform::FileSystem::current()->writeFile(text, "not an image").has_value());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one file store, so each starts from an empty one and saves the red image
        // again if it needs it.
        manager->fileStore()->deleteCustomIcon();
        if (row.storedBefore) {
            ASSERT_TRUE(manager->fileStore()
                            ->saveCustomIcon(*platform::Image::contentsOfFile(red))
                            .has_value());
        }
        manager->settings.modify([&](TovelinSettings& s) { s.menuBarIconStyle = row.before; });
        // The last row has no answer of its own and chooses the text file instead. The answer has
        // to be queued before selectIconStyle() opens the panel on the next line.
        answerPanel(row.answer.value_or(ModalAnswer::choose({text})));
        tab().selectIconStyle(IconStyle::custom);
        EXPECT_EQ(settings().menuBarIconStyle, row.after);
        auto stored = storedIcon();
        // None of the rows may add or remove an image, so the state before is also the expected
        // state after. The red pixel shows that a failed choice did not replace the picture
        // either.
        EXPECT_EQ(stored.has_value(), row.storedBefore);
        if (stored) {
            EXPECT_EQ(stored->bitmap().pixel(0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
        }
    }
}

TEST_F(AppearanceSettingsViewTest, AChosenImageIsStoredAsATemplateAndShownInTheImageRow) {
    showTab();
    EXPECT_FALSE(ui().exists(by::text("Image")));
    change([](TovelinSettings& s) { s.menuBarIconStyle = IconStyle::custom; });
    // Without a stored image only the button shows.
    EXPECT_TRUE(ui().exists(by::text("Choose...")));
    EXPECT_FALSE(ui().exists(by::kind(NodeKind::image).within(by::type("CompactRow").nth(1))));

    std::string blue = writePNG("blue.png", {0, 0, 255, 255});
    answerPanel(ModalAnswer::choose({blue}));
    EXPECT_OK(ui().find(by::text("Choose...")).press());
    settle();
    auto stored = storedIcon();
    ASSERT_TRUE(stored.has_value());
    // The picture is marked as a template and given a size of 18 by 18 although the file is 4 by
    // 4. Its pixels keep their blue, so the marking does not recolour the stored data.
    EXPECT_TRUE(stored->isTemplate());
    EXPECT_EQ(stored->size(), (platform::ImageSize{18, 18}));
    EXPECT_EQ(stored->bitmap().pixel(0, 0), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(settings().menuBarIconStyle, IconStyle::custom);
    auto preview = ui().find(by::kind(NodeKind::image).within(by::type("CompactRow").nth(1)));
    ASSERT_TRUE(preview.exists());
    EXPECT_EQ(preview.frame().size, (platform::Size{18, 18}));
    // The menu's label shows the "photo" symbol, not the picture.
    auto menu = ui().find(by::tooltip("Choose the Tovelin menu bar icon style"));
    EXPECT_TRUE(menu.find(by::text("Custom Image...")).exists());
}

// ---- Dividers ----------------------------------------------------------------------------------

TEST_F(AppearanceSettingsViewTest, TheDividerPickerAndTheExtraDividers) {
    // Set before the tab is shown, so the first selection the picker reports must come from the
    // settings.
    change([](TovelinSettings& s) { s.dividerStyle = TovelinSettings::DividerStyle::pipeThin; });
    showTab();
    auto picker = ui().find(by::tooltip("Character shown between visible and hidden icons"));
    // The picker has its own order, with Pipe ahead of Backslash, while the enum lists backslash
    // first. Each option is the character, two spaces and a name, and pick() below uses that whole
    // text.
    EXPECT_THAT(picker.options(), ElementsAre("/  Slash", "|  Pipe", "\\  Backslash",
                                              "\u2758  Thin Pipe", "\u2022  Dot"));
    EXPECT_EQ(picker.selection(), "\u2758  Thin Pipe");
    EXPECT_OK(picker.pick("\\  Backslash"));
    settle();
    EXPECT_EQ(settings().dividerStyle, TovelinSettings::DividerStyle::backslash);

    // Looked up again on each use, since the tab is rendered anew after a change.
    auto stepper = [&] {
        return ui().find(by::kind(NodeKind::stepper).withLabel("Movable visual dividers"));
    };
    EXPECT_FALSE(ui().exists(by::text("Divider look")));
    // With no extra dividers the count is already at its lower end, so this step leaves it at 0.
    // The row for their look appears once the count is 1.
    EXPECT_OK(stepper().decrement());
    settle();
    EXPECT_EQ(settings().spacerCount, 0);
    EXPECT_OK(stepper().increment());
    settle();
    EXPECT_EQ(settings().spacerCount, 1);
    EXPECT_TRUE(ui().exists(by::text("Divider look")));
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Dot")).press());
    settle();
    EXPECT_EQ(settings().spacerStyle, TovelinSettings::SpacerStyle::dot);
    // 12 is the upper end: the increment that follows must leave the count there.
    change([](TovelinSettings& s) { s.spacerCount = 12; });
    EXPECT_OK(stepper().increment());
    settle();
    EXPECT_EQ(settings().spacerCount, 12);
    EXPECT_TRUE(ui().exists(by::text("12")));
}

// ---- Menu Bar Style ----------------------------------------------------------------------------

TEST_F(AppearanceSettingsViewTest, TheOverlayControlsShowWhileCustomAppearanceIsOn) {
    for (int major : {15, 26}) {
        SCOPED_TRACE(major);
        // The version must be in place before showTab(), because the translucent background toggle
        // is offered from version 26 on and the tab decides that as it is built.
        desktop.context().operatingSystemVersion.majorVersion = major;
        // The first pass leaves the custom appearance on. Without this reset the toggle in the
        // second pass would turn it off.
        change([](TovelinSettings& s) { s.menuBarAppearance = {}; });
        showTab();
        EXPECT_FALSE(ui().exists(by::text("Light Tint")));
        EXPECT_OK(toggle("Custom Appearance").toggle());
        settle();
        EXPECT_TRUE(settings().menuBarAppearance.isEnabled);
        for (const char* label : {"Light Tint", "Dark Tint"})
            EXPECT_TRUE(ui().exists(by::text(label))) << label;
        for (const char* label : {"Shadow", "Border", "Rounded Corners"})
            EXPECT_TRUE(toggle(label).exists()) << label;
        EXPECT_EQ(toggle("Translucent Background").exists(), major >= 26);
        // The radius has a row only while rounded corners are on, which happens after the loop.
        // The steps there build on what the last pass leaves: version 26 with the custom
        // appearance on.
        EXPECT_FALSE(ui().exists(by::text("Corner Radius")));
    }

    auto light = ui().find(by::tooltip("Tint color and intensity for light mode"));
    EXPECT_TRUE(light.find(by::text("15%")).exists());
    EXPECT_OK(light.find(by::kind(NodeKind::slider)).setValue(0.4));
    settle();
    EXPECT_DOUBLE_EQ(settings().menuBarAppearance.tintOpacity, 0.4);
    EXPECT_TRUE(light.find(by::text("40%")).exists());
    EXPECT_OK(light.find(by::kind(NodeKind::colorPicker)).setColor(Color::rgb(1, 0.5, 0)));
    settle();
    // The green part 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hexadecimal.
    EXPECT_EQ(settings().menuBarAppearance.tintColor, "#FF8000");

    EXPECT_OK(toggle("Rounded Corners").toggle());
    settle();
    auto radius = ui().find(by::tooltip("How rounded the corners are"));
    EXPECT_TRUE(radius.find(by::text("Soft")).exists());
    EXPECT_OK(radius.find(by::kind(NodeKind::stepper)).increment());
    settle();
    EXPECT_DOUBLE_EQ(settings().menuBarAppearance.cornerRadius, 10);
    // 2 lies below the first labelled range, which starts at 4, so the row shows the fallback word
    // "Circle".
    change([](TovelinSettings& s) { s.menuBarAppearance.cornerRadius = 2; });
    EXPECT_TRUE(
        ui().find(by::tooltip("How rounded the corners are")).find(by::text("Circle")).exists());
}

// ---- Menu Bar Layout ---------------------------------------------------------------------------

TEST_F(AppearanceSettingsViewTest, ReducedSpacingWritesBothValuesAndTurningItOffRemovesThem) {
    showTab();
    auto reduce = [&] { return toggle("Reduce space between icons"); };
    EXPECT_FALSE(reduce().isOn());
    EXPECT_FALSE(ui().exists(by::text("Item Spacing")));
    EXPECT_OK(reduce().toggle());
    settle();
    // Turning the toggle on fills both values with 4 and writes them to the preferences in the
    // same step. 4 reads "Normal" for spacing and click area alike, hence the two steppers with
    // that label further down.
    EXPECT_EQ(settings().menuBarSpacing, 4);
    EXPECT_EQ(settings().menuBarSelectionPadding, 4);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSpacingKey), 4);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSelectionPaddingKey), 4);
    // The fixture emptied the record of posts, so the four counted here come from this test.
    EXPECT_EQ(refreshPosts(), 4u);
    EXPECT_EQ(ui().findAll(by::kind(NodeKind::stepper).withLabel("Normal")).size(), 2u);
    EXPECT_TRUE(ui().exists(by::text("Log out to verify changes.")));

    auto spacing = [&] { return ui().find(by::tooltip("Distance between menu bar icons")); };
    change([](TovelinSettings& s) { s.menuBarSpacing = 10; });
    EXPECT_OK(spacing().increment());  // stops at 10
    settle();
    EXPECT_EQ(settings().menuBarSpacing, 10);
    EXPECT_EQ(spacing().label(), "Wide");
    EXPECT_OK(spacing().decrement());
    settle();
    // A step changes the settings and the system value together: from 10 down to 9 in both.
    EXPECT_EQ(settings().menuBarSpacing, 9);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSpacingKey), 9);

    EXPECT_OK(reduce().toggle());
    settle();
    // Off means no value at all, not a zero: the settings become empty and the keys are removed,
    // so the system falls back to its own spacing.
    EXPECT_EQ(settings().menuBarSpacing, std::nullopt);
    EXPECT_EQ(settings().menuBarSelectionPadding, std::nullopt);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSpacingKey), std::nullopt);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSelectionPaddingKey), std::nullopt);
    EXPECT_FALSE(ui().exists(by::text("Item Spacing")));
}

TEST_F(AppearanceSettingsViewTest, AMissingClickAreaShowsEightAndTheNextApplyRemovesIt) {
    // Puts a 6 in the system preferences while the settings hold no click area, so that its later
    // removal can be seen.
    ASSERT_TRUE(MenuBarSpacingService::setSelectionPadding(6).has_value());
    change([](TovelinSettings& s) {
        s.menuBarSpacing = 2;
        s.menuBarSelectionPadding.reset();
    });
    showTab();
    auto clickArea = ui().find(by::tooltip("Size of the clickable area around each icon"));
    EXPECT_EQ(clickArea.label(), "Large");
    // 8 is what the stepper shows for a missing value. It is a display fallback: applying
    // afterwards removes the stored 6 and does not write an 8.
    EXPECT_EQ(clickArea.numberValue(), 8);
    tab().applySpacing();
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSpacingKey), 2);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSelectionPaddingKey), std::nullopt);
}

TEST_F(AppearanceSettingsViewTest, AValueOutOfRangeIsReportedAndKeptButNotWritten) {
    change([](TovelinSettings& s) {
        s.menuBarSpacing = 12;
        // A valid padding beside the invalid spacing: it must not be written either, so a refused
        // spacing leaves the preferences as they were and posts nothing.
        s.menuBarSelectionPadding = 3;
    });
    // Capturing must start before applySpacing(), which reports the error on standard output and
    // returns nothing to check.
    testing::internal::CaptureStdout();
    tab().applySpacing();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "[Tovelin] Failed to apply spacing: Spacing value 12 is out of range (must be 1-10)\n");
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSpacingKey), std::nullopt);
    EXPECT_EQ(systemValue(MenuBarSpacingService::kSelectionPaddingKey), std::nullopt);
    EXPECT_EQ(refreshPosts(), 0u);
    // The refused 12 stays in the settings; applying neither clamps it to 10 nor clears it.
    EXPECT_EQ(settings().menuBarSpacing, 12);
    // The setter for the click area has the same range and the same message, which says "Spacing
    // value" for either setting.
    EXPECT_EQ(MenuBarSpacingService::setSelectionPadding(0).error().description(),
              "Spacing value 0 is out of range (must be 1-10)");
}

}  // namespace
}  // namespace tovelin::test
