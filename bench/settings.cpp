// Load and save of the settings file, and of a profile folder holding 50 profiles, on the real
// file system (atomic writes with fsync included). Beside the save stands the floor any durable
// replacement of the same bytes in the same folder costs: a new file written, flushed to the disk,
// renamed over the old one and the folder flushed, in bare system calls. A load is measured on its
// own and right after a save. Run with --benchmark_repetitions to get medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "settings/JsonFields.h"
#include "settings/KeychainService.h"
#include "settings/PersistenceService.h"

namespace {

using namespace tovelin;

/// A private home and a service storing below it; the record is a busy user's.
struct Fixture {
    platform::TemporaryProcessContext context;
    std::shared_ptr<platform::Preferences> preferences = std::make_shared<platform::Preferences>();
    std::shared_ptr<platform::Preferences> previous = platform::Preferences::install(preferences);
    PersistenceService service{std::make_shared<KeychainService>("com.tovelin.app"),
                               context.context().home + "/support"};
    TovelinSettings settings;

    Fixture() {
        settings.hasCompletedOnboarding = true;
        settings.hasCompletedHealthWizard = true;
        settings.triggerApps = {"com.example.a", "com.example.b", "com.example.c"};
        settings.alwaysHiddenPinnedItemIds = {"com.apple.menuextra.battery", "com.example.d"};
        settings.hideAllOtherVisibleItemIds = {"com.example.e", "com.example.f::statusItem:1"};
        for (int i = 0; i < 10; ++i) {
            settings.iconGroups.push_back({platform::Uuid::random(),
                                           "Group " + std::to_string(i),
                                           {"com.example.a", "com.example.b"}});
            settings.iconHotkeys["com.example.app" + std::to_string(i)] = {
                static_cast<std::uint16_t>(i), 1u << 20};
        }
        TovelinLayoutSnapshot snapshot;
        snapshot.mainPosition = 120;
        snapshot.separatorPosition = 300;
        snapshot.spacerPositions = {{0, 310}, {1, 320}};
        snapshot.displayBackups = {{1512, 120, 300}, {1920, 130, 310}};
        settings.layoutRescueRestorePoint = snapshot;
        settings.layoutRescueRestorePointCreatedAt = platform::Date{730000000};
        (void)service.saveSettings(settings);
        (void)service.loadSettings();  // the one-time migrations are behind us
    }
    ~Fixture() { platform::Preferences::install(previous); }

    std::vector<TovelinProfile> profiles(int count) const {
        std::vector<TovelinProfile> out;
        for (int i = 0; i < count; ++i) {
            TovelinProfile profile;
            profile.name = "Profile " + std::to_string(i + 1);
            profile.settings = settings;
            profile.layoutSnapshot = settings.layoutRescueRestorePoint;
            profile.customIconSnapshot = TovelinCustomIconSnapshot{Data(600, 0x42)};
            out.push_back(std::move(profile));
        }
        return out;
    }
};

void BM_SettingsSave(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        auto saved = fixture.service.saveSettings(fixture.settings);
        benchmark::DoNotOptimize(saved);
    }
}

void BM_DurableWriteFloor(benchmark::State& state) {
    Fixture fixture;
    const std::string path = fixture.service.settingsFilePath();
    const std::string bytes = *platform::FileSystem::current()->readFile(path);
    const std::string folder = fixture.service.appSupportDirectory();
    const std::string temporary = folder + "/.floor.tmp";
    for (auto _ : state) {
        int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0 ||
            ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
            break;
        }
        ::fsync(file);
        ::close(file);
        std::rename(temporary.c_str(), path.c_str());
        int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(directory);
        ::close(directory);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

/// The bytes of a save without the disk: the record as the settings file's text, written straight
/// (as a save writes it) and through a `Json` document (the same bytes).
void BM_SettingsEncode(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        std::string bytes = prettyJsonText(fixture.settings, DateStyle::secondsSinceReferenceDate);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_SettingsEncodeThroughJson(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        std::string bytes =
            writePrettyJson(fixture.settings.toJson(DateStyle::secondsSinceReferenceDate));
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_SettingsLoad(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        auto loaded = fixture.service.loadSettings();
        if (!loaded) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_SettingsLoadAfterSave(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        (void)fixture.service.saveSettings(fixture.settings);
        state.ResumeTiming();
        auto loaded = fixture.service.loadSettings();
        if (!loaded) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_ProfilesSave50(benchmark::State& state) {
    Fixture fixture;
    const auto profiles = fixture.profiles(50);
    for (auto _ : state) {
        auto saved = fixture.service.saveProfiles(profiles);
        if (!saved) {
            state.SkipWithError("save failed");
        }
    }
}

void BM_ProfilesLoad50(benchmark::State& state) {
    Fixture fixture;
    (void)fixture.service.saveProfiles(fixture.profiles(50));
    for (auto _ : state) {
        auto loaded = fixture.service.loadProfiles();
        if (!loaded || loaded->size() != 50) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(loaded);
    }
}

}  // namespace

BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurableWriteFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsEncodeThroughJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsLoadAfterSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProfilesSave50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilesLoad50)->Unit(benchmark::kMillisecond);
