#pragma once
// The kernel's named system-control values (sysctlbyname): a value is read in two steps, first
// its size, then that many bytes. Text values ("hw.model", the hardware model identifier such as
// "Mac15,6") end in a NUL byte, as the kernel hands them out; integer values ("hw.cputype",
// "hw.optional.arm64") are 32-bit, in the machine's byte order. An unknown name answers none
// (ENOENT).
//
// The simulated Mac takes its model and its processor from the desktop's system state
// ("hardwareModel", "cpuType": "arm64" or "x86_64", docs/scenario.md); without a desktop, or
// without those keys, it is a current Apple silicon model. As on a Mac, "hw.optional.arm64" is 1
// on Apple silicon and unknown on an Intel processor, and "hw.cputype" is the processor's type
// (CPU_TYPE_ARM64 or CPU_TYPE_X86_64). Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovelin::platform::system {

inline constexpr std::int32_t kCpuTypeX86_64 = 0x01000007;
inline constexpr std::int32_t kCpuTypeArm64 = 0x0100000C;

/// The size in bytes of the named value (a text counts its closing NUL); none for an unknown name.
std::optional<std::size_t> systemControlSize(std::string_view name);
/// At most `size` bytes of the named value; none for an unknown name.
std::optional<std::string> systemControlBytes(std::string_view name, std::size_t size);
/// A 32-bit integer value; none for an unknown name or one of another size.
std::optional<std::int32_t> systemControlInteger(std::string_view name);

}  // namespace tovelin::platform::system
