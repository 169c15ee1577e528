// The display page's door under abuse, against the real `tovelin --display` (TovelinProcess.h):
// a port is never shared, connections that trickle or idle neither keep the page out nor hold a
// stop, bodies are refused before they are read, and long waits leave room for the page. Every
// peer here is a raw socket of this test on loopback, each bounded in count and time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "TovelinProcess.h"

namespace tovelin {
namespace {

using test::TovelinProcessTest;
using test::within;
using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Sends what it can of `bytes` (the server may close early) and reads the answer until the
/// server ends the connection or `seconds` pass.
std::string exchange(int fd, const std::string& bytes, double seconds = 10) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    const auto deadline = Clock::now() + within(seconds);
    while (Clock::now() < deadline) {
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0)
            continue;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

/// The status of an answer's first line; 0 for none.
int statusOf(const std::string& answer) {
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

long residentKilobytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

class DisplayDoorTest : public TovelinProcessTest {
  protected:
    /// Starts tovelin with the display and answers the page's port and key.
    bool startDisplay(std::vector<std::string> arguments = {"--display", "0"}) {
        tovelin = startTovelin(std::move(arguments));
        if (!tovelin)
            return false;
        std::smatch found;
        const std::regex address(R"(the display is at http://127\.0\.0\.1:(\d+)/([0-9a-f]{32})/)");
        bool shown = waitFor([&] {
            log = logOf(processes.size() - 1);
            return std::regex_search(log, found, address);
        });
        if (!shown)
            return false;
        port = std::stoi(found[1]);
        key = found[2];
        return true;
    }

    std::string request(const std::string& method, const std::string& path,
                        const std::vector<std::string>& headers = {}) const {
        std::string out =
            method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        for (const auto& h : headers)
            out += h + "\r\n";
        return out + "\r\n";
    }

    /// One whole exchange on a fresh connection.
    std::string ask(const std::string& bytes, double seconds = 10) const {
        const int fd = connectTo(port);
        if (fd < 0)
            return "";
        std::string answer = exchange(fd, bytes, seconds);
        ::close(fd);
        return answer;
    }

    std::shared_ptr<platform::Process> tovelin;
    std::string log;
    int port = 0;
    std::string key;
};

TEST_F(DisplayDoorTest, APortInUseIsAnErrorNeverShared) {
    ASSERT_TRUE(startDisplay()) << log;
    const std::string taken = std::to_string(port);
    auto second = run("tovelin", {"--display", taken}, Stream::err);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.output.find("tovelin: cannot start the display: port " + taken +
                                 " of 127.0.0.1 is in use"),
              std::string::npos)
        << second.output;
    // The first one still has every request to itself.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(statusOf(ask(request("GET", "/" + key + "/state"))), 200);
}

TEST_F(DisplayDoorTest, TricklingAndIdleConnectionsNeitherKeepThePageOutNorHoldAStop) {
    ASSERT_TRUE(startDisplay()) << log;
    // Twelve connections that send a header line now and then and never end their request.
    std::vector<int> tricklers;
    for (int i = 0; i < 12; ++i) {
        tricklers.push_back(connectTo(port));
        ::send(tricklers.back(), "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (int fd : tricklers)
                ::send(fd, "X-A: b\r\n", 8, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // More idle connections than the server keeps open.
    std::vector<int> idle;
    for (int i = 0; i < 400; ++i)
        if (int fd = connectTo(port); fd >= 0)
            idle.push_back(fd);
    EXPECT_EQ(idle.size(), 400u);

    const auto asked = Clock::now();
    EXPECT_EQ(statusOf(ask(request("GET", "/" + key + "/"))), 200);
    EXPECT_LT(Clock::now() - asked, within(2));

    // SIGTERM ends it while every one of them is still open.
    const auto stopping = Clock::now();
    tovelin->terminate();
    EXPECT_TRUE(waitFor([&] { return !tovelin->isRunning(); }, 10)) << logOf(0);
    EXPECT_LT(Clock::now() - stopping, within(10));
    done = true;
    trickle.join();
    for (int fd : tricklers)
        ::close(fd);
    for (int fd : idle)
        ::close(fd);
}

TEST_F(DisplayDoorTest, BodiesAndHeadsAreBoundedAndRefusedBeforeTheyAreRead) {
    // AddressSanitizer holds freed memory back in a quarantine: the program's ordinary churn would
    // count as kept. Without it, only what is really kept grows the resident size.
    auto& options = environment["ASAN_OPTIONS"];
    options += (options.empty() ? "" : ":") + std::string("quarantine_size_mb=0");
    ASSERT_TRUE(startDisplay()) << log;
    ASSERT_EQ(statusOf(ask(request("GET", "/" + key + "/"))), 200);
    const long before = residentKilobytes(tovelin->processIdentifier());
    const std::string input = "/" + key + "/input";
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    std::string manyChunks;
    for (int i = 0; i < 256; ++i)
        manyChunks += chunk;  // 16 MiB
    struct Row {
        const char* name;
        std::string bytes;
        int status;
    };
    const Row rows[] = {
        {"a chunked upload to a foreign host",
         "POST " + input + " HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port) +
             "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
             manyChunks,
         403},
        {"a chunked upload with a character appended to the key",
         request("POST", "/" + key + "0/input",
                 {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
             manyChunks,
         403},
        {"a chunked upload past the limit",
         request("POST", input, {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
             manyChunks,
         413},
        {"a sized upload past the limit",
         request("POST", input, {"Content-Type: application/json", "Content-Length: 16777216"}) +
             std::string(16 << 20, 'x'),
         413},
        {"two hundred thousand header lines",
         [] {
             std::string lines = "GET / HTTP/1.1\r\n";
             for (int i = 0; i < 200000; ++i)
                 lines += "X-A: b\r\n";
             return lines;
         }(),
         431},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto asked = Clock::now();
        auto answer = ask(row.bytes);
        EXPECT_EQ(statusOf(answer), row.status) << answer.substr(0, 200);
        EXPECT_LT(Clock::now() - asked, within(5));
    }
    // What was refused was never kept.
    EXPECT_LT(residentKilobytes(tovelin->processIdentifier()) - before, 16 * 1024);
    EXPECT_EQ(statusOf(ask(request("GET", "/" + key + "/state"))), 200);
}

TEST_F(DisplayDoorTest, LongPollsAndEventStreamsLeaveRoomForThePage) {
    ASSERT_TRUE(startDisplay()) << log;
    auto state = ask(request("GET", "/" + key + "/state"));
    ASSERT_EQ(statusOf(state), 200);
    const std::regex versionIn(R"("version":(\d+))");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(state, found, versionIn));
    // Far ahead of the page's version: each waits its whole time-out.
    const std::string farAhead = "/" + key + "/state?after=" + std::to_string(1000000000);

    std::vector<int> waiting;
    auto open = [&](const std::string& path) {
        int fd = connectTo(port);
        std::string bytes = request("GET", path);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        waiting.push_back(fd);
        return fd;
    };
    for (int i = 0; i < 8; ++i)
        open("/" + key + "/events");
    for (int i = 0; i < 16; ++i)
        open(farAhead);
    // One stream and one poll past their caps are refused at once.
    EXPECT_EQ(statusOf(exchange(open("/" + key + "/events"), "", 3)), 503);
    EXPECT_EQ(statusOf(exchange(open(farAhead), "", 3)), 503);

    // Input and state still answer at once.
    const std::string text = R"({"events":[{"type":"text","text":"hi"}]})";
    const auto asked = Clock::now();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(statusOf(ask(request("GET", "/" + key + "/state"))), 200);
        EXPECT_EQ(statusOf(ask(request("POST", "/" + key + "/input",
                                       {"Content-Type: application/json",
                                        "Content-Length: " + std::to_string(text.size())}) +
                               text)),
                  202);
    }
    EXPECT_LT(Clock::now() - asked, within(2));
    for (int fd : waiting)
        ::close(fd);
}

TEST_F(DisplayDoorTest, AWaitingHeadIsParkedAsItsGetIsAndAnsweredWithoutABody) {
    ASSERT_TRUE(startDisplay()) << log;
    auto state = ask(request("GET", "/" + key + "/state"));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(state, found, std::regex(R"("version":(\d+))")));
    const std::string current = "/" + key + "/state?after=" + found[1].str();
    auto open = [&](const std::string& path) {
        int fd = connectTo(port);
        std::string bytes = request("HEAD", path);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return fd;
    };
    const int farAhead = open("/" + key + "/state?after=999999");
    const int next = open(current);

    // The page's own requests still answer at once.
    const auto asked = Clock::now();
    EXPECT_EQ(statusOf(ask(request("GET", "/" + key + "/symbols.json"))), 200);
    EXPECT_EQ(statusOf(ask(request("GET", "/" + key + "/state"))), 200);
    EXPECT_LT(Clock::now() - asked, within(2));

    // A newer state answers the one waiting for it: the head alone.
    ASSERT_EQ(run("tovelinctl", {"open", "tovelin://toggle"}).exitCode, 0);
    auto answer = exchange(next, "", 10);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_NE(answer.find("Content-Length: "), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << answer;
    ::close(next);
    ::close(farAhead);
}

TEST_F(DisplayDoorTest, StatusCountsTheIconsAPersonSees) {
    ASSERT_TRUE(startDisplay()) << log;
    // The page's state is the desktop's own truth: other applications' icons drawn on screen
    // (neither pushed off, nor under the camera housing or the menus, nor in a top-bar host's
    // own bar).
    auto visible = [&] {
        auto answer = ask(request("GET", "/" + key + "/state"));
        auto body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4));
        int count = 0;
        for (const auto& item : body["state"]["items"])
            count += !item["ours"].get<bool>() && item["zone"] == "onScreen";
        return count;
    };
    auto counted = [&] { return status() ? (*status())["iconsInMenuBar"].get<int>() : -1; };
    ASSERT_TRUE(waitFor([&] { return status() && (*status())["hidden"].get<bool>(); })) << log;
    EXPECT_TRUE(waitFor([&] { return counted() == visible(); }, 5))
        << counted() << " counted, " << visible() << " visible";
    ASSERT_EQ(run("tovelinctl", {"open", "tovelin://show"}).exitCode, 0);
    // Read fresh: the count follows the reveal as soon as the icons are out.
    EXPECT_TRUE(waitFor([&] { return visible() > 10 && counted() == visible(); }, 10))
        << counted() << " counted, " << visible() << " visible";
}

}  // namespace
}  // namespace tovelin
