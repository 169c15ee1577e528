/*
 * Turns the bytes of one request, arriving in pieces of any size, into a request value or a
 * failure status. `feed` gathers the head in `buffer_` until its blank line, then `parseHead`
 * checks it and stops at `headComplete`, where no more bytes are taken until the caller calls
 * `readBody`. Body bytes then go to `feedSized` or `feedChunked`, depending on what the headers
 * declared. `buffer_` holds the head first and partial chunk lines later, so it has to be empty
 * between the two. Failure is final, since no step leaves the `failed` state.
 */
#include "platform/display/HttpRequestReader.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace tovelin::platform::display {

namespace {

// Counts the newline too and applies across `feed` calls, so a size line cannot grow without bound
// by arriving in small pieces.
constexpr std::size_t kMaximumChunkLine = 256;

std::string lower(std::string_view s) {
    std::string out(s);
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the argument, valid only as long as the text behind it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Space, tab and colon are not token characters, so a header written "Host : a" fails the name
// check in `parseHead`.
bool isTokenChar(unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

/// The end of the head (just past its blank line) in `buffer`, searching from `from`.
std::size_t headEnd(std::string_view buffer, std::size_t from) {
    // Accepts a blank line ended by \n or by \r\n. In "GET / HTTP/1.1\r\n\r\n" the match is at
    // index 17 and the result is 18, the length of the whole head.
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i >= 1 && buffer[i - 1] == '\n')
            return i + 1;
        if (i >= 2 && buffer[i - 1] == '\r' && buffer[i - 2] == '\n')
            return i + 1;
    }
    return std::string_view::npos;
}

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

}  // namespace

// Does not unwind, so each caller has to return right after it. In `parseHead`, going on would
// reach the last line and overwrite `failed` with `headComplete`.
void HttpRequestReader::fail(int status, std::string reason) {
    state_ = State::failed;
    failureStatus_ = status;
    failureReason_ = std::move(reason);
}

std::size_t HttpRequestReader::feed(std::string_view bytes) {
    switch (state_) {
        case State::readingHead: {
            const std::size_t before = buffer_.size();
            // Cannot wrap below zero: a buffer that fills up to `maxHeadBytes` without a blank
            // line fails below, and a failed reader does not come back here.
            const std::size_t room = limits_.maxHeadBytes - before;
            buffer_.append(bytes.substr(0, std::min(room, bytes.size())));
            // Steps back because the blank line may be split between calls, as when "\r\n\r" is
            // buffered and "\n" arrives now.
            const std::size_t end = headEnd(buffer_, before >= 3 ? before - 3 : 0);
            if (end == std::string_view::npos) {
                if (buffer_.size() >= limits_.maxHeadBytes) {
                    // A request line alone that long is an address too long; else too many
                    // or too long header lines.
                    if (buffer_.find('\n') == std::string::npos)
                        fail(414, "address too long");
                    else
                        fail(431, "request headers too large");
                }
                return std::min(room, bytes.size());
            }
            // Counts this call's bytes only. With 100 bytes buffered earlier and the head ending
            // at 130, the answer is 30, and what follows must be fed again as body.
            const std::size_t used = end - before;
            parseHead(std::string_view(buffer_).substr(0, end));
            // `parseHead` works on views into `buffer_`, so this has to wait until it returns.
            // `feedChunked` relies on finding the buffer empty.
            buffer_.clear();
            return used;
        }
        case State::readingBody:
            return chunked_ ? feedChunked(bytes) : feedSized(bytes);
        case State::headComplete:
        case State::complete:
        case State::failed:
            // A caller looping until its bytes are used up must check `state()`, as the count
            // stays 0 here.
            return 0;
    }
    return 0;
}

void HttpRequestReader::readBody() {
    if (state_ != State::headComplete)
        return;
    // Without a body the request is complete at once, rather than waiting for bytes that will not
    // come. A chunked body also has a `bodyLength_` of 0, hence the test of `chunked_`.
    state_ = !chunked_ && bodyLength_ == 0 ? State::complete : State::readingBody;
}

