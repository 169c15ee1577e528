// Imports and exports under kill -9, against the real `tovelin --display` (TovelinProcess.h). The
// settings page is driven through the display page as a person drives it (DisplayPage.h), and the
// program is killed at successive points of what the import or the export writes, points the
// test sees as they happen (inotify on the home's folders). The next start then finishes or
// forgets what was cut short: the home holds the settings and layout from before, or the
// imported ones, never a mix, and no temporary file of an interrupted write is left in it.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "DisplayPage.h"
#include "TovelinProcess.h"
#include "platform/foundation/PropertyList.h"
#include "settings/TovelinSettingsArchive.h"

namespace tovelin {
namespace {

using test::DisplayPage;
using test::TovelinProcessTest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

/// What a write in the home's folders looks like from outside: each file made, replaced, written
/// or removed is one event.
class HomeWatch {
  public:
    explicit HomeWatch(const std::vector<fs::path>& folders)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& folder : folders) {
            fs::create_directories(folder);
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
        }
    }
    ~HomeWatch() { ::close(fd_); }

    /// Reads the events until `count` reached `events` or `seconds` passed; the count then.
    int waitFor(int events, double seconds) {
        const auto deadline = Clock::now() + Seconds(seconds);
        while (count_ < events && Clock::now() < deadline) {
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, 1, 20) > 0)
                drain();
        }
        return count_;
    }
    /// Reads the events until none came for `quiet` seconds.
    int waitForQuiet(double quiet, double seconds) {
        const auto deadline = Clock::now() + Seconds(seconds);
        auto last = Clock::now();
        while (Clock::now() < deadline && Clock::now() - last < Seconds(quiet)) {
            pollfd watched{fd_, POLLIN, 0};
            if (::poll(&watched, 1, 20) > 0 && drain())
                last = Clock::now();
        }
        return count_;
    }

  private:
    bool drain() {
        alignas(inotify_event) char buffer[8192];
        bool any = false;
        ssize_t length = 0;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ++count_;
                any = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return any;
    }
    int fd_;
    int count_ = 0;
};

/// What one run is: what leads up to the write (the page's preparation), the step that sets it
/// going, when an uninterrupted run is over, and the verdict on the home ("before", "after", or
/// what is mixed), read while the next start runs.
struct Flow {
    std::function<bool(DisplayPage&)> prepare;
    std::function<bool(DisplayPage&)> begin;
    std::function<bool(DisplayPage&)> finished;
    std::function<std::string()> verdict;
};

class ImportCrashTest : public TovelinProcessTest {
  protected:
    ImportCrashTest() {
        skipTheWelcome();
        auto first = startTovelin();
        EXPECT_TRUE(waitUntilHidden(60)) << logOf(0);
        stop(first);
        fs::copy(home(), root / "before", fs::copy_options::recursive);
    }

    fs::path home() const { return root / "home"; }
    fs::path preferences() const { return home() / "Library" / "Preferences"; }

    void stop(const std::shared_ptr<platform::Process>& process) {
        process->terminate();
        if (!waitFor([&] { return !process->isRunning(); }, 10))
            process->kill();
        process->waitUntilExit();
    }

    /// The page of a tovelin started with the display, once it answers.
    std::optional<DisplayPage> startWithPage(std::shared_ptr<platform::Process>& process) {
        process = startTovelin({"--display", "0"});
        const std::size_t log = processes.size() - 1;
        std::smatch found;
        const std::regex address(R"(the display is at http://127\.0\.0\.1:(\d+)/([0-9a-f]{32})/)");
        std::string text;
        if (!waitFor(
                [&] {
                    text = logOf(log);
                    return std::regex_search(text, found, address) && status().has_value();
                },
                60))
            return std::nullopt;
        return DisplayPage(std::stoi(found[1]), found[2]);
    }

    /// The settings window open at its Control tab.
    bool openSettings(DisplayPage& page) {
        return run("tovelinctl", {"open", "tovelin://settings"}).exitCode == 0 &&
               page.reveal("Tovelin Settings", "Control").has_value();
    }

