#pragma once
// How modifiers make environments. Internal to the view layer.
#include "platform/ui/Environment.h"
#include "platform/ui/Node.h"

namespace tovelin::platform::ui::detail {

/// Whether the modifier changes the environment of the node's subtree.
bool affectsEnvironment(const mod::Modifier& m);
/// Whether two nodes' environment modifiers have the same effect, pairwise and in order.
bool sameEnvironmentModifiers(const Node& a, const Node& b);
/// Applies one environment modifier.
void applyEnvironment(const mod::Modifier& m, Environment& env);

}  // namespace tovelin::platform::ui::detail