bool HttpRequestReader::parseRequestLine(std::string_view line) {
    // Exactly two spaces are required: "GET /a HTTP/1.1" splits at 3 and 6, while "GET /a" and
    // "GET /a b HTTP/1.1" are refused.
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        fail(400, "malformed request line");
        return false;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(),
                                       [](unsigned char c) { return isTokenChar(c); })) {
        fail(400, "malformed method");
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // Another HTTP version, such as "HTTP/2.0", gets 505; text that does not look like an HTTP
        // version gets 400.
        fail(version.starts_with("HTTP/") ? 505 : 400, "HTTP/1.1 only");
        return false;
    }
    if (target.size() > limits_.maxTargetBytes) {
        fail(414, "address too long");
        return false;
    }
    // Only the origin form: the page asks for its own paths.
    if (!target.starts_with('/')) {
        fail(400, "malformed address");
        return false;
    }
    request_.method = std::string(method);
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?c=1" gives the path "/a?b". The false leaves a plus sign in the path as it is.
    const auto query = target.find('?');
    request_.path = httplib::detail::decode_url(std::string(target.substr(0, query)), false);
    if (query != std::string_view::npos) {
        httplib::Params params;
        httplib::detail::parse_query_text(std::string(target.substr(query + 1)), params);
        for (auto& [key, value] : params)
            request_.query.emplace(key, value);  // the first of a repeated name counts
    }
    return true;
}

void HttpRequestReader::parseHead(std::string_view head) {
    std::size_t start = 0;
    std::size_t lines = 0;
    bool first = true;
    while (start < head.size()) {
        const auto end = head.find('\n', start);
        const std::string_view line = withoutCarriageReturn(head.substr(start, end - start));
        start = end + 1;
        if (first) {
            first = false;
            if (!parseRequestLine(line))
                return;
            continue;
        }
        if (line.empty())
            break;
        // The request line is not counted. With the default limit, the 65th header line fails.
        if (++lines > limits_.maxHeaders) {
            fail(431, "too many request headers");
            return;
        }
        const auto colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? "" : line.substr(0, colon);
        // A folded line (leading white space) or a nameless one is refused, never guessed at.
        if (name.empty() || !std::all_of(name.begin(), name.end(),
                                         [](unsigned char c) { return isTokenChar(c); })) {
            fail(400, "malformed header line");
            return;
        }
        std::string key = lower(name);
        std::string value(trimmed(line.substr(colon + 1)));
        // An existing entry is left alone and `it` points at it, which is how a repeated header is
        // noticed. For most names the values are then joined: "a" and "b" become "a, b".
        auto [it, inserted] = request_.headers.emplace(key, value);
        if (inserted)
            continue;
        // Two differing framings or hosts are how requests are smuggled: refused.
        if (key == "host" || key == "content-length" || key == "transfer-encoding") {
            if (it->second != value) {
                fail(400, "conflicting " + key + " headers");
                return;
            }
            continue;
        }
        it->second += ", " + value;
    }
    const auto length = request_.headers.find("content-length");
    const auto coding = request_.headers.find("transfer-encoding");
    if (coding != request_.headers.end()) {
        if (length != request_.headers.end()) {
            fail(400, "both a length and a transfer coding");
            return;
        }
        if (lower(coding->second) != "chunked") {
            fail(501, "only the chunked transfer coding");
            return;
        }
        chunked_ = true;
    } else if (length != request_.headers.end()) {
        const std::string& digits = length->second;
        // Nineteen digits stay below 2^64, so std::stoull cannot throw. The digit test also keeps
        // out the signs and leading spaces it would accept.
        if (digits.empty() || digits.size() > 19 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](unsigned char c) { return std::isdigit(c); })) {
            fail(400, "malformed content length");
            return;
        }
        bodyLength_ = std::stoull(digits);
        // Refused from what it says it is, before a byte of it is read.
        if (bodyLength_ > limits_.maxBodyBytes) {
            fail(413, "post too large");
            return;
        }
    }
    state_ = State::headComplete;
}

