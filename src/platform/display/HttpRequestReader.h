#pragma once
// Reads one HTTP/1.1 request off a connection's bytes, as they arrive, within fixed bounds: the
// display server's front door (DisplayServer.h) and its fuzz target feed it alike.
//
// Everything it reads is outside input, so every part is bounded before it is kept: the head
// (request line and header lines) at `maxHeadBytes` and `maxHeaders` lines, a sized body at
// `maxBodyBytes` (refused from its declared length, before a byte of it is read), a chunked body
// at the same `maxBodyBytes` decoded (chunk-size lines and trailers bounded too). The head is
// handed over on its own (`headComplete`): the server checks the key, Host and Origin there and
// refuses before any body is read; only then does `readBody()` go on. What is wrong ends the
// request with the status to answer (400, 413, 414, 431, 501, 505). Pure; one thread at a time.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/display/HttpMessage.h"

namespace tovelin::platform::display {

class HttpRequestReader {
  public:
    struct Limits {
        std::size_t maxHeadBytes = 16 * 1024;  // the request line and every header line
        std::size_t maxHeaders = 64;
        std::size_t maxTargetBytes = 4096;  // the request line's address
        std::size_t maxBodyBytes = 64 * 1024;
    };
    enum class State {
        readingHead,
        headComplete,  // `request()` has the method, address and headers; the body is not read
        readingBody,
        complete,  // `request()` is whole
        failed,    // `failureStatus()` says what to answer
    };

    explicit HttpRequestReader(Limits limits) : limits_(limits) {}

    /// Takes bytes of the connection; answers how many it used (fewer once the head is complete
    /// or the request is complete or failed: the rest waits, or is past the request).
    std::size_t feed(std::string_view bytes);
    /// After `headComplete`: go on with the body (the state becomes readingBody or complete).
    void readBody();

    State state() const { return state_; }
    const HttpRequest& request() const { return request_; }
    int failureStatus() const { return failureStatus_; }
    const std::string& failureReason() const { return failureReason_; }

  private:
    void fail(int status, std::string reason);
    void parseHead(std::string_view head);
    bool parseRequestLine(std::string_view line);
    std::size_t feedSized(std::string_view bytes);
    std::size_t feedChunked(std::string_view bytes);

    enum class Chunk { size, data, dataEnd, trailer };

    Limits limits_;
    State state_ = State::readingHead;
    HttpRequest request_;
    std::string buffer_;  // the head so far; then a chunk-size or trailer line so far
    std::size_t bodyLength_ = 0;
    bool chunked_ = false;
    Chunk chunk_ = Chunk::size;
    std::size_t chunkLeft_ = 0;
    std::size_t trailerBytes_ = 0;
    int failureStatus_ = 0;
    std::string failureReason_;
};

}  // namespace tovelin::platform::display
