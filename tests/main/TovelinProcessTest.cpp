// `tovelin` and `tovelinctl` as a user runs them (TovelinProcess.h): the control door, the
// command lines, a second launch, the automation mode and the start-up sweep.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <thread>

#include "TovelinProcess.h"

namespace tovelin {
namespace {

using test::TovelinProcessTest;
namespace fs = std::filesystem;

// One process carries the whole test, and each step starts from the state the step before left:
// hidden after the launch, shown, hidden, then shown again by the second launch. A toggle added or
// removed in between turns every later expectation round.
TEST_F(TovelinProcessTest, TovelinctlDrivesTheRunningApplication) {
    EXPECT_EQ(run("tovelinctl", {"status"}).exitCode, 3) << "nothing runs yet";

    auto tovelin = startTovelin();
    ASSERT_TRUE(tovelin);
    // The first hide follows the launch.
    ASSERT_TRUE(waitFor([&] {
        // `status()` runs `tovelinctl` afresh at each poll and gives none until the socket
        // answers, so the reply is tested before a member is read.
        auto s = status();
        return s && (*s)["hidden"].get<bool>();
    })) << logOf(0);
    EXPECT_EQ((*status())["pid"], tovelin->processIdentifier());
    // The count while hidden is the yardstick for both directions: with 8 icons here, the shown
    // bar must report at least 19, and hiding again must bring back exactly 8.
    const int whileHidden = (*status())["iconsInMenuBar"];

    auto shown = run("tovelinctl", {"open", "tovelin://toggle"});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    // Exit 0 of the command is checked by itself; the new state is polled for, with a deadline,
    // and not read once.
    EXPECT_TRUE(waitFor([&] {
        auto s = status();
        return s && !(*s)["hidden"].get<bool>();
    }));
    // On the desktop: the Hidden zone's icons are back in the menu bar.
    EXPECT_TRUE(
        waitFor([&] { return (*status())["iconsInMenuBar"].get<int>() > whileHidden + 10; }));
    auto hidden = run("tovelinctl", {"open", "tovelin://toggle"});
    EXPECT_EQ(hidden.exitCode, 0);
    EXPECT_TRUE(waitFor([&] {
        auto s = status();
        return s && (*s)["hidden"].get<bool>();
    }));
    EXPECT_TRUE(waitFor([&] { return (*status())["iconsInMenuBar"] == whileHidden; }));

    auto unknown = run("tovelinctl", {"open", "tovelin://frobnicate"});
    EXPECT_EQ(unknown.exitCode, 1);
    // The curly quotes are part of the expected bytes, so this source has to stay UTF-8.
    EXPECT_NE(unknown.output.find("does not know the URL command “frobnicate”"), std::string::npos)
        << unknown.output;
    auto foreign = run("tovelinctl", {"open", "https://example.com"});
    EXPECT_EQ(foreign.exitCode, 1);
    // A command line with its argument left out exits 2, apart from the 1 of a request that was
    // understood and refused.
    EXPECT_EQ(run("tovelinctl", {"open"}).exitCode, 2);

    // An intent that did nothing fails, with its reason on standard error.
    struct IntentRow {
        std::vector<std::string> arguments;
        // The whole of standard error, its line feed included, as it is compared for equality.
        std::string error;
    };
    // The first row's name has blanks around it, which `run()` keeps by quoting each argument; the
    // message must name it trimmed, as "Work". No profile is saved in this test's home, so the
    // lookup has to fail.
    const IntentRow intents[] = {
        {{"intent", "ApplyTovelinProfileIntent", "  Work "},
         "tovelinctl: Tovelin could not find a profile named Work.\n"},
        {{"intent", "ApplyTovelinProfileIntent"}, "tovelinctl: Choose a Tovelin profile name.\n"},
        {{"intent", "FrobnicateIntent"},
         "tovelinctl: Tovelin has no intent named “FrobnicateIntent”. The intents are: "
         "ToggleHiddenItemsIntent, ShowHiddenItemsIntent, HideHiddenItemsIntent, "
         "ApplyTovelinProfileIntent, QuickSearchTovelinIntent.\n"},
    };
    for (const auto& row : intents) {
        SCOPED_TRACE(row.arguments.back());
        // `run()` captures one stream at a time, so each row runs twice: here to see standard
        // output stay empty, then for the error text and the exit code.
        EXPECT_EQ(run("tovelinctl", row.arguments, Stream::out).output, "");
        auto failed = run("tovelinctl", row.arguments, Stream::err);
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_EQ(failed.output, row.error);
    }

    // Script commands: a listing, and a refusal with its reason on standard error.
    auto zones = run("tovelinctl", {"run", "list", "icon", "zones"}, Stream::out);
    // The command's name comes as three arguments here and as one in the fixture's `zones()`; both
    // spellings must give the listing.
    EXPECT_EQ(zones.exitCode, 0);
    // The tabs on both sides make this match a whole cell, the bundle column. Without them the
    // identifier column, which can begin with the same text and go on with "::", would match too.
    EXPECT_NE(zones.output.find("\tcom.example.dropsync\t"), std::string::npos) << zones.output;
    // The identifier is a single blank, not a missing argument: it has to count as empty.
    auto blank = run("tovelinctl", {"run", "hide icon", " "}, Stream::err);
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.output, "tovelinctl: Icon identifier cannot be empty.\n");

