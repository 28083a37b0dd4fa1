#pragma once
// Libraries the module brings into the host that must outlive it.
//
// pixman (loaded with cairo) builds its table of compositing implementations in a load-time
// constructor and has no destructor or call that frees it. When the host did not load pixman
// itself, unloading this module would unload pixman too and lose that table, and every later
// load would build a fresh one: about 12 KB lost per load and unload. Keeping pixman resident
// builds the table once per process and keeps it reachable.

namespace tovik::editor {

// Marks the libraries above as never to be unloaded. Cheap and idempotent: it only looks up
// libraries that are already loaded, so it is fine while a scanner merely loads the module.
void keepLibrariesResident();

} // namespace tovik::editor
