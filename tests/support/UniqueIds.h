#pragma once
// The unique identifiers of a list of icons, in its order: what a test compares a listing by.
#include <string>
#include <vector>

#include "menubar/scan/RunningApp.h"

namespace tovelin::test {

inline std::vector<std::string> uniqueIds(const std::vector<RunningApp>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps)
        out.push_back(app.uniqueId());
    return out;
}

}  // namespace tovelin::test
