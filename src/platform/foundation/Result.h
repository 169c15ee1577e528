#pragma once
// Results and the type-erased error. Each family of errors the system reports is its own small
// type with a `description()`; `Error` is the form for callers that only log or show a message.
#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace tovelin::platform {

struct Error {
    std::string domain;
    int code = 0;
    std::string message;

    const std::string& description() const { return message; }
    bool operator==(const Error&) const = default;
};

template <class T, class E = Error>
using Result = tl::expected<T, E>;

template <class E>
tl::unexpected<std::decay_t<E>> fail(E&& error) {
    return tl::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

inline Error makeError(std::string domain, int code, std::string message) {
    return Error{std::move(domain), code, std::move(message)};
}

}  // namespace tovelin::platform
