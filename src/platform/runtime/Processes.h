#pragma once
// The hosted processes of a loop (MainLoop::beginProcess) as the rest of the platform sees them.
// Work a process starts — background work, global-queue items and what those start in turn —
// belongs to the process of the code that started it; on main, code belongs to the executing
// task's process, else to the process the loop hosts now. On a Mac every thread of a process ends
// with it, so nothing such code would still do after the end may reach another process: the
// platform's doors to the desktop drop it (posted events, the pointer and the cursor,
// Accessibility actions) and syncOnMain answers empty, while the work itself runs on to its end
// (a thread cannot be stopped half-way here). The window server also lets go of what an ended
// process held (its cursor hides). Any thread.
#include <cstdint>

namespace tovelin::platform {

/// The hosted process the calling code belongs to; 0 for none (the loop's own, or no loop).
std::uint64_t callingProcess();
/// True once `process` ended on the current loop (0 never ends).
bool processHasEnded(std::uint64_t process);
/// True where the calling code belongs to a hosted process that has ended: its background work
/// running on, or a task of it finishing the step it was in.
bool callingProcessEnded();

}  // namespace tovelin::platform