    /// Every temporary file an interrupted atomic write left anywhere in the home.
    std::vector<std::string> temporaryFiles() {
        static const std::regex temporary(R"(^\..*\.tovelin-\d+-\d+$)");
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(home()))
            if (std::regex_match(entry.path().filename().string(), temporary))
                left.push_back(entry.path().string());
        return left;
    }

    nlohmann::json settingsFile() {
        std::ifstream in(support() / "settings.json");
        return nlohmann::json::parse(in, nullptr, false);
    }
    std::optional<double> ownPosition(const std::string& autosaveName) {
        std::ifstream in(preferences() / "com.tovelin.app.plist", std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        auto plist = platform::parsePropertyList(bytes);
        if (!plist)
            return std::nullopt;
        const auto* value = plist->find("NSStatusItem Preferred Position " + autosaveName);
        return value ? value->asDouble() : std::nullopt;
    }
    std::set<std::string> profileNames() {
        std::set<std::string> names;
        if (fs::exists(support() / "profiles"))
            for (const auto& entry : fs::directory_iterator(support() / "profiles")) {
                std::ifstream in(entry.path());
                auto json = nlohmann::json::parse(in, nullptr, false);
                if (json.is_object())
                    names.insert(json.value("name", "?"));
            }
        return names;
    }
    /// One verdict for every part, or the parts that disagree.
    static std::string agreed(const std::vector<std::pair<std::string, std::string>>& parts) {
        std::set<std::string> verdicts;
        std::string all;
        for (const auto& [part, verdict] : parts) {
            verdicts.insert(verdict);
            all += part + ": " + verdict + "; ";
        }
        return verdicts.size() == 1 ? *verdicts.begin() : "a mix (" + all + ")";
    }

    /// The flow once to its end, counting the home's file events it makes; then, from the home
    /// as it was before, the flow killed at `points` events spread over that count, each followed
    /// by the next start and its verdict.
    void killWalk(const Flow& flow, int points, const std::vector<fs::path>& watched) {
        int total = 0;
        {
            SCOPED_TRACE("uninterrupted");
            std::shared_ptr<platform::Process> tovelin;
            auto page = startWithPage(tovelin);
            ASSERT_TRUE(page) << logOf(processes.size() - 1);
            ASSERT_TRUE(flow.prepare(*page)) << logOf(processes.size() - 1);
            HomeWatch watch(watched);
            ASSERT_TRUE(flow.begin(*page));
            ASSERT_TRUE(waitFor([&] { return flow.finished(*page); }, 300))
                << logOf(processes.size() - 1);
            total = watch.waitForQuiet(1, 10);
            EXPECT_EQ(flow.verdict(), "after") << logOf(processes.size() - 1);
            stop(tovelin);
        }
        ASSERT_GT(total, 0);
        for (int point = 0; point < std::min(points, total); ++point) {
            const int kill = 1 + point * (total - 1) / std::max(1, std::min(points, total) - 1);
            SCOPED_TRACE("killed at the write event " + std::to_string(kill) + " of " +
                         std::to_string(total));
            fs::remove_all(home());
            fs::copy(root / "before", home(), fs::copy_options::recursive);
            std::shared_ptr<platform::Process> tovelin;
            auto page = startWithPage(tovelin);
            ASSERT_TRUE(page) << logOf(processes.size() - 1);
            ASSERT_TRUE(flow.prepare(*page)) << logOf(processes.size() - 1);
            HomeWatch watch(watched);
            ASSERT_TRUE(flow.begin(*page));
            watch.waitFor(kill, 120);
            tovelin->kill();
            tovelin->waitUntilExit();

            auto next = startTovelin();
            // Until the next start has finished what the kill cut short: its status items
            // placed and no import left pending.
            const std::size_t log = processes.size() - 1;
            ASSERT_TRUE(waitFor(
                [&] {
                    return logOf(log).find("Status-item bootstrap resolved") != std::string::npos &&
                           status().has_value();
                },
                60))
                << logOf(log);
            ASSERT_TRUE(waitFor(
                [&] {
                    return !fs::exists(support() / "import-pending.json") &&
                           !fs::exists(support() / "import-pending.plist");
                },
                90))
                << logOf(processes.size() - 1);
            const std::string verdict = flow.verdict();
            EXPECT_TRUE(verdict == "before" || verdict == "after") << verdict << "\n" << logOf(log);
            stop(next);
            EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
        }
    }

    std::string write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// Tovelin's own archive: settings, two profiles, a custom icon and a layout, each its own file.
TEST_F(ImportCrashTest, ATovelinImportIsWholeOrAbsentAfterAKillAtAnyMoment) {
    TovelinSettingsArchive archive;
    archive.settings.hasCompletedOnboarding = archive.settings.hasCompletedHealthWizard = true;
    archive.settings.autoRehide = false;
    archive.settings.rehideDelay = 30;
    for (const char* name : {"Imported A", "Imported B"}) {
        TovelinProfile profile;
        profile.name = name;
        archive.savedProfiles.push_back(profile);
    }
    archive.customIconSnapshot = TovelinCustomIconSnapshot{
        Data{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
             0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
             0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
             0x9c, 0x63, 0x60, 0x60, 0x60, 0xf8, 0x0f, 0x00, 0x01, 0x04, 0x01, 0x00, 0x5f, 0xe5,
             0xc3, 0x4b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82}};
    TovelinLayoutSnapshot layout;
    layout.mainPosition = 0;
    layout.separatorPosition = 300;
    layout.calibratedScreenWidth = 1512;
    archive.layoutSnapshot = layout;
    const std::string file = write(root / "files" / "Tovelin-settings.json", archive.encodedFile());

    Flow flow;
    flow.prepare = [&](DisplayPage& page) {
        return openSettings(page) && page.click("Tovelin Settings", "Import Settings...") &&
               page.choose(file) && page.reveal("Tovelin Settings", "Import").has_value();
    };
    flow.begin = [](DisplayPage& page) { return page.click("Tovelin Settings", "Import"); };
    flow.finished = [&](DisplayPage&) { return profileNames().size() == 2; };
    flow.verdict = [&] {
        const auto settings = settingsFile();
        const auto separator = ownPosition("Tovelin_Separator_v7").value_or(-1);
        auto is = [](bool before, bool after) -> std::string {
            return after ? "after" : before ? "before" : "neither";
        };
        return agreed({
            {"settings",
             is(settings.value("rehideDelay", 5.0) == 5.0,
                settings.value("rehideDelay", 5.0) == 30.0 && !settings.value("autoRehide", true))},
            {"profiles", is(profileNames().empty(),
                            profileNames() == std::set<std::string>{"Imported A", "Imported B"})},
            {"icon", fs::exists(support() / "custom_icon.png") ? "after" : "before"},
            {"layout", is(separator >= 0 && separator <= 10, separator > 200)},
        });
    };
    killWalk(flow, 14, {support(), support() / "profiles", preferences()});
}

// An export replaces the file a person chose: the old one or the new one, and its temporary
// file never in the person's folder.
TEST_F(ImportCrashTest, AnExportIsTheOldFileOrTheNewOneAfterAKillAtAnyMoment) {
    const fs::path folder = home() / "Exports";
    const std::string target = write(folder / "Tovelin-settings.json", "the previous export\n");
    // The copy of the home the runs start from holds it too.
    fs::create_directories(root / "before" / "Exports");
    fs::copy_file(target, root / "before" / "Exports" / "Tovelin-settings.json");

    Flow flow;
    flow.prepare = [&](DisplayPage& page) {
        return openSettings(page) && page.click("Tovelin Settings", "Export Settings...") &&
               page.modal().has_value();
    };
    flow.begin = [&](DisplayPage& page) { return page.choose(target); };
    flow.finished = [&](DisplayPage&) {
        std::ifstream in(target);
        return nlohmann::json::parse(in, nullptr, false).is_object();
    };
    flow.verdict = [&] {
        std::ifstream in(target);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes == "the previous export\n")
            return std::string("before");
        auto json = nlohmann::json::parse(bytes, nullptr, false);
        return json.is_object() && json.contains("settings") ? std::string("after")
                                                             : "a damaged file: " + bytes;
    };
    killWalk(flow, 6, {folder, support()});
}

