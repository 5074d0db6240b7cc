// The libraries loaded in this process (Linux), read as the loader laid
// them out in memory, without the loader's lock. A library's initialiser runs with
// that lock held (dlopen, dlsym and dlinfo all take it): a thread it
// starts and waits for must never need it, so the proxy finds the real
// library and its exports here instead.
#ifndef KIVTRACE_LOADED_H
#define KIVTRACE_LOADED_H

#include <cstdint>

namespace kivtrace {

// One loaded library: where its segments lie, and its symbol tables.
struct Loaded {
    uintptr_t base = 0;               // what its addresses are relative to
    uintptr_t codeStart = 0, codeEnd = 0;  // its executable segments, [start, end)
    const char *path = nullptr;       // as the loader found it
    const void *dynamic = nullptr;    // its dynamic section
};

// The library whose code holds `address`; false when none does.
bool loaded_at(const void *address, Loaded &library);

// The library named `name` (its file's name, without folder) that the
// library `after` depends on: the first of that name loaded after it, else
// the last loaded before it. False when none is loaded.
bool loaded_named(const char *name, const Loaded &after, Loaded &library);

// The address of the symbol `name` that `library` defines, as a lookup by
// the loader would give it; null when it defines none.
void *symbol(const Loaded &library, const char *name);

// The same in `library` or, where it defines none, in the libraries it
// needs, breadth first, as dlsym looks into a library's handle.
void *symbol_or_needed(const Loaded &library, const char *name);

inline bool holds_code(const Loaded &library, const void *address)
{
    return reinterpret_cast<uintptr_t>(address) - library.codeStart < library.codeEnd - library.codeStart;
}

}  // namespace kivtrace

#endif
