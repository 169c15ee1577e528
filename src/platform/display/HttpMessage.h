#pragma once
// One request to the display's server and its response, as plain values: what the request
// reader yields, what the server's logic answers, and what the tests and the fuzz target build.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tovelin::platform::display {

struct HttpRequest {
    std::string method;  // "GET", "POST", …
    std::string path;    // without the query
    std::map<std::string, std::string> query;
    /// Header names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    /// "/events": the server streams the state from here on.
    bool eventStream = false;
};

}  // namespace tovelin::platform::display
