#pragma once
// The parsed form of one stored always-hidden pin id: which of the four identity forms it has and
// its parts. Formatting gives back exactly the identity string of the icon it names, so a pin id
// and an icon's `uniqueId` compare as plain strings. The move engine parses stored ids
// (`MenuBarAlwaysHiddenPinWorkflow::parsePinID`) and matches pins against live icons; the value
// itself is never stored. A plain value.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tovelin {

class TovelinAlwaysHiddenPin {
  public:
    /// The case order is the hashing order.
    enum class Kind { menuExtra = 0, axId = 1, statusItem = 2, bundleId = 3 };

    static TovelinAlwaysHiddenPin menuExtra(std::string identifier);
    static TovelinAlwaysHiddenPin axId(std::string bundleId, std::string axId);
    static TovelinAlwaysHiddenPin statusItem(std::string bundleId, std::int64_t index);
    static TovelinAlwaysHiddenPin bundle(std::string bundleId);

    Kind kind() const { return kind_; }
    /// The menu-extra identifier for `menuExtra`, the bundle identifier otherwise.
    const std::string& identifier() const { return first_; }
    const std::string& bundleId() const { return first_; }
    /// The Accessibility identifier of an `axId` pin (empty otherwise).
    const std::string& axIdentifier() const { return second_; }
    /// The index of a `statusItem` pin (0 otherwise).
    std::int64_t index() const { return index_; }

    /// The identity string the pin stands for.
    std::string format() const;

    bool operator==(const TovelinAlwaysHiddenPin&) const = default;

  private:
    TovelinAlwaysHiddenPin(Kind kind, std::string first, std::string second, std::int64_t index)
        : kind_(kind), first_(std::move(first)), second_(std::move(second)), index_(index) {}

    Kind kind_;
    std::string first_;
    std::string second_;
    std::int64_t index_ = 0;
};

}  // namespace tovelin

template <>
struct std::hash<tovelin::TovelinAlwaysHiddenPin> {
    std::size_t operator()(const tovelin::TovelinAlwaysHiddenPin& pin) const noexcept;
};
