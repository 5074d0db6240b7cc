// Loaded libraries read without the loader's lock (loaded.h).
// dl_iterate_phdr takes only the lock that guards the list of libraries
// while one is added to it, never held while initialisers run (the
// unwinder of an exception thrown in such a thread takes it as well).
#include "loaded.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace kivtrace {
namespace {

struct Search {
    // What to find: the library holding `address`, or one called `name`.
    const void *address = nullptr;
    const char *name = nullptr;
    uintptr_t after = 0;  // the base of the library it must follow
    bool seenAfter = false;
    bool found = false;
    Loaded library;
};

const char *file_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

Loaded describe(const dl_phdr_info &info)
{
    Loaded library;
    library.base = info.dlpi_addr;
    library.path = info.dlpi_name;
    uintptr_t start = UINTPTR_MAX, end = 0;
    for (ElfW(Half) k = 0; k < info.dlpi_phnum; ++k) {
        const ElfW(Phdr) &segment = info.dlpi_phdr[k];
        if (segment.p_type == PT_DYNAMIC)
            library.dynamic = reinterpret_cast<const void *>(info.dlpi_addr + segment.p_vaddr);
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            const uintptr_t from = info.dlpi_addr + segment.p_vaddr;
            start = from < start ? from : start;
            end = from + segment.p_memsz > end ? from + segment.p_memsz : end;
        }
    }
    if (end > start) {
        library.codeStart = start;
        library.codeEnd = end;
    }
    return library;
}

int visit(dl_phdr_info *info, size_t, void *data)
{
    Search &search = *static_cast<Search *>(data);
    const Loaded library = describe(*info);
    if (search.address)
        return holds_code(library, search.address) ? (search.library = library, search.found = true, 1) : 0;
    if (library.base == search.after && library.dynamic)
        search.seenAfter = true;
    if (!library.path || std::strcmp(file_name(library.path), search.name) != 0 || !library.dynamic)
        return 0;
    search.library = library;
    search.found = true;
    return search.seenAfter ? 1 : 0;  // the first after it; else go on, for the last before it
}

// A pointer of the dynamic section: glibc has added the base to most of
// them in place, other loaders leave them as the file has them.
template <typename T>
const T *pointer(const Loaded &library, ElfW(Addr) value)
{
    return reinterpret_cast<const T *>(value < library.base ? value + library.base : value);
}

uint32_t gnu_hash(const char *name)
{
    uint32_t h = 5381;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c)
        h = h * 33 + *c;
    return h;
}

uint32_t sysv_hash(const char *name)
{
    uint32_t h = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c) {
        h = (h << 4) + *c;
        const uint32_t g = h & 0xf0000000u;
        h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

struct Tables {
    const ElfW(Sym) *symbols = nullptr;
    const char *strings = nullptr;
    const uint32_t *gnuHash = nullptr;
    const uint32_t *sysvHash = nullptr;
    const ElfW(Half) *versions = nullptr;
};

Tables tables(const Loaded &library)
{
    Tables t;
    for (const ElfW(Dyn) *d = static_cast<const ElfW(Dyn) *>(library.dynamic); d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: t.symbols = pointer<ElfW(Sym)>(library, d->d_un.d_ptr); break;
        case DT_STRTAB: t.strings = pointer<char>(library, d->d_un.d_ptr); break;
        case DT_GNU_HASH: t.gnuHash = pointer<uint32_t>(library, d->d_un.d_ptr); break;
        case DT_HASH: t.sysvHash = pointer<uint32_t>(library, d->d_un.d_ptr); break;
        case DT_VERSYM: t.versions = pointer<ElfW(Half)>(library, d->d_un.d_ptr); break;
        default: break;
        }
    }
    return t;
}