// The other manager's behaviour settings: one record, one save.
TEST_F(ImportCrashTest, AnIceImportIsWholeOrAbsentAfterAKillAtAnyMoment) {
    using PList = platform::PropertyList;
    const std::string file =
        write(preferences() / "com.jordanbaird.Ice.plist",
              *platform::serialize(PList(PList::Dictionary{{"AutoRehide", PList(false)},
                                                           {"RehideInterval", PList(30.0)},
                                                           {"ShowOnHover", PList(true)}}),
                                   platform::PropertyListFormat::xml));
    fs::copy_file(file, root / "before" / "Library" / "Preferences" / "com.jordanbaird.Ice.plist");

    Flow flow;
    flow.prepare = [&](DisplayPage& page) {
        return openSettings(page) && page.click("Tovelin Settings", "Import Ice...") &&
               page.modal().has_value();
    };
    flow.begin = [&](DisplayPage& page) { return page.choose(file); };
    flow.finished = [&](DisplayPage&) { return settingsFile().value("rehideDelay", 5.0) == 30.0; };
    flow.verdict = [&] {
        const auto settings = settingsFile();
        const bool before = settings.value("autoRehide", true) &&
                            settings.value("rehideDelay", 5.0) == 5.0 &&
                            !settings.value("showOnHover", false);
        const bool after = !settings.value("autoRehide", true) &&
                           settings.value("rehideDelay", 5.0) == 30.0 &&
                           settings.value("showOnHover", false);
        return std::string(after ? "after" : before ? "before" : "a mix: " + settings.dump());
    };
    killWalk(flow, 6, {support(), preferences()});
}

