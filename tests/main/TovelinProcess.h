#pragma once
// `tovelin` and `tovelinctl` as a user runs them: real processes on the default desktop, each test
// with its own home and runtime folder. These are the only tests on the real clock: the programs
// are other processes. Waits poll with a deadline and end as soon as the state is reached.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/Scenario.h"
#include "platform/foundation/Process.h"

namespace tovelin::test {

namespace fs = std::filesystem;
using platform::Process;

inline const std::string kBin = TOVELIN_BINARY_DIR;

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error
};

/// A bound on real time, stretched by TOVELIN_TEST_TIME_SCALE: a sanitizer build runs its programs
/// several times slower, and CI runs it beside other builds. What is bounded still has to end; a
/// door that never answers fails under any scale.
inline std::chrono::duration<double> within(double seconds) {
    static const double scale = [] {
        const char* text = std::getenv("TOVELIN_TEST_TIME_SCALE");
        const double value = text ? std::atof(text) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return std::chrono::duration<double>(seconds * scale);
}

class TovelinProcessTest : public ::testing::Test {
  protected:
    TovelinProcessTest() {
        // Short: the socket's path must fit a socket address.
        static int next = 0;
        root = fs::temp_directory_path() /
               ("tovelin-p" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        environment = {{"HOME", (root / "home").string()},
                       {"XDG_RUNTIME_DIR", (root / "run").string()},
                       {"TMPDIR", (root / "home").string()},
                       {"PATH", "/usr/bin:/bin"},
                       // The application's user interface, as continuous integration needs it.
                       {"TOVELIN_UI_TESTING", "1"}};
        if (const char* ci = std::getenv("CI"))
            environment["CI"] = ci;
        // A sanitizer run's options hold for the programs it starts as much as for itself.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                environment[name] = value;
    }
    ~TovelinProcessTest() override {
        for (auto& process : processes)
            if (process->isRunning()) {
                ::kill(process->processIdentifier(), SIGKILL);
                process->waitUntilExit();
            }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::shared_ptr<Process> startTovelin(std::vector<std::string> arguments = {}) {
        platform::ProcessLaunch launch;
        launch.executablePath = kBin + "/tovelin";
        launch.arguments = std::move(arguments);
        launch.environment = environment;
        launch.currentDirectory = root.string();
        // Its output and log go to a file of its own; a failing test prints it.
        auto log = root / ("tovelin-" + std::to_string(processes.size()) + ".log");
        std::fflush(stdout);
        int savedOut = ::dup(1);
        int saved = ::dup(2);
        FILE* file = ::fopen(log.c_str(), "w");
        ::dup2(::fileno(file), 1);
        ::dup2(::fileno(file), 2);
        auto process = Process::launch(launch);
        ::dup2(saved, 2);
        ::dup2(savedOut, 1);
        ::close(saved);
        ::close(savedOut);
        ::fclose(file);
        EXPECT_TRUE(process.has_value());
        if (!process)
            return nullptr;
        processes.push_back(*process);
        return *process;
    }

    enum class Stream { both, out, err };
    CommandResult run(const std::string& program, const std::vector<std::string>& arguments,
                      Stream stream = Stream::both) {
        std::string command = "env -i";
        for (const auto& [key, value] : environment)
            command += " " + key + "='" + value + "'";
        command += " '" + kBin + "/" + program + "'";
        for (const auto& argument : arguments)
            command += " '" + argument + "'";
        command += stream == Stream::both  ? " 2>&1"
                   : stream == Stream::out ? " 2>/dev/null"
                                           : " 2>&1 >/dev/null";
        CommandResult result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return result;
        char buffer[4096];
        std::size_t read = 0;
        while ((read = ::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.output.append(buffer, read);
        int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    /// The running instance's status reply members, read through `tovelinctl status`'s socket
    /// request; none while none answers.
    std::optional<nlohmann::json> status() {
        auto result = run("tovelinctl", {"status"});
        if (result.exitCode != 0)
            return std::nullopt;
        nlohmann::json members;
        // "Tovelin is running: pid N, build B, icons hidden."
        auto& text = result.output;
        auto pid = text.find("pid ");
        auto build = text.find(", build ");
        if (pid == std::string::npos || build == std::string::npos)
            return std::nullopt;
        members["pid"] = std::stoi(text.substr(pid + 4));
        members["build"] = text.substr(build + 8, text.find(',', build + 8) - build - 8);
        members["hidden"] = text.find("icons hidden") != std::string::npos;
        auto onScreen = text.find(", ", text.find("icons ", build) + 6);
        members["iconsInMenuBar"] = std::stoi(text.substr(onScreen + 2));
        return members;
    }

    /// Every icon's zone as `tovelinctl run list icon zones` lists it ("zone, movable, bundle,
    /// identifier, name" per line), by identifier; none when the listing did not answer 0, its
    /// exit code in `exitCode` when asked.
    std::optional<std::map<std::string, std::string>> zones(int* exitCode = nullptr) {
        auto listed = run("tovelinctl", {"run", "list icon zones"}, Stream::out);
        if (exitCode)
            *exitCode = listed.exitCode;
        if (listed.exitCode != 0)
            return std::nullopt;
        std::map<std::string, std::string> zoneOf;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string field; std::getline(cells, field, '\t');)
                fields.push_back(field);
            if (fields.size() >= 4)
                zoneOf[fields[3]] = fields[0];
        }
        return zoneOf;
    }

    /// The listing once the program answers it: a busy program may answer "try again" (or not in
    /// time), which says nothing of where an icon stands, so it is asked again; none when no
    /// answer came within `seconds`.
    std::optional<std::map<std::string, std::string>> answeredZones(double seconds = 60) {
        std::optional<std::map<std::string, std::string>> listed;
        waitFor([&] { return (listed = zones()).has_value(); }, seconds);
        return listed;
    }

    /// The zone the listing gives the icon of this identifier; "absent" when the listing has
    /// none, "no answer" when the program never answered it.
    std::string zoneOf(const std::string& identifier) {
        auto listed = answeredZones();
        if (!listed)
            return "no answer";
        return listed->contains(identifier) ? listed->at(identifier) : "absent";
    }

    /// Our folder in the test home's Application Support.
    fs::path support() const {
        return root / "home" / "Library" / "Application Support" / "Tovelin";
    }
    /// Settings of a person past the welcome window and the health check.
    void skipTheWelcome() {
        fs::create_directories(support());
        std::ofstream(support() / "settings.json")
            << R"({"hasCompletedOnboarding": true, "hasCompletedHealthWizard": true})";
    }
    /// Until the program says its icons are hidden: its start-up done, the first hide made.
    bool waitUntilHidden(double seconds = 30) {
        return waitFor(
            [&] {
                auto s = status();
                return s && (*s)["hidden"].get<bool>();
            },
            seconds);
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + within(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    std::string logOf(std::size_t index) {
        std::ifstream in(root / ("tovelin-" + std::to_string(index) + ".log"));
        return {std::istreambuf_iterator<char>(in), {}};
    }

    /// The default desktop with our own bundle at `bundlePath` with `build`, and the bundle of
    /// the first instance (the default place, build 1) on disk beside it.
    std::string scenarioWithBuild(const std::string& bundlePath, int build) {
        auto scenario = platform::desktop::Scenario::defaultDesktop();
        scenario.selfBundlePath = bundlePath;
        scenario.selfInfoDictionary = {{"CFBundleVersion", std::to_string(build)}};
        platform::desktop::BundleSpec first;
        first.path = "/Applications/Tovelin.app";
        first.bundleIdentifier = "com.tovelin.app";
        first.infoDictionary = {{"CFBundleIdentifier", "com.tovelin.app"},
                                {"CFBundleVersion", "1"}};
        scenario.bundles.push_back(first);
        auto path = root / "newer.json";
        std::ofstream(path) << scenario.toJson().dump();
        return path.string();
    }

    fs::path root;
    std::map<std::string, std::string> environment;
    std::vector<std::shared_ptr<Process>> processes;
};

}  // namespace tovelin::test
