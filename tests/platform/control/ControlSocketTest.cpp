/*
 * Exercises the control socket end to end inside one process: real servers listen on Unix sockets
 * in a temporary folder while a client in the same test talks to them. Requests go out through
 * `offMain`, because handlers run on the main loop, and a client blocking that loop would wait for
 * a reply that cannot be made. The tests share the fixture's environment, so the socket folder
 * follows from the variables set there and each socket's name from a pid. Several servers in one
 * test therefore need different pids. Further tests cover the folder's permissions, the discovery
 * of instances and the lock that keeps one holder at a time.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstring>

#include "ControlTestSupport.h"
#include "platform/control/ControlClient.h"
#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlSocket.h"
#include "platform/control/InstanceLock.h"

namespace tovelin::platform::control::testing {
namespace {

using namespace std::chrono_literals;

// Servers here run inside the test process under borrowed pids. Tests that need a process which is
// really alive use `getpid()` instead.
constexpr int kServerPid = kDeadPid;

// Puts the whole request under "echo", so a test can read back what arrived, as in
// `(*reply)["echo"]["command"]`. It responds before returning, so a test that uses it does not
// depend on the reply time-out.
ControlRequestHandler echoHandler() {
    return [](const nlohmann::json& request, ControlResponder respond) {
        respond(okReply({{"echo", request}}));
    };
}

// A socket file with nobody listening, as a killed process leaves it.
void leaveStaleSocket(const std::string& path) {
    // Closing a bound socket does not unlink its file, which is how the stale file comes about.
    // `listen` is never called, so a later connect finds the file but is refused. The ASSERT below
    // ends only this helper, not the calling test.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Sends raw bytes and answers the reply line, or the error.
Result<std::string> sendRaw(const std::string& path, const std::string& bytes) {
    // Goes below `sendControlRequest`, which takes JSON and so could not send malformed or cut-off
    // text. The descriptor belongs to this function once the connect succeeds.
    auto socket = connectTo(path, 2000ms);
    if (!socket) {
        return fail(socket.error());
    }
    // The result is kept rather than returned at once, so the socket is closed after a failed
    // exchange as well.
    auto reply = exchange(*socket, bytes, 5000ms);
    ::close(*socket);
    return reply;
}

// Options that differ from the defaults in what `change` sets.
template <class F>
ControlServerOptions optionsWith(F change) {
    // `change` runs right here on a local object, so lambdas that capture by reference are fine.
    // `F` is a template parameter because callers pass generic lambdas with `auto&`.
    ControlServerOptions options;
    change(options);
    return options;
}

// Adds nothing to the base fixture; it gives the folder and lock tests a suite name apart from the
// server tests.
class ControlFolderTest : public ControlTest {};

TEST_F(ControlFolderTest, LivesInTheRuntimeFolderElseInAPrivateTmpFolder) {
    EXPECT_EQ(controlFolderPath(), runtimeFolder_ + "/tovelin");
    auto prepared = prepareControlFolder();
    ASSERT_TRUE(prepared);
    EXPECT_EQ(FileSystem::current()->attributesOfItem(*prepared)->permissions, 0700u);

    // A runtime folder must be an absolute path. With "relative/run" the fallback is used, and its
    // name carries the effective user id, so users who share one tmp folder get different folders:
    // user 1000 gets "tovelin-1000".
    for (const char* unusable : {"", "relative/run"}) {
        context_.context().environment["XDG_RUNTIME_DIR"] = unusable;
        EXPECT_EQ(controlFolderPath(),
                  context_.context().tmp + "/tovelin-" + std::to_string(::geteuid()));
    }
    // An unset variable takes the same fallback, and the folder created there must be as closed as
    // the one in the runtime folder.
    context_.context().environment.erase("XDG_RUNTIME_DIR");
    ASSERT_TRUE(prepareControlFolder());
    EXPECT_EQ(FileSystem::current()->attributesOfItem(controlFolderPath())->permissions, 0700u);
}

TEST_F(ControlFolderTest, AFolderThatIsNotTheUsersOwnIsRefusedNotRepaired) {
    const auto uid = static_cast<std::uint32_t>(::geteuid());
    struct Row {
        const char* name;
        FileAttributes attributes;
        bool fit;
    };
    // Makes up attributes in memory, since a test without root rights could not create a folder
    // that belongs to another user.
    auto folder = [](unsigned mode, std::uint32_t owner, FileType type = FileType::directory) {
        FileAttributes attributes;
        attributes.type = type;
        attributes.permissions = mode;
        attributes.ownerIdentifier = owner;
        return attributes;
    };
    // What counts is access for others, not full access for the owner: 0500 passes, while 0710
    // fails for the single group execute bit. The file row has a fitting owner and mode, so only
    // its type can refuse it.
    const Row rows[] = {
        {"own and closed", folder(0700, uid), true},
        {"own, narrower", folder(0500, uid), true},
        {"another owner", folder(0700, uid + 1), false},
        {"group may enter", folder(0710, uid), false},
        {"everyone may read", folder(0755, uid), false},
        {"a link", folder(0777, uid, FileType::symbolicLink), false},
        {"a file", folder(0600, uid, FileType::regular), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The function answers a problem or nothing, so an empty optional means that the folder is
        // fit.
        EXPECT_EQ(!controlFolderProblem("/f", row.attributes, uid).has_value(), row.fit);
    }

    // On disk: a folder left open to others, and a link in its place, stop the server and the
    // client, and are left as they were.
    const std::string path = controlFolderPath();
    ASSERT_TRUE(FileSystem::current()->createDirectory(path, false, 0755));
    // A creation mode is normally reduced by the umask: under 077, 0755 would become 0700, an
    // acceptable folder, and the refusal below would not happen. Setting the mode again makes it
    // exactly 0755.
    ASSERT_TRUE(FileSystem::current()->setPermissions(path, 0755));
    auto refused = prepareControlFolder();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(isControlError(refused.error(), ControlErrorCode::unsafeFolder));
    EXPECT_NE(refused.error().description().find("open to other users (mode 0755)"),
              std::string::npos);
    // Discovery must fail here, not answer an empty list, which would read as "nothing is
    // running".
    EXPECT_FALSE(discoverInstances());
    EXPECT_EQ(FileSystem::current()->attributesOfItem(path)->permissions, 0755u);

    // `symlink` fails if the path exists, so the open folder has to go first. The link leads to a
    // real directory; code that followed it would find a directory and not notice the link.
    ASSERT_TRUE(FileSystem::current()->removeItem(path));
    ASSERT_TRUE(FileSystem::current()->createDirectory(context_.root() + "/elsewhere"));
    ASSERT_EQ(::symlink((context_.root() + "/elsewhere").c_str(), path.c_str()), 0);
    EXPECT_FALSE(prepareControlFolder());
}

class ControlServerTest : public ControlTest {};

TEST_F(ControlServerTest, AnswersIdentifyItselfAndHandsOtherRequestsToTheMainLoop) {
    bool handledOnMain = false;
    auto server = startServer(
        kServerPid,
        [&](const nlohmann::json& request, ControlResponder respond) {
            // Written on the main loop and read by the test after `offMain` has returned. The flag
            // is declared before the server and so outlives it.
            handledOnMain = isMainThread();
            // A reply may come later, from a task or a timer.
            loop_->postAfter(seconds(0.1), [respond, request] {
                // The delayed task captures copies, because the handler has returned by the time
                // it runs. The first response is the one sent; the second must change nothing.
                respond(okReply({{"output", request.value("url", "")}}));
                respond(errorReply("a second reply is ignored"));
            });
        },
        optionsWith([](auto& o) {
            o.identity = {{"pid", kServerPid}, {"bundleIdentifier", "com.tovelin.app"}};
        }));
    ASSERT_TRUE(server);
    EXPECT_EQ(FileSystem::current()->attributesOfItem(server->socketPath())->permissions, 0600u);

    // "identify" is answered from `options.identity` with "ok" added, without calling the handler,
    // which is why the flag is still false afterwards.
    auto identity = offMain([&] {
        return sendControlRequest(server->socketPath(), {{"command", "identify"}}, 2000ms);
    });
    ASSERT_TRUE(identity) << identity.error().description();
    EXPECT_EQ(*identity,
              (nlohmann::json{
                  {"ok", true}, {"pid", kServerPid}, {"bundleIdentifier", "com.tovelin.app"}}));
    EXPECT_FALSE(handledOnMain);

    auto reply = offMain([&] {
        return sendControlRequest(server->socketPath(),
                                  {{"command", "open"}, {"url", "tovelin://toggle"}}, 5000ms);
    });
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ((*reply)["output"], "tovelin://toggle");
    EXPECT_TRUE(handledOnMain);

    // The path is copied before the stop, so the check does not depend on what a stopped server
    // answers for it.
    const std::string path = server->socketPath();
    server->stop();
    EXPECT_FALSE(FileSystem::current()->fileExists(path));
}

TEST_F(ControlServerTest, NoBadRequestStopsTheServer) {
    auto server = startServer(kServerPid, echoHandler(), optionsWith([](auto& o) {
                                  // Short server limits keep the silent and cut-off rows quick.
                                  // They must stay well below the 5000 ms that `sendRaw` waits, so
                                  // that the server's time-out ends the exchange and not the
                                  // client's.
                                  o.readTimeout = 200ms;
                                  o.replyTimeout = 200ms;
                              }));
    ASSERT_TRUE(server);
    const std::string path = server->socketPath();
    struct Row {
        const char* name;
        std::string bytes;
        std::string error;  // empty: the connection is closed without a reply
    };
    // Some rows break two rules, and the expected text fixes which one is reported: forty unclosed
    // brackets are not valid JSON either, yet the depth is named. The first "too long" row has no
    // line feed, so the server has to refuse it on length alone, without waiting for the line to
    // end.
    const Row rows[] = {
        {"not JSON", "hello\n", "The message is not JSON."},
        {"not an object", "[1,2]\n", "The message is not a JSON object."},
        {"no command", "{\"url\":1}\n", "The request names no command."},
        {"not UTF-8", "{\"command\":\"open\",\"url\":\"\xff\"}\n", "The message is not UTF-8."},
        {"too deep", std::string(40, '[') + "\n", "The message is nested too deeply."},
        {"too long", std::string(maximumMessageLength + 10, ' '),
         "The message is too long: at most 65536 bytes, the line feed included."},
        // Read to its line's end: the reply is not lost under a client still sending.
        {"too long, sent whole", std::string(8 * maximumMessageLength, ' ') + "\n",
         "The message is too long: at most 65536 bytes, the line feed included."},
        {"silent until the read time-out", "", ""},
        {"cut off", "{\"command\":", ""},
    };
    std::size_t refusedBefore = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = offMain([&] { return sendRaw(path, row.bytes); });
        if (row.error.empty()) {
            EXPECT_FALSE(reply);
        } else {
            ASSERT_TRUE(reply) << reply.error().description();
            EXPECT_EQ(decodeMessage(*reply), errorReply(row.error));
        }
        // Each row must raise the counter, including those closed without a reply. The base is
        // read again after every row, so an earlier refusal cannot stand in for a later one.
        EXPECT_GT(server->refusedConnections(), refusedBefore);
        refusedBefore = server->refusedConnections();
    }

    // The length limit, exactly at it and one past it (the line feed counts).
    const std::string request = R"({"command":"status"})";
    for (std::size_t length : {maximumMessageLength, maximumMessageLength + 1}) {
        SCOPED_TRACE(length);
        // Pads with spaces, which JSON allows after a value. The request has 20 bytes, so a length
        // of 65536 takes 65515 spaces and the line feed. That message is served; one more space
        // gives 65537 bytes and an error reply.
        std::string bytes = request + std::string(length - request.size() - 1, ' ') + "\n";
        ASSERT_EQ(bytes.size(), length);
        auto reply = offMain([&] { return sendRaw(path, bytes); });
        ASSERT_TRUE(reply) << reply.error().description();
        auto decoded = decodeMessage(*reply);
        ASSERT_TRUE(decoded);
        EXPECT_EQ((*decoded)["ok"], length == maximumMessageLength) << *decoded;
    }

    // A handler that never answers gets a reply sent for it.
    auto silent = startServer(
        kServerPid + 1, [](const nlohmann::json&, ControlResponder) {},
        optionsWith([](auto& o) { o.replyTimeout = 200ms; }));
    // This server uses the next pid because the first one still holds its own socket. The client
    // waits 5000 ms against the server's 200 ms, so what arrives is the server's error reply and
    // not a client time-out.
    auto late = offMain([&] {
        return sendControlRequest(silent->socketPath(), {{"command", "status"}}, 5000ms);
    });
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, errorReply("Tovelin did not answer in time."));

    // And the first server still serves.
    auto good = offMain([&] { return sendControlRequest(path, {{"command", "status"}}, 5000ms); });
    ASSERT_TRUE(good) << good.error().description();
    EXPECT_EQ((*good)["echo"]["command"], "status");
}

TEST_F(ControlServerTest, BothEndsTalkOnlyToTheirOwnUser) {
    // Only a peer known to be this user is served: one whose user cannot be told is refused like
    // another user's.
    struct Row {
        const char* name;
        // Takes the connected descriptor and answers the peer's user id, or nothing if it cannot
        // be told. The same type serves both ends, so a single row drives both halves of the loop.
        PeerUserCheck peer;
        bool served;
    };
    const Row rows[] = {
        {"this user", [](int) { return std::optional<std::uint32_t>(::geteuid()); }, true},
        {"another user", [](int) { return std::optional<std::uint32_t>(::geteuid() + 1); }, false},
        {"a user that cannot be told", [](int) { return std::optional<std::uint32_t>(); }, false},
    };
    // Raised for each server, two per row, so that no two of them claim the same socket name.
    int pid = kServerPid;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // First half: the server holds the check. A refused client gets no answer, and the server
        // counts one refused connection.
        auto guarded =
            startServer(pid++, echoHandler(), optionsWith([&](auto& o) { o.peerUser = row.peer; }));
        auto asked = offMain([&] {
            return sendControlRequest(guarded->socketPath(), {{"command", "identify"}}, 2000ms);
        });
        EXPECT_EQ(asked.has_value(), row.served);
        EXPECT_EQ(guarded->refusedConnections(), row.served ? 0u : 1u);

        auto open = startServer(pid++, echoHandler());
        // Second half: the server has its default check and the client applies the row's. Here the
        // client knows why it stopped, so the error code is checked too.
        auto answered = offMain([&] {
            return sendControlRequest(open->socketPath(), {{"command", "identify"}}, 2000ms,
                                      row.peer);
        });
        EXPECT_EQ(answered.has_value(), row.served);
        if (!row.served) {
            ASSERT_FALSE(answered);
            EXPECT_TRUE(isControlError(answered.error(), ControlErrorCode::peerRefused));
        }
    }
}

TEST_F(ControlServerTest, SilentConnectionsDoNotKeepOthersOut) {
    auto server = startServer(kServerPid, echoHandler(), optionsWith([](auto& o) {
                                  // The read time-out is far longer than the client's 5000 ms, so
                                  // a reply in time proves that the server made room itself and
                                  // did not just wait for silent peers to expire.
                                  o.maximumConnections = 4;
                                  o.readTimeout = 60000ms;
                              }));
    ASSERT_TRUE(server);
    // Twice as many silent peers as there are places, each holding its connection open.
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        auto socket = offMain([&] { return connectTo(server->socketPath(), 2000ms); });
        ASSERT_TRUE(socket) << socket.error().description();
        // The descriptors stay open until after the reply; closing them sooner would free the
        // places and leave nothing to test.
        silent.push_back(*socket);
    }
    auto reply = offMain([&] {
        return sendControlRequest(server->socketPath(), {{"command", "status"}}, 5000ms);
    });
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ((*reply)["echo"]["command"], "status");
    for (int socket : silent) {
        ::close(socket);
    }
}

TEST_F(ControlServerTest, ALiveInstanceThatTakesNoRequestIsBusyNotAbsent) {
    // A socket of a live process (this one) that never accepts: its queue takes the connection
    // and nothing ever answers.
    auto folder = prepareControlFolder();
    ASSERT_TRUE(folder);
    // The name carries this process's own pid because the owner has to be alive for the instance
    // to count as busy.
    auto listener = listenOn(socketPathFor(*folder, ::getpid()));
    ASSERT_TRUE(listener) << listener.error().description();

    // The first argument is a pid to leave out, here none. The short time-out limits the wait for
    // an identity that does not come.
    auto found = offMain([&] { return discoverInstances(std::nullopt, 100ms); });
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_TRUE(found->front().busy);
    // A busy instance is listed, but it is not offered as the one to talk to.
    EXPECT_EQ(primaryInstance(*found), std::nullopt);

    RunningInstanceOptions options;
    options.discoveryTimeout = 100ms;
    options.busyRetry = 300ms;
    auto reply = offMain([&] { return requestRunningInstance({{"command", "status"}}, options); });
    ASSERT_FALSE(reply);
    EXPECT_TRUE(isControlError(reply.error(), ControlErrorCode::busy));
    // The message names the pid, so the user can tell which process is stuck.
    EXPECT_NE(reply.error().description().find("pid " + std::to_string(::getpid())),
              std::string::npos)
        << reply.error().description();
    ::close(*listener);
    // `listenOn` gave a bare descriptor, and closing it leaves the file behind. It is removed by
    // hand so that only the dead pid's socket is left for the next step.
    FileSystem::current()->removeItem(socketPathFor(*folder, ::getpid()));

    // With the process gone (here: a pid that never runs) the same socket is not running.
    leaveStaleSocket(socketPathFor(*folder, kDeadPid));
    auto none = offMain([&] { return requestRunningInstance({{"command", "status"}}, options); });
    ASSERT_FALSE(none);
    EXPECT_TRUE(isControlError(none.error(), ControlErrorCode::notRunning));
}

TEST_F(ControlServerTest, AStaleSocketIsReplacedAnythingElseIsLeftAlone) {
    auto folder = prepareControlFolder();
    ASSERT_TRUE(folder);
    const std::string path = socketPathFor(*folder, kServerPid);
    leaveStaleSocket(path);
    {
        // The inner scope ends the server's life without a call to `stop()`; the check after it
        // shows that destruction removes the socket file too. Starting over the stale file
        // requires unlinking it first, since `bind` fails on an existing path.
        auto server = startServer(kServerPid, echoHandler());
        ASSERT_TRUE(server);
        auto reply = offMain([&] {
            return sendControlRequest(path, {{"command", "identify"}}, 2000ms);
        });
        EXPECT_TRUE(reply);
        // A second server for the same pid finds the first one live.
        auto options = optionsWith([&](auto& o) {
            o.folder = *folder;
            o.processIdentifier = kServerPid;
        });
        // The live socket must not be mistaken for a stale one, or the second server would take
        // the path away from the first.
        EXPECT_FALSE(ControlServer::start(options, echoHandler()));
    }
    EXPECT_FALSE(FileSystem::current()->fileExists(path));

    // A regular file at the socket's path is not a leftover of a server, so the start fails and
    // the content must survive.
    ASSERT_TRUE(FileSystem::current()->writeFile(path, "not a socket"));
    auto blocked = ControlServer::start(optionsWith([&](auto& o) {
                                            o.folder = *folder;
                                            o.processIdentifier = kServerPid;
                                        }),
                                        echoHandler());
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(isControlError(blocked.error(), ControlErrorCode::unsafeFolder));
    EXPECT_EQ(*FileSystem::current()->readFile(path), "not a socket");
}

TEST_F(ControlServerTest, DiscoveryListsLiveInstancesAndClearsDeadOnesSockets) {
    // The date goes into the identity, which is where discovery can read it from a server's
    // answer.
    auto launchedAt = [](int pid, double date) {
        return optionsWith([=](auto& o) { o.identity = {{"pid", pid}, {"launchDate", date}}; });
    };
    // The instance with the later launch date is started first, so the expected order cannot come
    // from the order of starting.
    auto later = startServer(kServerPid + 2, echoHandler(), launchedAt(kServerPid + 2, 200.0));
    auto earlier = startServer(kServerPid + 1, echoHandler(), launchedAt(kServerPid + 1, 100.0));
    auto folder = prepareControlFolder();
    leaveStaleSocket(socketPathFor(*folder, kServerPid + 3));
    // Its name does not fit the socket pattern, so it must not show up as an instance.
    ASSERT_TRUE(FileSystem::current()->writeFile(*folder + "/notes.txt", "ignored"));

    auto found = offMain([&] { return discoverInstances(); });
    ASSERT_TRUE(found) << found.error().description();
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0].processIdentifier, kServerPid + 1);
    EXPECT_EQ((*found)[1].identity,
              (nlohmann::json{{"pid", kServerPid + 2}, {"launchDate", 200.0}}));
    // The primary instance is the one launched earliest: 100.0 goes before 200.0.
    EXPECT_EQ(primaryInstance(*found)->processIdentifier, kServerPid + 1);
    // Looking for instances also tidies up: the dead one's socket file is deleted on the way.
    EXPECT_FALSE(FileSystem::current()->fileExists(socketPathFor(*folder, kServerPid + 3)));

    // With a pid given, that instance is left out, so a process can ask for the others besides
    // itself.
    auto others = offMain([&] { return discoverInstances(kServerPid + 1); });
    ASSERT_EQ(others->size(), 1u);
    EXPECT_EQ(others->front().processIdentifier, kServerPid + 2);
}

// The lock keeps its file whatever the folder holds: the second taker is refused with the first's
// pid, the file stays when the first lets go (and is taken again), and a link is never followed.
TEST_F(ControlFolderTest, TheInstanceLockHasOneHolderAtATime) {
    const std::string path = context_.root() + "/home/Library/Tovelin/instance.lock";
    auto first = InstanceLock::acquire(path);
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_EQ(InstanceLock::holderOf(path), ::getpid());
    EXPECT_EQ(FileSystem::current()->attributesOfItem(path)->permissions, 0600u);

    // The same process asks twice and must still be refused. Locks that count per process, such as
    // `fcntl` record locks, would not do that by themselves.
    auto second = InstanceLock::acquire(path);
    ASSERT_FALSE(second);
    EXPECT_TRUE(isControlError(second.error(), ControlErrorCode::instanceLocked));
    EXPECT_EQ(second.error().description(), "Another Tovelin (pid " + std::to_string(::getpid()) +
                                                ") runs on this home: it holds “" + path + "”.");

    // Lets go of the lock but keeps the file. If the file were deleted, one process could still
    // hold the old file while another locked a new one at the same path.
    first->reset();
    EXPECT_TRUE(FileSystem::current()->fileExists(path));
    // The lock taken here is a temporary and is released at the end of the statement, so the
    // attempt through the link below does not fail because someone holds the lock.
    EXPECT_TRUE(InstanceLock::acquire(path));

    const std::string linked = context_.root() + "/linked.lock";
    ASSERT_EQ(::symlink(path.c_str(), linked.c_str()), 0);
    auto throughLink = InstanceLock::acquire(linked);
    ASSERT_FALSE(throughLink);
    // The code is `lockFailed` and not `instanceLocked`: the link itself is refused, and no other
    // holder is reported.
    EXPECT_TRUE(isControlError(throughLink.error(), ControlErrorCode::lockFailed));
}

TEST(ControlSocketNames, CarryThePid) {
    EXPECT_EQ(socketPathFor("/f", 42), "/f/tovelin-42.sock");
    EXPECT_EQ(processIdentifierOfSocketName("tovelin-42.sock"), 42);
    // Parsing accepts only names the server could have written. A leading zero would give pid 42 a
    // second name, and the ten-digit number is refused although it would fit a 32-bit int. Prefix
    // and ending must match in full, so the ".tmp" name fails.
    for (const char* other : {"tovelin-.sock", "tovelin-042.sock", "tovelin-4x.sock",
                              "tovelin-1234567890.sock", "other-42.sock", "tovelin-42.sock.tmp"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(processIdentifierOfSocketName(other), std::nullopt);
    }
}

}  // namespace
}  // namespace tovelin::platform::control::testing