std::size_t HttpRequestReader::feedSized(std::string_view bytes) {
    // The body never grows past `bodyLength_`, so the subtraction cannot wrap. Bytes beyond the
    // declared length stay with the caller.
    const std::size_t take = std::min(bytes.size(), bodyLength_ - request_.body.size());
    request_.body.append(bytes.substr(0, take));
    if (request_.body.size() == bodyLength_)
        state_ = State::complete;
    return take;
}

// Steps through size, data, data end and trailer. "5\r\nhello\r\n0\r\n\r\n" gives size 5, five
// bytes, an empty line end, size 0, then the empty trailer line that completes the request.
// `chunk_`, `chunkLeft_` and `buffer_` keep the position between calls, so input may be cut
// anywhere.
std::size_t HttpRequestReader::feedChunked(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size() && state_ == State::readingBody) {
        const std::string_view rest = bytes.substr(used);
        if (chunk_ == Chunk::data) {
            const std::size_t take = std::min(rest.size(), chunkLeft_);
            request_.body.append(rest.substr(0, take));
            chunkLeft_ -= take;
            used += take;
            if (chunkLeft_ == 0)
                chunk_ = Chunk::dataEnd;
            continue;
        }
        // A line: a chunk's size, the line end after its data, or a trailer line.
        const auto newline = rest.find('\n');
        const std::size_t take = newline == std::string_view::npos ? rest.size() : newline + 1;
        const std::size_t bound =
            chunk_ == Chunk::trailer ? limits_.maxHeadBytes : kMaximumChunkLine;
        if (buffer_.size() + take > bound) {
            fail(chunk_ == Chunk::trailer ? 431 : 400, "malformed chunked body");
            return used;
        }
        buffer_.append(rest.substr(0, take));
        used += take;
        if (newline == std::string_view::npos)
            continue;
        const std::string line(
            withoutCarriageReturn(std::string_view(buffer_).substr(0, buffer_.size() - 1)));
        buffer_.clear();
        switch (chunk_) {
            case Chunk::dataEnd:
                if (!line.empty()) {
                    fail(400, "malformed chunked body");
                    return used;
                }
                chunk_ = Chunk::size;
                break;
            case Chunk::size: {
                // What follows a semicolon is a chunk extension and is ignored: "1a;x=y" means 26
                // bytes.
                const std::string_view size =
                    trimmed(std::string_view(line).substr(0, line.find(';')));
                // Eight hex digits reach at most 4294967295, which fits any unsigned long, so
                // std::stoul cannot throw.
                if (size.empty() || size.size() > 8 ||
                    !std::all_of(size.begin(), size.end(),
                                 [](unsigned char c) { return std::isxdigit(c); })) {
                    fail(400, "malformed chunk size");
                    return used;
                }
                chunkLeft_ = std::stoul(std::string(size), nullptr, 16);
                // Bounded as a sized body is: the whole decoded body, not each chunk.
                if (request_.body.size() + chunkLeft_ > limits_.maxBodyBytes) {
                    fail(413, "post too large");
                    return used;
                }
                chunk_ = chunkLeft_ == 0 ? Chunk::trailer : Chunk::data;
                break;
            }
            case Chunk::trailer:
                // Adds up over all trailer lines, because the bound above limits one line at a
                // time.
                trailerBytes_ += line.size();
                if (trailerBytes_ > limits_.maxHeadBytes) {
                    fail(431, "request headers too large");
                    return used;
                }
                if (line.empty())
                    state_ = State::complete;  // trailers are read past, never kept
                break;
            case Chunk::data:
                break;
        }
    }
    return used;
}

}  // namespace tovelin::platform::display
