#pragma once
// The kernel's named system-control values (sysctlbyname): a value is read in two steps, first
// its size, then that many bytes. Text values ("hw.model", the hardware model identifier such as
// "Mac15,6") end in a NUL byte, as the kernel hands them out. The simulated Mac takes its model
// from the desktop's system state ("hardwareModel", docs/scenario.md), any text a test chooses;
// without a desktop, or without that key, it is a current Apple silicon model. An unknown name
// answers none (ENOENT). Any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovelin::platform::system {

/// The size in bytes of the named value (a text counts its closing NUL); none for an unknown name.
std::optional<std::size_t> systemControlSize(std::string_view name);
/// At most `size` bytes of the named value; none for an unknown name.
std::optional<std::string> systemControlBytes(std::string_view name, std::size_t size);

}  // namespace tovelin::platform::system
