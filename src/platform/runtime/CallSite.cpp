#include "platform/runtime/CallSite.h"

namespace tovelin::platform {

// The source root is compiled into this file alone, so that every other compile line is the same
// in every checkout of the tree.
std::string_view CallSite::sourcePath() const {
    std::string_view path = file;
    std::string_view root = TOVELIN_SOURCE_DIR "/";
    if (path.starts_with(root))
        path.remove_prefix(root.size());
    while (path.starts_with("../") || path.starts_with("./"))
        path.remove_prefix(path.starts_with("./") ? 2 : 3);
    return path;
}

}  // namespace tovelin::platform
