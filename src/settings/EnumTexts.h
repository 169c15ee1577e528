#pragma once
// Raw texts of the stored enumerations. Every persisted enum keeps its cases and their texts in one
// table (a specialization of `EnumTexts`); the free functions below turn a case into its text, a
// text back into its case (only the exact text counts) and list all cases in declared order.
#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tovelin {

/// Specialize with `static constexpr std::array<std::pair<E, std::string_view>, N> cases`.
template <class E>
struct EnumTexts;

template <class E>
concept RawTextEnum = std::is_enum_v<E> && requires {
    { EnumTexts<E>::cases.size() } -> std::convertible_to<std::size_t>;
};

template <RawTextEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, text] : EnumTexts<E>::cases) {
        if (c == value) {
            return text;
        }
    }
    return {};
}

template <RawTextEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [c, raw] : EnumTexts<E>::cases) {
        if (raw == text) {
            return c;
        }
    }
    return std::nullopt;
}

template <RawTextEnum E>
std::vector<E> allCases() {
    std::vector<E> out;
    out.reserve(EnumTexts<E>::cases.size());
    for (const auto& entry : EnumTexts<E>::cases) {
        out.push_back(entry.first);
    }
    return out;
}

/// The enum's name as it appears in decoding errors.
template <RawTextEnum E>
constexpr std::string_view enumTypeName() {
    if constexpr (requires { EnumTexts<E>::typeName; }) {
        return EnumTexts<E>::typeName;
    } else {
        return "enum";
    }
}

}  // namespace tovelin
