/*
 * Owns one heap-allocated json per box, created by each constructor here and freed by the
 * destructor. Assignments swap pointers, so the old value is freed by whichever box ends up
 * holding it.
 */
#include "platform/foundation/JsonBox.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace tovelin::platform {

JsonBox::JsonBox() : value_(new nlohmann::json(nlohmann::json::object())) {}

JsonBox::JsonBox(nlohmann::json value) : value_(new nlohmann::json(std::move(value))) {}

JsonBox::JsonBox(std::initializer_list<nlohmann::detail::json_ref<nlohmann::json>> init)
    : value_(new nlohmann::json(init)) {}

JsonBox::JsonBox(const JsonBox& other) : value_(new nlohmann::json(*other.value_)) {}

// Copies before touching this box, so a failed allocation leaves the old value intact. It also
// works on a moved-from box, whose null pointer is harmless to delete.
JsonBox& JsonBox::operator=(const JsonBox& other) {
    if (this != &other) {
        JsonBox copy(other);
        std::swap(value_, copy.value_);
    }
    return *this;
}

JsonBox& JsonBox::operator=(JsonBox&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
}

JsonBox::~JsonBox() {
    delete value_;
}

// nlohmann throws a type error if the value is neither an object nor null.
nlohmann::json& JsonBox::operator[](std::string_view key) {
    return (*value_)[std::string(key)];
}

const nlohmann::json& JsonBox::operator[](std::string_view key) const {
    // Static, so the returned reference stays valid after the call.
    static const nlohmann::json kNull;
    if (!value_->is_object())
        return kNull;
    auto it = value_->find(key);
    return it == value_->end() ? kNull : *it;
}

bool operator==(const JsonBox& a, const JsonBox& b) {
    return *a.value_ == *b.value_;
}

}  // namespace tovelin::platform
