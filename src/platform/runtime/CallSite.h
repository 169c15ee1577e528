#pragma once
// Where a call was made, recorded by a defaulted parameter: `CallSite where = CallSite::here()`
// holds the caller's file and line. Work started on other threads carries one, so that a teardown
// that cannot end names the line that started what still runs. (The clang of the fuzz build has
// no std::source_location.)

#include <string_view>

namespace tovelin::platform {

struct CallSite {
    const char* file = "";
    unsigned line = 0;

    static constexpr CallSite here(const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE()) {
        return CallSite{file, line};
    }

    /// The file below the source tree ("src/menubar/scan/Scan.cpp"), whether the compiler was
    /// given absolute paths or paths relative to the build folder ("../../src/…", as a compiler
    /// cache that rewrites paths gives them).
    std::string_view sourcePath() const;
};

}  // namespace tovelin::platform
