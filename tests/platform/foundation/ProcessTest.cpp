/*
 * Tests starting and ending real child processes, mostly through short shell scripts that each
 * test writes into a temporary folder. Launching gives either a running process or an error that
 * names the path. Waiting then returns how the child ended, by exit status or by signal. The tests
 * also cover what the child receives from its parent and waiting on a background thread while the
 * main loop runs on a virtual clock.
 */
#include "platform/foundation/Process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform {
namespace {

class ProcessTest : public ::testing::Test {
  protected:
    // Writes a script into the test's own temporary folder and returns its path. The default mode
    // makes it executable; a test passes another mode to get a file that can't be run.
    std::string script(const std::string& name, const std::string& body, unsigned mode = 0755) {
        std::string path = context_.context().tmp + "/" + name;
        auto fs = FileSystem::current();
        // EXPECT rather than ASSERT, since the fatal form returns without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(fs->writeFile(path, body));
        EXPECT_TRUE(fs->setPermissions(path, mode));
        return path;
    }

    TemporaryProcessContext context_;
};

TEST_F(ProcessTest, ExitStatusOrSignal) {
    struct Row {
        const char* name;
        const char* body;
        // The status holds the exit code or the signal number, and the reason tells which of the
        // two it is.
        ProcessTermination expected;
    };
    const Row rows[] = {
        {"ok", "#!/bin/sh\nexit 0\n", {ProcessTermination::Reason::exit, 0}},
        {"three", "#!/bin/sh\nexit 3\n", {ProcessTermination::Reason::exit, 3}},
        {"killed", "#!/bin/sh\nkill -9 $$\n", {ProcessTermination::Reason::uncaughtSignal, 9}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second and third members are the arguments and the environment. An environment that
        // isn't given means the one of the current context.
        auto process = Process::launch({script(row.name, row.body), {}, {}, {}});
        ASSERT_TRUE(process) << process.error().message;
        EXPECT_EQ((*process)->waitUntilExit(), row.expected);
        EXPECT_FALSE((*process)->isRunning());
        EXPECT_EQ((*process)->terminationStatus(), row.expected.status);
    }
}

TEST_F(ProcessTest, ArgumentsAndEnvironmentReachTheChild) {
    std::string out = context_.context().tmp + "/out";
    // Has to be set before the launch, as the child gets its environment when it starts.
    context_.context().environment["TOVELIN_PROBE"] = "from context";
    auto process = Process::launch(
        {script("echo", "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$TOVELIN_PROBE\" > \"$3\"\n"),
         {"a b", "", out},
         {},
         {}});
    ASSERT_TRUE(process);
    (*process)->waitUntilExit();
    // The empty second argument arrives as an argument of its own, so nothing stands between the
    // two bars, and the blank in the first one doesn't split it.
    EXPECT_EQ(*FileSystem::current()->readFile(out), "a b||from context");

    // An empty map is not the same as none: it replaces the context's environment, so the variable
    // does not exist in the child. The shell's ${NAME-unset} form prints its fallback only in that
    // case.
    auto explicitEnvironment = Process::launch(
        {script("echo2", "#!/bin/sh\nprintf '%s' \"${TOVELIN_PROBE-unset}\" > \"$1\"\n"),
         {out},
         std::map<std::string, std::string>{},
         {}});
    ASSERT_TRUE(explicitEnvironment);
    (*explicitEnvironment)->waitUntilExit();
    EXPECT_EQ(*FileSystem::current()->readFile(out), "unset");
}

TEST_F(ProcessTest, TerminateEndsTheChildEvenWhenThisProcessIgnoresTerm) {
    // A signal that is ignored stays ignored in a program started from here, so the launch has to
    // undo that for the child. The setting is needed only around the launch and is put back right
    // after it.
    auto previous = ::signal(SIGTERM, SIG_IGN);  // as the automation mode does
    auto process = Process::launch({"/bin/sleep", {"30"}, {}, {}});
    ::signal(SIGTERM, previous);
    ASSERT_TRUE(process);
    EXPECT_TRUE((*process)->isRunning());
    (*process)->terminate();
    // Without the default handling of SIGTERM in the child, this wait would last the full 30
    // seconds and report exit status 0.
    EXPECT_EQ((*process)->waitUntilExit(),
              (ProcessTermination{ProcessTermination::Reason::uncaughtSignal, SIGTERM}));
    (*process)->terminate();  // after the end: nothing happens
}

TEST_F(ProcessTest, KillEndsAChildThatIgnoresTerminate) {
    // The child says through a FIFO once it ignores SIGTERM; reading it waits for that.
    std::string ready = context_.context().tmp + "/ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    auto process = Process::launch(
        {script("stubborn", "#!/bin/sh\ntrap '' TERM\necho > \"$1\"\nwhile :; do sleep 1; done\n"),
         {ready},
         {},
         {}});
    ASSERT_TRUE(process);
    // The script sets its trap before it writes to the FIFO, so once a byte arrives SIGTERM is
    // sure to be ignored.
    std::ifstream(ready).get();
    (*process)->terminate();
    EXPECT_TRUE((*process)->isRunning());
    (*process)->kill();
    // SIGKILL can't be trapped or ignored, which makes it the way to end such a child.
    EXPECT_EQ((*process)->waitUntilExit(),
              (ProcessTermination{ProcessTermination::Reason::uncaughtSignal, SIGKILL}));
    (*process)->kill();  // after the end: nothing happens
}

TEST_F(ProcessTest, WaitingInBackgroundWorkUnderTheVirtualClock) {
    auto loop = MainLoop::makeVirtual();
    auto process = Process::launch({script("three", "#!/bin/sh\nexit 3\n"), {}, {}, {}});
    ASSERT_TRUE(process);
    // The lambda holds its own copy of the process handle, and the blocking wait stays off the
    // thread that runs the loop.
    auto waited = background([child = *process] { return child->waitUntilExit(); });
    // The child runs in real time, apart from the virtual clock. The loop has to keep going until
    // the result arrives, with 30 seconds as the limit.
    ASSERT_TRUE(loop->runUntil([&] { return waited.isDone(); }, seconds(30)));
    EXPECT_EQ(*waited.result(), (ProcessTermination{ProcessTermination::Reason::exit, 3}));
}

TEST_F(ProcessTest, LaunchFailuresAreErrors) {
    struct Row {
        const char* name;
        std::string path;
        int code;
    };
    // The three cases fail for different reasons: no such file, a file without execute permission,
    // and an executable file without a #! line. The last is an error because launching doesn't
    // fall back to running the file with a shell.
    const Row rows[] = {
        {"missing", context_.context().tmp + "/absent", ENOENT},
        {"not executable", script("plain", "#!/bin/sh\nexit 0\n", 0644), EACCES},
        {"no interpreter line", script("noshebang", "exit 0\n"), ENOEXEC},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto process = Process::launch({row.path, {}, {}, {}});
        ASSERT_FALSE(process);
        EXPECT_EQ(process.error().code, row.code);
        // The message has to contain the path, since the error code alone doesn't say which
        // program failed to start.
        EXPECT_NE(process.error().message.find(row.path), std::string::npos);
    }
}

}  // namespace
}  // namespace tovelin::platform