// The address of symbol `index` when it is a definition of `name` that a
// lookup of the plain name would find (not a hidden version).
void *defined(const Loaded &library, const Tables &t, uint32_t index, const char *name)
{
    const ElfW(Sym) &s = t.symbols[index];
    const int type = ELF64_ST_TYPE(s.st_info), binding = ELF64_ST_BIND(s.st_info);
    if (s.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
        (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC) || std::strcmp(t.strings + s.st_name, name) != 0)
        return nullptr;
    if (t.versions && (t.versions[index] & 0x8000))
        return nullptr;
    void *address = reinterpret_cast<void *>(library.base + s.st_value);
    if (type == STT_GNU_IFUNC)
        address = reinterpret_cast<void *(*)()>(address)();
    return address;
}

}  // namespace

bool loaded_at(const void *address, Loaded &library)
{
    Search search;
    search.address = address;
    dl_iterate_phdr(visit, &search);
    library = search.library;
    return search.found;
}

bool loaded_named(const char *name, const Loaded &after, Loaded &library)
{
    Search search;
    search.name = name;
    search.after = after.base;
    dl_iterate_phdr(visit, &search);
    library = search.library;
    return search.found;
}

namespace {

// The names of the libraries `library` needs (DT_NEEDED), at most `most`.
int needed(const Loaded &library, const char **names, int most)
{
    const Tables t = tables(library);
    int n = 0;
    if (!t.strings)
        return 0;
    for (const ElfW(Dyn) *d = static_cast<const ElfW(Dyn) *>(library.dynamic); d->d_tag != DT_NULL && n < most; ++d)
        if (d->d_tag == DT_NEEDED)
            names[n++] = t.strings + d->d_un.d_val;
    return n;
}

}  // namespace

void *symbol_or_needed(const Loaded &library, const char *name)
{
    // Breadth first, as the loader's look-up in a library and what it
    // needs: the library, then the libraries it needs, then theirs.
    constexpr int kMost = 32;
    Loaded queue[kMost];
    int count = 1;
    queue[0] = library;
    for (int k = 0; k < count; ++k) {
        if (void *found = symbol(queue[k], name))
            return found;
        const char *names[kMost];
        const int n = needed(queue[k], names, kMost);
        for (int j = 0; j < n && count < kMost; ++j) {
            Loaded next;
            bool seen = false;
            if (!loaded_named(file_name(names[j]), queue[k], next))
                continue;
            for (int i = 0; i < count && !seen; ++i)
                seen = queue[i].base == next.base;
            if (!seen)
                queue[count++] = next;
        }
    }
    return nullptr;
}

void *symbol(const Loaded &library, const char *name)
{
    if (!library.dynamic)
        return nullptr;
    const Tables t = tables(library);
    if (!t.symbols || !t.strings)
        return nullptr;
    if (t.gnuHash) {
        const uint32_t buckets = t.gnuHash[0], offset = t.gnuHash[1], bloomWords = t.gnuHash[2];
        const uint32_t *bucket = reinterpret_cast<const uint32_t *>(
            reinterpret_cast<const ElfW(Addr) *>(t.gnuHash + 4) + bloomWords);
        const uint32_t *chain = bucket + buckets;
        const uint32_t hash = gnu_hash(name);
        if (buckets == 0)
            return nullptr;
        for (uint32_t index = bucket[hash % buckets]; index >= offset; ++index) {
            const uint32_t h = chain[index - offset];
            if ((h | 1) == (hash | 1))
                if (void *address = defined(library, t, index, name))
                    return address;
            if (h & 1)
                break;
        }
        return nullptr;
    }
    if (t.sysvHash) {
        const uint32_t buckets = t.sysvHash[0];
        const uint32_t *bucket = t.sysvHash + 2, *chain = bucket + buckets;
        if (buckets == 0)
            return nullptr;
        for (uint32_t index = bucket[sysv_hash(name) % buckets]; index != STN_UNDEF; index = chain[index])
            if (void *address = defined(library, t, index, name))
                return address;
    }
    return nullptr;
}

}  // namespace kivtrace
