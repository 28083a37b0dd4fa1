#pragma once
// The tempo the host last gave a processing block, for the editor's note read-outs. One value for
// the whole module: hosts run one tempo per session, and the editor has no other way to the
// processor's blocks than the module's own memory.

#include <atomic>

namespace tovik {

// Audio thread: the block's tempo in quarter notes per minute, 0 when the host gave none.
void publishHostTempo(double tempo);
// Any thread: the last tempo published; 0 when the host gave none, -1 before any block ran.
double lastHostTempo();

} // namespace tovik
