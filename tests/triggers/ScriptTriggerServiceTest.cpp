// The script trigger with real tiny scripts: which files it runs at all, what each kind of run
// ends as (an exit, a launch failure, a script killed at the time limit, one that ignores SIGTERM
// and is killed a second later) and that the children a script starts end with it, what each
// status does to the icons, and the timer: its period, and at most one run in flight.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TriggerTestSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Threads.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

namespace tovelin::test {
namespace {

using Status = ScriptTriggerService::ScriptStatus;

/// No process has the pid any more, or only its zombie does (an orphan is reparented to a
/// process that may never reap it).
bool processIsGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

/// Whether a process that is no child of the test ends (within ten seconds of the machine's time,
/// at once when it has): a signal reaches it and it dies outside the virtual clock, so the wait
/// is on the process itself, not on the loop.
bool endsSoon(int pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return processIsGone(pid);
    pollfd ended{fd, POLLIN, 0};
    const int ready = ::poll(&ended, 1, 10000);
    ::close(fd);
    return ready == 1 || processIsGone(pid);
}

class ScriptTriggerServiceTest : public TriggerTest {
  protected:
    ScriptTriggerServiceTest() { makeTriggerManager(); }
    ScriptTriggerService& script() { return *manager->scriptTriggerService; }

    /// A script file in the test's own folder.
    std::string file(const std::string& name, const std::string& body, unsigned mode = 0755) {
        std::string path = desktop.context().tmp + "/" + name;
        auto files = platform::FileSystem::current();
        EXPECT_TRUE(files->writeFile(path, body));
        EXPECT_TRUE(files->setPermissions(path, mode));
        return path;
    }
    /// The lines a script appended to a file.
    std::vector<std::string> linesOf(const std::string& path) {
        auto text = platform::FileSystem::current()->readFile(path);
        if (!text)
            return {};
        auto lines = platform::componentsSeparatedByNewlines(*text);
        std::erase(lines, "");
        return lines;
    }
    void useScript(const std::string& path, double interval = 10) {
        changeSettings([&](TovelinSettings& s) {
            s.scriptTriggerEnabled = true;
            s.scriptTriggerPath = path;
            s.scriptTriggerInterval = interval;
        });
    }
};

TEST_F(ScriptTriggerServiceTest, OnlyAnAbsolutePathToASafeExecutableFileIsRun) {
    std::string ready = file("ready.sh", "#!/bin/sh\nexit 0\n");
    auto files = platform::FileSystem::current();
    std::string folder = desktop.context().tmp + "/folder";
    ASSERT_TRUE(files->createDirectory(folder));
    std::string link = desktop.context().tmp + "/link.sh";
    ASSERT_EQ(::symlink(ready.c_str(), link.c_str()), 0);
    std::string dangling = desktop.context().tmp + "/dangling.sh";
    ASSERT_EQ(::symlink((folder + "/gone").c_str(), dangling.c_str()), 0);
    struct Row {
        const char* name;
        std::string stored;
        Status status;
        std::string runs;  // the file that runs, when ready
    };
    const Row rows[] = {
        {"a script of ours", ready, Status::ready, ready},
        {"trimmed, and stored as typed", "  " + ready + "\n", Status::ready, ready},
        {"through a link: the file it names runs", link, Status::ready, ready},
        {"only white space", " \n ", Status::empty, ""},
        {"a relative path", "scripts/ready.sh", Status::notAbsolute, ""},
        {"a path below the home, unexpanded", "~/ready.sh", Status::notAbsolute, ""},
        {"nothing there", desktop.context().tmp + "/absent.sh", Status::notFound, ""},
        {"a link to nothing", dangling, Status::notFound, ""},
        {"a folder, executable as folders are", folder, Status::notRegularFile, ""},
        {"no execute permission", file("plain.sh", "#!/bin/sh\nexit 0\n", 0644),
         Status::notExecutable, ""},
        {"anyone may change it", file("open.sh", "#!/bin/sh\nexit 0\n", 0777),
         Status::writableByOthers, ""},
        {"its group may change it", file("group.sh", "#!/bin/sh\nexit 0\n", 0775),
         Status::writableByOthers, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto check = ScriptTriggerService::checkScript(row.stored);
        EXPECT_EQ(check.status, row.status);
        EXPECT_EQ(check.resolvedPath, row.runs);
    }

    // A refused file is logged at every firing and never run.
    std::string marker = desktop.context().tmp + "/ran";
    useScript(file("open2.sh", "#!/bin/sh\necho ran >> " + marker + "\n", 0777), 1);
    script().start();
    desktop.runFor(3.5);
    EXPECT_TRUE(linesOf(marker).empty());
    auto lines = logLines("ScriptTriggerService");
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Script trigger: refusing " + desktop.context().tmp +
                             "/open2.sh: other users can change it"),
              3);
}

TEST_F(ScriptTriggerServiceTest, EveryKindOfRunEndsAndIsReaped) {
    struct Row {
        const char* name;
        std::string path;
        int status;
        /// Where the script writes the pid of a child it leaves running, if it starts one.
        std::string childFile = "";
    };
    // A child that sleeps on in the background; under `trap '' TERM` it ignores SIGTERM too.
    auto withChild = [&](const std::string& name, const std::string& before,
                         const std::string& after) {
        const std::string pidFile = desktop.context().tmp + "/" + name + ".child";
        return std::make_pair(
            file(name + ".sh",
                 "#!/bin/sh\n" + before + "sleep 100 &\necho $! > " + pidFile + "\n" + after),
            pidFile);
    };
    const auto [waits, waitsChild] = withChild("waits", "trap '' TERM\n", "wait\n");
    const auto [terminated, terminatedChild] = withChild("terminated", "", "wait\n");
    const auto [leaves, leavesChild] = withChild("leaves", "", "exit 0\n");
    const Row rows[] = {
        {"exits 0", file("zero.sh", "#!/bin/sh\nexit 0\n"), 0},
        {"exits 1", file("one.sh", "#!/bin/sh\nexit 1\n"), 1},
        {"ends by a signal of its own", file("self.sh", "#!/bin/sh\nkill -9 $$\n"), 9},
        {"cannot be launched", file("noshebang.sh", "exit 0\n"), -1},
        {"sleeps forever: killed at the limit", file("sleeps.sh", "#!/bin/sh\nexec sleep 1000\n"),
         -99},
        {"ignores SIGTERM: killed a second later",
         file("stubborn.sh", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n"), -99},
        {"ignores SIGTERM, as its child does: both killed a second later", waits, -99, waitsChild},
        {"waits for its child: both ended at the limit", terminated, -99, terminatedChild},
        {"answers, leaving its child running: the child is ended", leaves, 0, leavesChild},
    };
    // All at once, each on a thread of its own: the slow ones cost their six seconds once.
    std::vector<platform::Task<int>> runs;
    for (const Row& row : rows)
        runs.push_back(platform::onOwnThread(
            [path = row.path] { return ScriptTriggerService::runScript(path); }));
    ASSERT_TRUE(desktop.runUntil(
        [&] { return std::all_of(runs.begin(), runs.end(), [](auto& t) { return t.isDone(); }); },
        30));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(*runs[i].result(), rows[i].status);
        if (rows[i].childFile.empty())
            continue;
        auto child = linesOf(rows[i].childFile);
        ASSERT_EQ(child.size(), 1u);
        const int pid = std::stoi(child.front());
        EXPECT_TRUE(endsSoon(pid)) << "child " << pid;
    }
    auto lines = logLines("ScriptTriggerService");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Script trigger: timed out after 5s, killing"),
              4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Script trigger: still running 1s after SIGTERM, sending SIGKILL"),
              2);
    EXPECT_THAT(lines,
                ::testing::Contains(::testing::StartsWith("Script trigger: failed to run: ")));
}

TEST_F(ScriptTriggerServiceTest, WhatEachStatusDoesToTheIcons) {
    struct Row {
        const char* name;
        int status;
        HidingState state;
        bool requireAuth;
        const char* action;  // the visibility request, or "" for none
        const char* line;    // the log line, or "" for none
    };
    const Row rows[] = {
        {"0 while hidden shows", 0, HidingState::hidden, false, "visibility.showHiddenItems",
         "Script trigger: exit 0, showing hidden items"},
        {"0 while shown does nothing", 0, HidingState::expanded, false, "", ""},
        {"0 never shows behind authentication", 0, HidingState::hidden, true, "",
         "Script trigger: exit 0 but auth required, skipping show"},
        {"3 while shown hides", 3, HidingState::expanded, false, "visibility.hideHiddenItems",
         "Script trigger: exit 3, hiding items"},
        {"3 hides behind authentication too", 3, HidingState::expanded, true,
         "visibility.hideHiddenItems", "Script trigger: exit 3, hiding items"},
        {"3 while hidden does nothing", 3, HidingState::hidden, false, "", ""},
        {"a failed launch hides", -1, HidingState::expanded, false, "visibility.hideHiddenItems",
         "Script trigger: exit -1, hiding items"},
        {"a killed run is ignored", -99, HidingState::expanded, false, "",
         "Script trigger: ignoring result (script was killed by timeout)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        changeSettings(
            [&](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = row.requireAuth; });
        manager->hidingService->state.set(row.state);
        fakes.trace->take();
        std::size_t before = logLines("ScriptTriggerService").size();
        script().applyResult(row.status);
        auto trace = fakes.trace->starting("visibility.");
        EXPECT_EQ(trace, std::string(row.action).empty() ? std::vector<std::string>{}
                                                         : std::vector<std::string>{row.action});
        auto lines = logLines("ScriptTriggerService");
        std::vector<std::string> added(lines.begin() + static_cast<long>(before), lines.end());
        EXPECT_EQ(added, std::string(row.line).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{row.line});
    }
}

TEST_F(ScriptTriggerServiceTest, TheTimerRunsOneIntervalApartAtLeastASecond) {
    std::string log = desktop.context().tmp + "/runs";
    useScript(file("count.sh", "#!/bin/sh\necho run >> " + log + "\nexit 0\n"), 0.2);
    script().start();
    EXPECT_TRUE(logged("ScriptTriggerService", "Starting script trigger (interval: 1.000000s)"));
    desktop.runFor(0.9);
    EXPECT_TRUE(linesOf(log).empty());  // nothing at the start
    desktop.runFor(2.5);
    EXPECT_EQ(linesOf(log).size(), 3u);

    script().stop();
    script().stop();
    auto lines = logLines("ScriptTriggerService");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stopped script trigger"), 2);
    desktop.runFor(5);
    EXPECT_EQ(linesOf(log).size(), 3u);
    EXPECT_FALSE(script().isRunning());
}

TEST_F(ScriptTriggerServiceTest, AtMostOneRunIsInFlight) {
    std::string log = desktop.context().tmp + "/starts";
    useScript(file("slow.sh", "#!/bin/sh\necho $$ >> " + log + "\nexec sleep 1000\n"), 1);
    script().start();
    desktop.runFor(1.5);  // the first run has begun
    ASSERT_TRUE(desktop.runUntil([&] { return linesOf(log).size() == 1; }, 2));
    EXPECT_TRUE(script().isRunInFlight());
    desktop.runFor(4);  // the firings meanwhile are skipped
    EXPECT_EQ(linesOf(log).size(), 1u);
    auto lines = logLines("ScriptTriggerService");
    EXPECT_GE(std::count(lines.begin(), lines.end(),
                         "Script trigger: previous run still in progress, skipping"),
              3);
    // Killed at its limit, ignored, and the next firing starts the next run.
    ASSERT_TRUE(desktop.runUntil([&] { return !script().isRunInFlight(); }, 3));
    EXPECT_TRUE(logged("ScriptTriggerService",
                       "Script trigger: ignoring result (script was killed by timeout)"));
    ASSERT_TRUE(desktop.runUntil([&] { return linesOf(log).size() == 2; }, 3));
    // A stop leaves the run alone; the service's end kills it.
    script().stop();
    int pid = std::stoi(linesOf(log).back());
    manager.reset();
    EXPECT_TRUE(desktop.runUntil([&] { return ::kill(pid, 0) != 0; }, 2));
}

// The program ends while a script runs that waits for a child of its own: the child ends too.
TEST_F(ScriptTriggerServiceTest, TheServicesEndEndsWhatTheScriptStarted) {
    const std::string children = desktop.context().tmp + "/children";
    useScript(file("parent.sh", "#!/bin/sh\nsleep 1000 &\necho $! > " + children + "\nwait\n"), 1);
    script().start();
    ASSERT_TRUE(desktop.runUntil([&] { return linesOf(children).size() == 1; }, 4));
    const int child = std::stoi(linesOf(children).front());
    EXPECT_FALSE(processIsGone(child));
    manager.reset();
    EXPECT_TRUE(endsSoon(child)) << "child " << child;
}

}  // namespace
}  // namespace tovelin::test
