#pragma once
// What the desktop's status-item tests share: our separator's autosave name and a laptop whose two
// applications each show one icon.
#include "support/TestDesktop.h"

namespace tovelin::platform {

inline constexpr const char* kSeparatorName = "Tovelin_Separator_v7";

/// com.example.sync's icon (26 points wide) and com.example.note's (30) on the notched laptop.
inline test::ScenarioBuilder laptopWithTwoApps(double settle = 0.04) {
    return test::ScenarioBuilder()
        .laptop()
        .app("com.example.sync")
        .item("sync.status", 26)
        .app("com.example.note")
        .item("note.menu", 30)
        .settle(settle);
}

}  // namespace tovelin::platform
