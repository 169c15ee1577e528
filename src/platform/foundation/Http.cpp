/*
 * Performs blocking HTTP exchanges over cpp-httplib and holds the client that the process shares.
 * A request's URL is first cut into a connection part and a path part, then an httplib client made
 * for that one request carries out the exchange, and its outcome becomes either a plain response
 * or an error with a platform code. The shared pointer is the only state kept between calls; a
 * mutex guards reading and replacing it, but is not held while a request runs.
 */
#include "platform/foundation/Http.h"

#include <httplib.h>

#include <mutex>

#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform {

namespace {

std::mutex httpMutex;
std::shared_ptr<HttpClient> sharedClient;

Error httpError(int code, std::string message) {
    return makeError("NSURLErrorDomain", code, std::move(message));
}

struct SplitUrl {
    std::string schemeHostPort;
    std::string pathAndQuery;
};

std::optional<SplitUrl> splitUrl(const std::string& url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return std::nullopt;
    }
    std::string scheme = url.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    auto pathStart = url.find_first_of("/?#", schemeEnd + 3);
    std::string authority =
        url.substr(schemeEnd + 3,
                   pathStart == std::string::npos ? std::string::npos : pathStart - schemeEnd - 3);
    if (authority.empty() || authority.find_first_of("@ ") != std::string::npos) {
        return std::nullopt;
    }
    std::string rest = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    // A fragment is not part of an HTTP request target, so it must not reach the server.
    if (auto fragment = rest.find('#'); fragment != std::string::npos) {
        rest.erase(fragment);
    }
    if (rest.empty() || rest.front() != '/') {
        rest.insert(0, "/");
    }
    return SplitUrl{scheme + "://" + authority, rest};
}

Error errorOf(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
        case httplib::Error::ConnectionTimeout:
            return error == httplib::Error::ConnectionTimeout
                       ? httpError(kHttpErrorTimedOut, "The request timed out.")
                       : httpError(kHttpErrorCannotConnect, "Could not connect to the server.");
        // An expired read or write time-out arrives from httplib as Read or Write, so these give
        // -1001 just as ConnectionTimeout does.
        case httplib::Error::Read:
        case httplib::Error::Write:
            return httpError(kHttpErrorTimedOut, "The request timed out.");
        case httplib::Error::Canceled:
            return httpError(kHttpErrorCancelled, "cancelled");
        default:
            return httpError(kHttpErrorUnknown, "The request failed: " + httplib::to_string(error));
    }
}

// Has no fields: each request builds its own httplib client, so concurrent sends share nothing
// here.
class NetworkHttpClient : public HttpClient {
  public:
    Result<HttpResponse> send(const HttpRequest& request) override {
        auto url = splitUrl(request.url);
        if (!url) {
            return fail(httpError(kHttpErrorBadUrl, "unsupported URL"));
        }
        // The lambda below writes to this variable by reference, so it has to finish before `send`
        // returns.
        Result<HttpResponse> result = fail(httpError(kHttpErrorUnknown, "The request failed."));
        externalWait([&] { result = perform(*url, request); });
        return result;
    }

  private:
    static Result<HttpResponse> perform(const SplitUrl& url, const HttpRequest& request) {
        // Exceptions from httplib or from allocation become an ordinary failed result, so callers
        // need to check only the result.
        try {
            httplib::Client client(url.schemeHostPort);
            if (!client.is_valid()) {
                return fail(httpError(kHttpErrorBadUrl, "unsupported URL"));
            }
            auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(request.timeout);
            client.set_connection_timeout(timeout);
            client.set_read_timeout(timeout);
            client.set_write_timeout(timeout);
            httplib::Headers headers(request.headers.begin(), request.headers.end());
            std::string contentType = "application/octet-stream";
            if (auto it = request.headers.find("Content-Type"); it != request.headers.end()) {
                contentType = it->second;
            }
            httplib::Result response =
                request.method == "POST"
                    ? client.Post(url.pathAndQuery, headers, request.body, contentType)
                : request.method == "PUT"
                    ? client.Put(url.pathAndQuery, headers, request.body, contentType)
                : request.method == "DELETE" ? client.Delete(url.pathAndQuery, headers)
                                             : client.Get(url.pathAndQuery, headers);
            if (!response) {
                return fail(errorOf(response.error()));
            }
            HttpResponse answer;
            answer.status = response->status;
            answer.body = response->body;
            // The map holds one value per name, so when a response repeats a header the last one
            // visited replaces the earlier ones.
            for (const auto& [name, value] : response->headers) {
                answer.headers[name] = value;
            }
            return answer;
        } catch (const std::exception& error) {
            return fail(httpError(kHttpErrorUnknown, error.what()));
        }
    }
};

}  // namespace

// Creates the network client on first use. The lock makes simultaneous first callers get the same
// one, and the returned shared pointer keeps it alive even if `install` replaces it mid-request.
std::shared_ptr<HttpClient> HttpClient::shared() {
    std::lock_guard lock(httpMutex);
    if (!sharedClient) {
        sharedClient = makeNetworkHttpClient();
    }
    return sharedClient;
}

// Returns the client that was in place so that it can be put back later. That is null if `shared`
// had not made one yet; installing null makes the next `shared` call build a fresh network client.
std::shared_ptr<HttpClient> HttpClient::install(std::shared_ptr<HttpClient> client) {
    std::lock_guard lock(httpMutex);
    auto previous = std::move(sharedClient);
    sharedClient = std::move(client);
    return previous;
}

std::shared_ptr<HttpClient> makeNetworkHttpClient() {
    return std::make_shared<NetworkHttpClient>();
}

// The closure owns both the client and the request, so the caller may drop its own copies before
// the work runs. The client must not be null.
Task<Result<HttpResponse>> sendInBackground(std::shared_ptr<HttpClient> client,
                                            HttpRequest request) {
    return background([client = std::move(client), request = std::move(request)] {
        return client->send(request);
    });
}

}  // namespace tovelin::platform
