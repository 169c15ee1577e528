#pragma once
// Universally unique identifiers as the system's files carry them: 36 characters, upper case
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"). Parsing accepts either case but nothing else: no
// braces, no missing hyphens, no surrounding spaces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovelin::platform {

class Uuid {
  public:
    /// The nil UUID (all zero).
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    /// A new random (version 4) UUID.
    static Uuid random();
    /// The UUID in `text`, or nullopt unless it is exactly 8-4-4-4-12 hexadecimal digits.
    static std::optional<Uuid> parse(std::string_view text);

    /// Upper-case 36-character text.
    std::string uuidString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tovelin::platform

template <>
struct std::hash<tovelin::platform::Uuid> {
    std::size_t operator()(const tovelin::platform::Uuid& uuid) const noexcept;
};
