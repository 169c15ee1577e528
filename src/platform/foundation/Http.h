#pragma once
// The HTTP client the system's outgoing requests go through (the usage events). `send` is a
// blocking call: run it in background work (`sendInBackground` does), never on the main loop.
// Failures are errors of the "NSURLErrorDomain" with the platform's codes (-1001 timed out, -1004
// could not connect, -1000 bad URL); a response of any status is a success here, the caller reads
// the status.
//
// `HttpClient::shared()` is the client the system uses: cpp-httplib unless a test installed a
// `RecordingHttpClient` (HttpRecordingClient.h). Every member may be called from any thread.
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // "https://host[:port]/path?query"
    std::map<std::string, std::string> headers;
    std::string body;
    Duration timeout = seconds(60);
};

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

inline constexpr int kHttpErrorTimedOut = -1001;
inline constexpr int kHttpErrorCannotConnect = -1004;
inline constexpr int kHttpErrorBadUrl = -1000;
inline constexpr int kHttpErrorCancelled = -999;
inline constexpr int kHttpErrorUnknown = -1;

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    /// Performs the request and blocks the calling thread until it ends or times out.
    virtual Result<HttpResponse> send(const HttpRequest& request) = 0;

    static std::shared_ptr<HttpClient> shared();
    static std::shared_ptr<HttpClient> install(std::shared_ptr<HttpClient> client);
};

/// The real client, over cpp-httplib; the time-out bounds connecting, sending and each read.
std::shared_ptr<HttpClient> makeNetworkHttpClient();

/// Runs `client->send(request)` in background work and gives the result as a task.
Task<Result<HttpResponse>> sendInBackground(std::shared_ptr<HttpClient> client,
                                            HttpRequest request);

}  // namespace tovelin::platform
