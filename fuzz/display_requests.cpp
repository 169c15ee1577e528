// The display page's requests are outside input: any bytes a connection carries, read by the
// server's own request reader (bounded, screened before the body), must get an answer and never
// crash; accepted input posts go through the display's real input sink to the simulated desktop,
// which applies them as a person's input. Long polls never wait here (their time-out is zero).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/display/Display.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/start/DesktopStart.h"

namespace {

using namespace tovelin::platform;
using namespace tovelin::platform::display;

// One desktop and display for the whole run, in a private home. Never torn down: the fuzzer
// ends the process.
struct World {
    TemporaryProcessContext context;
    std::unique_ptr<MainLoop> loop = MainLoop::makeVirtual();
    std::shared_ptr<Display> display;
    World() {
        auto desktop = start::startDesktop(std::nullopt);
        Display::Options options;
        options.refresh = Duration::zero();
        options.server.token = "0123456789abcdef0123456789abcdef";
        options.server.longPollTimeout = std::chrono::milliseconds(0);
        options.server.heartbeat = std::chrono::milliseconds(0);
        if (desktop)
            if (auto started = Display::start(*desktop, options))
                display = *started;
    }
};

World& world() {
    static World* made = new World();
    return *made;
}

/// The request with the server's own port in place of 4711 in loopback names (its port is
/// random), so the corpus reads as the page's own requests.
std::string withPort(std::string_view bytes, int port) {
    std::string out(bytes);
    for (std::string name : {"127.0.0.1:", "localhost:"}) {
        const std::string from = name + "4711";
        const std::string to = name + std::to_string(port);
        for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& w = world();
    if (!w.display)
        return 0;
    auto& server = w.display->server();
    std::string bytes = withPort({reinterpret_cast<const char*>(data), size}, server.port());
    HttpResponse response = server.serve(bytes);
    if (response.eventStream) {
        std::uint64_t sent = 0;
        (void)server.nextEvent(sent);
    }
    // The accepted input reaches the desktop on the loop.
    w.loop->runFor(seconds(0.05));
    return 0;
}
