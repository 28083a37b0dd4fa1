#pragma once
// Code and libraries the module brings into the host that must outlive an unload.
//
// pixman (loaded with cairo) builds its table of compositing implementations in a load-time
// constructor and has no destructor or call that frees it. When the host did not load pixman
// itself, unloading this module would unload pixman too and lose that table, and every later
// load would build a fresh one: about 12 KB lost per load and unload.
//
// Once an editor exists, cairo, FreeType and fontconfig hold process-wide state on our behalf:
// cairo's font and glyph caches, fontconfig's configuration, our FreeType library and faces,
// whose release callback is our code. None of it can be torn down at unload while the host or
// another plug-in may be using the same libraries, and cairo could call back into code that is
// gone; so from the first editor on, the module stays loaded with its libraries.

namespace tovik::editor {

// Keeps pixman loaded for the life of the process. Cheap and idempotent: it only looks up a
// library that is already loaded, so it is fine while a scanner merely loads the module.
void keepLibrariesResident();

// Keeps this module, and so every library it uses, loaded for the life of the process.
void keepModuleResident();

} // namespace tovik::editor
