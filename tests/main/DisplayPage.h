#pragma once
// The display page of a running `tovelin --display` as a person uses it, for the process tests:
// the state the page reads, texts found in a window's drawing and scrolled into its sight, clicks
// on them, and the open and save panels answered with a file. Every call waits a bounded time.
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace tovelin::test {

class DisplayPage {
  public:
    struct Point {
        double x = 0;
        double y = 0;
    };

    DisplayPage(int port, std::string key) : client_("127.0.0.1", port), key_(std::move(key)) {
        client_.set_read_timeout(5, 0);
    }

    /// The state document's "state"; null when the page does not answer.
    nlohmann::json state() {
        auto answer = client_.Get("/" + key_ + "/state");
        if (!answer || answer->status != 200)
            return nullptr;
        auto document = nlohmann::json::parse(answer->body, nullptr, false);
        return document.is_object() ? document["state"] : nullptr;
    }

    bool post(const nlohmann::json& events) {
        auto answer = client_.Post("/" + key_ + "/input", nlohmann::json{{"events", events}}.dump(),
                                   "application/json");
        return answer && answer->status == 202;
    }

    /// The centre of the line of text `text` drawn in the window titled `title`, scrolled into
    /// the window's sight first; none when it is not drawn there within `seconds`.
    std::optional<Point> reveal(const std::string& title, const std::string& text,
                                double seconds = 30) {
        const auto deadline = now() + std::chrono::duration<double>(seconds);
        while (now() < deadline) {
            if (auto found = find(title, text)) {
                const auto& [point, frame] = *found;
                const double top = frame[1].get<double>() + 40;
                const double bottom = frame[1].get<double>() + frame[3].get<double>() - 20;
                if (point.y >= top && point.y <= bottom)
                    return point;
                const double middle = (top + bottom) / 2;
                post({{{"type", "scroll"},
                       {"x", frame[0].get<double>() + frame[2].get<double>() / 2},
                       {"y", middle},
                       {"dy", middle - point.y}}});
            }
            pause();
        }
        return std::nullopt;
    }

    bool click(const std::string& title, const std::string& text) {
        auto point = reveal(title, text);
        return point &&
               post({{{"type", "mouse"}, {"phase", "down"}, {"x", point->x}, {"y", point->y}},
                     {{"type", "mouse"}, {"phase", "up"}, {"x", point->x}, {"y", point->y}}});
    }

    /// The open modal session (alert, menu, open or save panel) once one shows.
    std::optional<nlohmann::json> modal(double seconds = 30) {
        const auto deadline = now() + std::chrono::duration<double>(seconds);
        while (now() < deadline) {
            auto shown = state();
            if (shown.is_object() && shown["modal"].is_object())
                return shown["modal"];
            pause();
        }
        return std::nullopt;
    }

    /// Chooses `path` in the open or save panel that shows.
    bool choose(const std::string& path) {
        auto panel = modal();
        return panel && (*panel)["kind"].get<std::string>().ends_with("panel") &&
               post({{{"type", "modal"},
                      {"session", (*panel)["session"]},
                      {"action", "choose"},
                      {"paths", {path}}}});
    }

  private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point now() { return Clock::now(); }
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

    std::optional<std::pair<Point, nlohmann::json>> find(const std::string& title,
                                                         const std::string& text) {
        auto shown = state();
        if (!shown.is_object())
            return std::nullopt;
        for (const auto& window : shown["windows"]) {
            if (window.value("title", "") != title || !window["content"].is_object())
                continue;
            const auto& frame = window["frame"];
            for (const auto& op : window["content"]["ops"]) {
                if (op.value("k", "") != "text" || op.value("t", "") != text)
                    continue;
                const auto& r = op["r"];
                return std::pair{
                    Point{frame[0].get<double>() + r[0].get<double>() + r[2].get<double>() / 2,
                          frame[1].get<double>() + r[1].get<double>() + r[3].get<double>() / 2},
                    frame};
            }
        }
        return std::nullopt;
    }

    httplib::Client client_;
    std::string key_;
};

}  // namespace tovelin::test
