#pragma once
// A JSON value held behind a pointer: what a widely included header carries (a notification's user
// info, a bundle's information dictionary, a scenario's Accessibility attributes) so that it needs
// only nlohmann's forward declarations, and only the files that read or build the value pay for
// <nlohmann/json.hpp>.
//
// It is the value it holds: copies are deep, `*box` and `box->` reach the json, `box["key"]` a
// member, it passes as a `const nlohmann::json&`, and a braced list builds it as it builds a json
// (`{{"key", 1}}` is an object; so `JsonBox{value}` is an array of one: box a json with `=` or
// parentheses). A default-built box holds an empty object. A moved-from box may only be assigned
// or destroyed. Plain data: copy it freely, from any thread.
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

NLOHMANN_JSON_NAMESPACE_BEGIN
namespace detail {
template <typename BasicJsonType>
class json_ref;
}
NLOHMANN_JSON_NAMESPACE_END

namespace tovelin::platform {

class JsonBox {
  public:
    JsonBox();
    JsonBox(nlohmann::json value);  // NOLINT(google-explicit-constructor): it is the json it holds
    JsonBox(std::initializer_list<nlohmann::detail::json_ref<nlohmann::json>> init);
    JsonBox(const JsonBox& other);
    JsonBox(JsonBox&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    JsonBox& operator=(const JsonBox& other);
    JsonBox& operator=(JsonBox&& other) noexcept;
    ~JsonBox();

    nlohmann::json& operator*() { return *value_; }
    const nlohmann::json& operator*() const { return *value_; }
    nlohmann::json* operator->() { return value_; }
    const nlohmann::json* operator->() const { return value_; }
    /// Reads pass the box where a json is read.
    operator const nlohmann::json&() const {
        return *value_;
    }  // NOLINT(google-explicit-constructor)
    /// The member under `key`, made (null) when missing; the value becomes an object if it was
    /// null.
    nlohmann::json& operator[](std::string_view key);
    /// The member under `key`, or null when missing or when the value is no object.
    const nlohmann::json& operator[](std::string_view key) const;

    friend bool operator==(const JsonBox& a, const JsonBox& b);

  private:
    nlohmann::json* value_;
};

}  // namespace tovelin::platform
