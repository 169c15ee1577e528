#pragma once
// Where the tests' own data files (scenarios, fixtures) live in the source tree.
#include <string>
#include <string_view>

namespace tovelin::test {

/// The path of `relative` below tests/ ("settings/fixtures/every-key.settings.json").
std::string testDataPath(std::string_view relative);

}  // namespace tovelin::test
