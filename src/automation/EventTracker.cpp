/*
 * Turns an event name and an optional update version into one POST whose whole content sits in the
 * query string. The endpoint's address is read and checked first; without a usable one no request
 * is built and sending ends silently. The common items come from the process context, are sorted
 * and percent-encoded, and the finished request goes to the shared HTTP client in the background.
 */
#include "automation/EventTracker.h"

#include <cctype>
#include <map>

#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Registry.h"

namespace tovelin {

namespace {

const platform::Logger kEventTrackerLog{"com.tovelin.app", "EventTracker"};

// A missing key and a value of blanks only both become "unknown", so the version and build items
// never go out empty.
std::string bundleText(const platform::MainBundle& bundle, const char* key) {
    auto value = bundle.infoString(key);
    std::string trimmed = value ? platform::trimmed(*value) : std::string();
    return trimmed.empty() ? "unknown" : trimmed;
}

std::string percentEncoded(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte on unsigned values, so a byte above 127 gives two valid indexes into the
    // digit table. A space (0x20) becomes "%20", and "é" in UTF-8 (0xC3 0xA9) becomes "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

/// The configured endpoint followed by the event path; none while nothing usable is set.
std::optional<std::string> eventAddress() {
    auto base = platform::UserDefaults::standard().string(EventTracker::kEndpointDefaultsKey);
    std::string text = base ? platform::trimmed(*base) : std::string();
    while (text.ends_with('/'))
        text.pop_back();
    // A base with a query or fragment is refused because the path is appended as plain text and
    // would land inside that part instead of the path.
    auto parsed = platform::URL::parse(text);
    if (!parsed || !parsed->host() || parsed->host()->empty() || parsed->query() ||
        parsed->fragment())
        return std::nullopt;
    const std::string scheme = platform::lowercased(parsed->scheme().value_or(""));
    if (scheme != "https" && scheme != "http")
        return std::nullopt;
    return text + "/api/event";
}

}  // namespace

std::shared_ptr<EventTracker> EventTracker::shared() {
    return platform::Registry::instance<EventTracker>(
        [] { return std::make_shared<EventTracker>(); });
}

std::optional<platform::HttpRequest> EventTracker::eventRequest(
    const std::string& event, const std::optional<std::string>& targetVersion,
    const std::optional<std::string>& targetBuild) {
    std::optional<std::string> address = eventAddress();
    if (!address)
        return std::nullopt;
    auto context = platform::ProcessContext::current();
    const platform::MainBundle& bundle = context->mainBundle;
    // Only the presence of a non-blank product ID decides the channel; its value is not sent.
    auto productID = bundle.infoString("AppStoreProductID");
    bool appStore = productID && !platform::trimmed(*productID).empty();

    // A map keeps the items sorted by name, as the query lists them.
    std::map<std::string, std::string> items{
        {"app", "tovelin"},
        {"event", event},
        {"app_version", bundleText(bundle, "CFBundleShortVersionString")},
        {"build", bundleText(bundle, "CFBundleVersion")},
        {"os_version", context->operatingSystemVersion.text()},
        {"platform", "macos"},
        {"channel", appStore ? "app_store" : "direct"},
    };
    if (targetVersion && !targetVersion->empty())
        items["target_version"] = *targetVersion;
    if (targetBuild && !targetBuild->empty())
        items["target_build"] = *targetBuild;

    platform::HttpRequest request;
    request.method = "POST";
    request.timeout = platform::seconds(10);
    request.url = *address;
    // The first item follows '?', the later ones '&', as in
    // "?app=tovelin&app_version=2.1&build=57". Only the values are encoded; the names are fixed
    // texts that need no encoding.
    char separator = '?';
    for (const auto& [name, value] : items) {
        request.url += separator + name + "=" + percentEncoded(value);
        separator = '&';
    }
    if (!platform::URL::parse(request.url))
        return std::nullopt;
    return request;
}

platform::Async<void> EventTracker::trackEvent(std::string event,
                                               std::optional<std::string> targetVersion,
                                               std::optional<std::string> targetBuild) {
    std::optional<platform::HttpRequest> request = eventRequest(event, targetVersion, targetBuild);
    if (!request)
        co_return;
    auto sent = platform::sendInBackground(platform::HttpClient::shared(), std::move(*request));
    auto answer = co_await sent;
    (void)answer;  // neither the status nor a transport error is looked at
    kEventTrackerLog.debug("Event logged: %s", event);
}

}  // namespace tovelin
