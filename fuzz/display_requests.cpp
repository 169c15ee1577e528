// The display page's requests are outside input: any bytes, read as a request (a request line,
// header lines, a blank line, then the body), must get an answer and never crash; input posts
// decode or are refused whole. State requests never wait here (the long-poll time-out is zero).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/display/DisplayServer.h"

namespace {

using namespace tovelin::platform::display;

HttpRequest parse(std::string_view data) {
    HttpRequest r;
    auto line = [&data]() {
        auto end = data.find('\n');
        std::string_view l = data.substr(0, end);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        return l;
    };
    std::string_view first = line();
    auto space = first.find(' ');
    r.method = std::string(first.substr(0, space));
    std::string_view target = space == std::string_view::npos ? "" : first.substr(space + 1);
    auto query = target.find('?');
    r.path = std::string(target.substr(0, query));
    if (query != std::string_view::npos) {
        std::string_view q = target.substr(query + 1);
        auto eq = q.find('=');
        r.query[std::string(q.substr(0, eq))] =
            eq == std::string_view::npos ? std::string() : std::string(q.substr(eq + 1));
    }
    while (!data.empty()) {
        std::string_view h = line();
        if (h.empty())
            break;
        auto colon = h.find(':');
        std::string value(colon == std::string_view::npos ? "" : h.substr(colon + 1));
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        r.headers[std::string(h.substr(0, colon))] = value;
    }
    r.body = std::string(data);
    return r;
}

DisplayServer& server() {
    static DisplayServer* s = [] {
        DisplayServer::Options o;
        o.port = 4711;
        o.token = "0123456789abcdef0123456789abcdef";
        o.longPollTimeout = std::chrono::milliseconds(0);
        o.heartbeat = std::chrono::milliseconds(0);
        auto* made = new DisplayServer(o, [](std::vector<InputCommand>) {});
        made->publish(R"({"screens":[],"items":[]})");
        return made;
    }();
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpRequest request = parse(bytes);
    HttpResponse response = server().handle(request);
    if (response.eventStream) {
        std::uint64_t sent = 0;
        (void)server().nextEvent(sent);
    }
    (void)decodeInputPost(request.body);
    return 0;
}
