/*
 * Logs each request and picks its answer under one mutex, so the mode in force when a request
 * arrives decides its fate, and later mode changes do not touch one already waiting. A hanging
 * request puts its own semaphore in a shared list, waits on it without the lock and then removes
 * it; another thread ends the wait by signalling it.
 */
#include "platform/foundation/HttpRecordingClient.h"

#include <algorithm>

#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform {

// Shared ownership keeps the semaphore alive while a releasing thread signals it, even if the
// waiting `send` has already timed out and returned.
struct RecordingHttpClient::Hung {
    Semaphore released{0};
};

RecordingHttpClient::RecordingHttpClient() {
    response_.status = 200;
}

RecordingHttpClient::~RecordingHttpClient() = default;

Result<HttpResponse> RecordingHttpClient::send(const HttpRequest& request) {
    std::shared_ptr<Hung> hung;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        switch (mode_) {
            case Mode::respond:
                return response_;
            case Mode::fail:
                return fail(error_);
            case Mode::hang:
                hung = std::make_shared<Hung>();
                hung_.push_back(hung);
                break;
        }
    }
    // Never wait holding the lock: the thread that releases us needs it.
    bool released = hung->released.wait(request.timeout);
    {
        std::lock_guard lock(mutex_);
        // Each `send` removes its own entry, however the wait ended, so `hungRequestCount` falls
        // only when the woken thread gets here, not at the moment of release.
        hung_.erase(std::remove(hung_.begin(), hung_.end(), hung), hung_.end());
    }
    if (released) {
        return fail(makeError("NSURLErrorDomain", kHttpErrorCancelled, "cancelled"));
    }
    return fail(makeError("NSURLErrorDomain", kHttpErrorTimedOut, "The request timed out."));
}

void RecordingHttpClient::respondWith(HttpResponse response) {
    std::lock_guard lock(mutex_);
    mode_ = Mode::respond;
    response_ = std::move(response);
}

void RecordingHttpClient::failWith(Error error) {
    std::lock_guard lock(mutex_);
    mode_ = Mode::fail;
    error_ = std::move(error);
}

void RecordingHttpClient::hang() {
    std::lock_guard lock(mutex_);
    mode_ = Mode::hang;
}

std::vector<HttpRequest> RecordingHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RecordingHttpClient::hungRequestCount() const {
    std::lock_guard lock(mutex_);
    return hung_.size();
}

// Signals a copy of the list, so a request that starts hanging after the copy stays waiting. The
// mode does not change either.
void RecordingHttpClient::releaseHungRequests() {
    std::vector<std::shared_ptr<Hung>> hung;
    {
        std::lock_guard lock(mutex_);
        hung = hung_;
    }
    for (const auto& each : hung) {
        each->released.signal();
    }
}

}  // namespace tovelin::platform
