#pragma once
// A test's HTTP client: it records every request and answers with a chosen response, a chosen
// error, or a hang. A hung request waits on the runtime clock until its own time-out (then fails
// with -1001 "The request timed out.", as a real client gives up on a silent server) or until
// `releaseHungRequests()` ends it (-999 "cancelled"). Any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Http.h"

namespace tovelin::platform {

class Semaphore;

class RecordingHttpClient : public HttpClient {
  public:
    RecordingHttpClient();
    ~RecordingHttpClient() override;

    Result<HttpResponse> send(const HttpRequest& request) override;

    void respondWith(HttpResponse response);
    void failWith(Error error);
    void hang();

    /// Every request so far, oldest first (a hung one from the moment it started).
    std::vector<HttpRequest> requests() const;
    std::size_t hungRequestCount() const;
    void releaseHungRequests();

  private:
    enum class Mode { respond, fail, hang };
    struct Hung;

    mutable std::mutex mutex_;
    Mode mode_ = Mode::respond;
    HttpResponse response_;
    Error error_;
    std::vector<HttpRequest> requests_;
    std::vector<std::shared_ptr<Hung>> hung_;
};

}  // namespace tovelin::platform