    // A second launch with a URL hands it over and exits.
    auto handed = run("tovelin", {"tovelin://toggle"});
    // `run()` returns only when the program's output is closed and it has ended, so coming back at
    // all shows that this launch did not stay on as a second instance.
    EXPECT_EQ(handed.exitCode, 0) << handed.output;
    EXPECT_TRUE(waitFor([&] {
        auto s = status();
        return s && !(*s)["hidden"].get<bool>();
    }));

    // SIGTERM stops it cleanly: its socket is gone, and nothing answers any more.
    tovelin->terminate();
    auto ended = tovelin->waitUntilExit();
    // Reason and status are compared together: an ordinary exit with 0 is asked for, not merely
    // that the process is gone.
    EXPECT_EQ(ended, (platform::ProcessTermination{platform::ProcessTermination::Reason::exit, 0}));
    // The folder itself must still be there, only empty: `is_empty` throws on a path that does not
    // exist.
    EXPECT_TRUE(fs::is_empty(root / "run" / "tovelin"));
    EXPECT_EQ(run("tovelinctl", {"status"}).exitCode, 3);
}

TEST_F(TovelinProcessTest, ASecondLaunchOfTheSameBuildYieldsToTheFirst) {
    auto first = startTovelin();
    // The first must answer before the second is launched, since a launch finds a running instance
    // through its control socket.
    ASSERT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(0);

    auto second = startTovelin();
    auto ended = second->waitUntilExit();
    EXPECT_EQ(ended.reason, platform::ProcessTermination::Reason::exit);
    // Logs are numbered in launch order, so 1 is the second launch. It is read after that process
    // ended, when its text is complete.
    EXPECT_NE(logOf(1).find("Duplicate instance still running after grace period"),
              std::string::npos)
        << logOf(1);
    EXPECT_TRUE(first->isRunning());
    // The pid tells that it is the first that still answers.
    EXPECT_EQ((*status())["pid"], first->processIdentifier());
}

TEST_F(TovelinProcessTest, ANewerBuildReplacesTheRunningOne) {
    auto first = startTovelin();
    ASSERT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(0);

    // The scenario gives this launch build 2 at a path of its own, with the build 1 bundle at the
    // default path beside it, so there are two builds to compare.
    auto newer = startTovelin({"--desktop", scenarioWithBuild("/Applications/Tovelin 2.app", 2)});
    // The test sends the first no signal: that it ends must come from the newer launch. This wait
    // has no deadline of its own.
    auto firstEnded = first->waitUntilExit();
    EXPECT_EQ(firstEnded.reason, platform::ProcessTermination::Reason::exit);
    EXPECT_TRUE(newer->isRunning()) << logOf(1);
    EXPECT_NE(logOf(1).find("is newer than the surviving instance(s) (build 1)"), std::string::npos)
        << logOf(1);
    // The first having ended does not mean that the newer one answers yet, so the pid is polled
    // for until it is the new one.
    ASSERT_TRUE(waitFor([&] {
        auto s = status();
        return s && (*s)["pid"] == newer->processIdentifier();
    }));
    // `status()` keeps the build as text, unlike the pid, hence the string.
    EXPECT_EQ((*status())["build"], "2");
}

// Instances find one another through their control sockets; where the first has none, or will
// not hand over, a second launch on the same home says why and ends before it writes anything.
TEST_F(TovelinProcessTest, ASecondTovelinNeverRunsBesideTheFirstOnOneHome) {
    struct Row {
        const char* name;
        // Runs once the private runtime folder exists and before the first launch, so both
        // launches meet the same obstacle.
        std::function<void(const fs::path& runtime)> prepare;
        const char* why;
        bool automation = false;
    };
    const Row rows[] = {
        {"a control folder open to others",
         [](const fs::path& runtime) {
             fs::create_directory(runtime / "tovelin");
             // The mode is set explicitly because the one `create_directory` gives depends on the
             // umask; the expected message quotes 0755.
             fs::permissions(runtime / "tovelin", fs::perms(0755));
         },
         "is open to other users (mode 0755)"},
        {"a link for the control folder",
         [](const fs::path& runtime) {
             fs::create_directory(runtime / "elsewhere");
             // The target is private to its owner, which leaves the link itself as the only thing
             // to refuse.
             fs::permissions(runtime / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(runtime / "elsewhere", runtime / "tovelin");
         },
         "is a symbolic link"},
        {"a file for the control folder",
         [](const fs::path& runtime) { std::ofstream(runtime / "tovelin") << "x"; },
         "is not a folder"},
        {"a runtime folder too deep for a socket's path", [](const fs::path&) {},
         "no control socket of it answers"},
        {"the automation mode, which runs no handoff", [](const fs::path&) {}, "", true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a runtime folder of its own, so no row meets another's obstacle; the home
        // stays the same for all, and that is what the two launches contend for.
        fs::path runtime = root / ("run" + std::to_string(index++));
        // Fills the path to 111 characters whatever the temporary folder is: with 40 so far, the
        // separator and 70 letters follow. A Linux socket address holds 108 bytes, its end mark
        // included. The path so far must be shorter than 110, as the subtraction is unsigned.
        if (std::string(row.name).find("too deep") != std::string::npos)
            runtime /= std::string(110 - runtime.string().size(), 'd');
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        row.prepare(runtime);
        environment["XDG_RUNTIME_DIR"] = runtime.string();
        if (row.automation)
            environment["ROVAVUDE_DISABLE_KEYCHAIN"] = "1";
        auto first = startTovelin();
        // Every row launches two processes, so the log's number is taken from the list: row 0 has
        // logs 0 and 1, row 1 has 2 and 3.
        const std::size_t firstLog = processes.size() - 1;
        // The log tells when the first is up, because in these rows an answer on the control
        // socket cannot be counted on.
        ASSERT_TRUE(waitFor([&] {
            return logOf(firstLog).find("tovelin started") != std::string::npos;
        })) << logOf(firstLog);

        auto second = startTovelin();
        const std::size_t secondLog = processes.size() - 1;
        // Polled with a limit first, so that a second instance that stays on is reported as a
        // failure instead of blocking the test in `waitUntilExit()`.
        if (waitFor([&] { return !second->isRunning(); }, 15))
            EXPECT_EQ(second->waitUntilExit(), (platform::ProcessTermination{
                                                   platform::ProcessTermination::Reason::exit, 1}));
        else
            ADD_FAILURE() << "a second Tovelin runs beside the first";
        const std::string said = logOf(secondLog);
        EXPECT_NE(said.find("tovelin: Another Tovelin (pid " +
                            std::to_string(first->processIdentifier()) + ") runs on this home"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(row.why), std::string::npos) << said;
        EXPECT_NE(said.find("Not starting a second one."), std::string::npos);
        // This is the line the first was waited for by, so its absence shows that the second ended
        // before that point.
        EXPECT_EQ(said.find("tovelin started"), std::string::npos) << said;
        EXPECT_TRUE(first->isRunning());

        for (const auto& process : {second, first})
            process->kill();
        // Both must be gone before the next row starts on the same home, or its first launch would
        // meet a holder from this row.
        for (const auto& process : {second, first})
            process->waitUntilExit();
        // `environment` belongs to the fixture and outlives the row: left in, the variable would
        // also reach the launch after the loop.
        environment.erase("ROVAVUDE_DISABLE_KEYCHAIN");
    }
    // A holder that was killed left the lock free: the next launch starts.
    ASSERT_TRUE(startTovelin());
    // The runtime folder is still the last row's, for `status()` as much as for the launch, so the
    // two meet there. After five rows of two processes this is log 10.
    EXPECT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(processes.size() - 1);
}

TEST_F(TovelinProcessTest, TheUnregisterVerbPrintsItsTwoLinesAndStartsNothing) {
    // The verb wins over an option the program does not know: an unknown option alone exits 2, but
    // here the exit code must be 0.
    auto result = run("tovelin", {"--desktop-unused", "--unregister"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              "[Tovelin] Unregistering from background services...\n"
              "[Tovelin] Successfully unregistered.\n");
    EXPECT_FALSE(fs::exists(root / "run" / "tovelin"));
}

TEST_F(TovelinProcessTest, TheAutomationModeIgnoresSigterm) {
    // Set before the launch, which hands `environment` over at that moment.
    environment["ROVAVUDE_DISABLE_KEYCHAIN"] = "1";
    auto tovelin = startTovelin();
    ASSERT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(0);
    ::kill(tovelin->processIdentifier(), SIGTERM);
    // Expected to run out: the full half second, stretched by the time scale, is spent watching
    // that the process stays.
    EXPECT_FALSE(waitFor([&] { return !tovelin->isRunning(); }, 0.5));
    EXPECT_TRUE(status().has_value());
    ::kill(tovelin->processIdentifier(), SIGINT);
    // SIGINT still ends this mode, and with status 0.
    EXPECT_EQ(tovelin->waitUntilExit().status, 0);
}

TEST_F(TovelinProcessTest, HelpVersionAndBadOptionsAnswerBeforeAnythingStarts) {
    struct Row {
        std::vector<std::string> arguments;
        int exitCode;
        Stream stream;    // where the text goes (the other stream stays empty)
        std::string has;  // a part of it
    };
    // 65536 is one past the highest port. In the last row 0 is a valid port, so the complaint must
    // be about the option after it.
    const Row rows[] = {
        {{"--help"}, 0, Stream::out, "Usage: tovelin [--desktop FILE] [--display [PORT]]"},
        {{"-h"}, 0, Stream::out, "  --version         show the version\n"},
        {{"--version"}, 0, Stream::out, "Tovelin 1.0.0\n"},
        {{"--frobnicate"}, 2, Stream::err, "tovelin: unknown option “--frobnicate”.\n\nUsage:"},
        {{"--display", "abc"},
         2,
         Stream::err,
         "tovelin: --display takes a port from 0 to 65535, not “abc”."},
        {{"--display", "99999"}, 2, Stream::err, "not “99999”"},
        {{"--display", "65536"}, 2, Stream::err, "not “65536”"},
        {{"--desktop"}, 2, Stream::err, "tovelin: --desktop needs a scenario file.\n\nUsage:"},
        {{"--display", "0", "--desktop"}, 2, Stream::err, "--desktop needs a scenario file."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        auto shown = run("tovelin", row.arguments, row.stream);
        EXPECT_EQ(shown.exitCode, row.exitCode);
        EXPECT_NE(shown.output.find(row.has), std::string::npos) << shown.output;
        // The same command again with the opposite stream, to show that nothing was written there.
        auto other =
            run("tovelin", row.arguments, row.stream == Stream::out ? Stream::err : Stream::out);
        EXPECT_EQ(other.output, "");
    }
    // Nothing started: no control socket was ever made.
    EXPECT_FALSE(fs::exists(root / "run" / "tovelin"));
}

TEST_F(TovelinProcessTest, ABusyInstanceIsRunningNotAbsent) {
    auto tovelin = startTovelin();
    ASSERT_TRUE(tovelin);
    ASSERT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(0);
    const auto socket = root / "run" / "tovelin" /
                        ("tovelin-" + std::to_string(tovelin->processIdentifier()) + ".sock");

    // Peers that connect and say nothing, more than the socket serves at once.
    std::vector<int> silent;
    // The connections are held open until all the clients below are done, so the clients compete
    // with them the whole time.
    for (int i = 0; i < 80; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            silent.push_back(fd);
        else
            ::close(fd);
    }
    EXPECT_EQ(silent.size(), 80u);
    // Honest clients at once, all answered.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    // One slot for each client, sized beforehand: each thread writes only its own element, so no
    // lock is needed, and the slots are read after the joins.
    std::vector<std::string> failures(40);
    for (int i = 0; i < 40; ++i)
        clients.emplace_back([&, i] {
            auto result = run("tovelinctl", {"status"});
            if (result.exitCode == 0)
                ++answered;
            else
                failures[i] = std::to_string(result.exitCode) + ": " + result.output;
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answered, 40) << ::testing::PrintToString(failures);
    for (int fd : silent)
        ::close(fd);

    // A Tovelin whose process lives but that takes no request (here: a socket of this test's
    // own process that never accepts) is busy: a clear error, and no second instance starts.
    tovelin->terminate();
    // The real instance must be gone first, so that the test's own socket is the one left to be
    // found.
    tovelin->waitUntilExit();
    const auto busy =
        root / "run" / "tovelin" / ("tovelin-" + std::to_string(::getpid()) + ".sock");
    // The socket's name carries this test's pid, a process that surely lives, which is what sets
    // busy apart from left behind.
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, busy.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into this queue without any `accept`, so a client gets
    // connected and then waits for an answer that never comes.
    ASSERT_EQ(::listen(listener, 64), 0);
    auto asked = run("tovelinctl", {"status"}, Stream::err);
    // Exit 1, not the 3 of "nothing runs".
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.output.find("Tovelin is running (pid " + std::to_string(::getpid()) +
                                ") but is too busy to take the request now."),
              std::string::npos)
        << asked.output;
    auto launched = run("tovelin", {"tovelin://toggle"});
    EXPECT_EQ(launched.exitCode, 1) << launched.output;
    EXPECT_EQ(launched.output.find("tovelin started"), std::string::npos) << launched.output;
    ::close(listener);
}

// A message past the socket's limit is read to its end, so the client that is still sending it
// reads why it was refused; the door stays open for the next one.
TEST_F(TovelinProcessTest, AMessageOverTheLimitIsAnsweredAfterItsWholeLine) {
    auto tovelin = startTovelin();
    ASSERT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(0);
    const std::string tooLong =
        "The message is too long: at most 65536 bytes, the line feed included.";

    // 100000 letters alone pass the limit of 65536 bytes. This goes through the real client; the
    // raw sockets below control the sending themselves.
    auto long_ = run("tovelinctl", {"run", "show icon", std::string(100000, 'x')}, Stream::err);
    EXPECT_EQ(long_.exitCode, 1);
    EXPECT_EQ(long_.output, "tovelinctl: " + tooLong + "\n");

    const auto socket = root / "run" / "tovelin" /
                        ("tovelin-" + std::to_string(tovelin->processIdentifier()) + ".sock");
    for (std::size_t length : {std::size_t{200000}, std::size_t{900000}}) {
        SCOPED_TRACE(length);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Well-formed JSON with a known command, so only its length can be refused: 200000 blanks
        // make a line of 200030 bytes.
        const std::string bytes =
            R"({"command":"status","pad":")" + std::string(length, ' ') + "\"}\n";
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // `send` may take only part of the bytes, so the loop goes on from `sent`. With
            // MSG_NOSIGNAL a peer that closed early gives an error here instead of a SIGPIPE that
            // would end the test program.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(sent, bytes.size()) << std::strerror(errno);
        std::string reply;
        char buffer[4096];
        ssize_t n = 0;
        // Reads until the other end closes, so the reply has to be followed by a close for this
        // loop to finish.
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        EXPECT_EQ(reply, R"({"error":")" + tooLong + R"(","ok":false})" + "\n");
    }
    EXPECT_TRUE(status().has_value());
}

TEST_F(TovelinProcessTest, TemporaryFilesOfInterruptedPreferenceWritesAreSweptAtStart) {
    // Left by writers that were killed (a pid that never runs) and by a live one (this test).
    const auto preferences = root / "home" / "Library" / "Preferences";
    fs::create_directories(preferences / "ByHost");
    // Linux pids stay below 4194304, so 99999001 can belong to no process.
    const std::string dead = ".tovelin-99999001-1";
    const std::string live = ".tovelin-" + std::to_string(::getpid()) + "-1";
    const std::vector<fs::path> abandoned = {
        preferences / (".com.tovelin.app.plist" + dead),
        preferences / "ByHost" / (".com.tovelin.app.ABC.plist" + dead),
        preferences / "ByHost" / (".GlobalPreferences.ABC.plist" + dead),
    };
    // Same folder and same base name as the first abandoned file; only the pid differs, so the pid
    // alone must decide what is kept.
    const fs::path inUse = preferences / (".com.tovelin.app.plist" + live);
    for (const auto& path : abandoned)
        std::ofstream(path) << "partial";
    std::ofstream(inUse) << "being written";

    auto tovelin = startTovelin();
    ASSERT_TRUE(waitFor([&] { return status().has_value(); })) << logOf(0);
    // No further wait: by the first answered status the sweep must be done.
    for (const auto& path : abandoned)
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(inUse));
}

TEST_F(TovelinProcessTest, OnMacOS27OnlyTheNoticeRuns) {
    auto scenario = platform::desktop::Scenario::defaultDesktop();
    scenario.operatingSystemVersion = "27.0";
    auto path = root / "macos27.json";
    std::ofstream(path) << scenario.toJson().dump();
    auto tovelin = startTovelin({"--desktop", path.string()});
    // Only the log can tell that it is up, since no socket will answer.
    ASSERT_TRUE(waitFor([&] { return logOf(0).find("tovelin started") != std::string::npos; }));
    // No manager and no control socket: nothing answers, and no settings file is written.
    EXPECT_EQ(run("tovelinctl", {"status"}).exitCode, 3);
    EXPECT_FALSE(fs::exists(root / "home" / "Library" / "Application Support" / "Tovelin" /
                            "settings.json"));
    // Checked last, so that the silence above is that of a living process and not of one that
    // ended.
    EXPECT_TRUE(tovelin->isRunning());
}

}  // namespace
}  // namespace tovelin
