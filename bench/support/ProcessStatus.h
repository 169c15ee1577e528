#pragma once
// What the system says of this process's memory, for the benchmarks that report it.
#include <fstream>
#include <string>
#include <string_view>

namespace tovelin::bench {

/// A size field of /proc/self/status ("VmRSS", "VmHWM") in kilobytes; 0 where the system does
/// not say.
inline double statusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size()));
    return 0;
}

}  // namespace tovelin::bench