// The other manager's layout: behaviour settings, then two icons moved into Visible one at a time.
// A run a kill cut short is finished by the next start.
TEST_F(ImportCrashTest, ABartenderImportIsWholeOrAbsentAfterAKillAtAnyMoment) {
    using PList = platform::PropertyList;
    PList::Dictionary active{
        {"Show", PList(PList::Array{PList("com.example.dropsync-com.example.dropsync.status"),
                                    PList("com.example.quicknote-com.example.quicknote.menu")})},
        {"Hide", PList(PList::Array{})},
        {"AlwaysHide", PList(PList::Array{})}};
    PList::Dictionary top{
        {"MouseExitDelay", PList(0.4)},
        {"HideItemsWhenShowingOthers", PList(true)},
        {"ProfileSettings", PList(PList::Dictionary{{"activeProfile", PList(active)}})}};
    const std::string file =
        write(root / "files" / "com.surteesstudios.Bartender.plist",
              *platform::serialize(PList(top), platform::PropertyListFormat::xml));

    Flow flow;
    flow.prepare = [&](DisplayPage& page) {
        return openSettings(page) && page.click("Tovelin Settings", "Import Bartender...") &&
               page.choose(file) && page.reveal("Tovelin Settings", "Import").has_value();
    };
    flow.begin = [](DisplayPage& page) { return page.click("Tovelin Settings", "Import"); };
    flow.finished = [](DisplayPage& page) {
        auto alert = page.modal(0.2);
        return alert && alert->value("title", "") == "Bartender Import Complete";
    };
    flow.verdict = [&] {
        const auto settings = settingsFile();
        const bool rehide = settings.value("rehideOnAppChange", false);
        const double delay = settings.value("hoverDelay", 2.0);
        // One answered listing for both icons: a listing the busy program did not answer is no
        // sign of either.
        const auto listed = answeredZones();
        if (!listed)
            return std::string("no listing answered");
        auto visible = [&](const std::string& identifier) {
            return listed->contains(identifier) && listed->at(identifier) == "visible";
        };
        return agreed({
            {"settings", rehide && delay == 0.4    ? "after"
                         : !rehide && delay == 2.0 ? "before"
                                                   : "neither"},
            {"DropSync", visible("com.example.dropsync::axid:com.example.dropsync.status")
                             ? "after"
                             : "before"},
            {"QuickNote", visible("com.example.quicknote::axid:com.example.quicknote.menu")
                              ? "after"
                              : "before"},
        });
    };
    killWalk(flow, 5, {support(), preferences(), home() / ".tovelin" / "Library" / "Preferences"});
}

}  // namespace
}  // namespace tovelin
