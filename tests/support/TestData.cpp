#include "support/TestData.h"

namespace tovelin::test {

// The folder is compiled into this file alone, so that every other test's compile line is the same
// in every checkout of the tree.
std::string testDataPath(std::string_view relative) {
    return std::string(TOVELIN_TEST_DATA_DIR) + "/" + std::string(relative);
}

}  // namespace tovelin::test
