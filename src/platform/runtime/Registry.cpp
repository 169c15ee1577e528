#include "platform/runtime/Registry.h"

namespace tovelin::platform {

// Held for the life of the process and never destroyed, so instances can be looked up (and found
// gone) from other globals' destructors at exit.
std::mutex& Registry::mutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::unordered_map<std::type_index, std::shared_ptr<void>>& Registry::slots() {
    static auto* s = new std::unordered_map<std::type_index, std::shared_ptr<void>>;
    return *s;
}

}  // namespace tovelin::platform
