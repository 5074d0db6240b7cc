/* The test program defines malloc, calloc, realloc and free itself, so
 * every allocation of the process (the host's, the library's, a MEX
 * file's, and the C++ runtime's: operator new calls malloc) passes
 * through here on its way to the C library's allocator. Blocks of the
 * watched size are noted by address until they are freed. */
#include <stddef.h>
#include <stdint.h>

#include "heap_watch.h"

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);

enum { slots = 64 };
static size_t watched_size;
static void *alive[slots];
static uint64_t allocations;

static void note(void *block, size_t size)
{
    if (block == NULL || watched_size == 0 || size != watched_size)
        return;
    ++allocations;
    for (int i = 0; i < slots; ++i) {
        if (alive[i] == NULL) {
            alive[i] = block;
            return;
        }
    }
}

static void forget(void *block)
{
    if (block == NULL)
        return;
    for (int i = 0; i < slots; ++i)
        if (alive[i] == block)
            alive[i] = NULL;
}

void kiv_heap_watch(size_t size)
{
    watched_size = size;
    allocations = 0;
    for (int i = 0; i < slots; ++i)
        alive[i] = NULL;
}

uint64_t kiv_heap_watched_allocations(void)
{
    return allocations;
}

uint64_t kiv_heap_watched_alive(void)
{
    uint64_t count = 0;
    for (int i = 0; i < slots; ++i)
        count += alive[i] != NULL;
    return count;
}

void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    note(block, size);
    return block;
}

void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    note(block, count * size);
    return block;
}

void *realloc(void *block, size_t size)
{
    forget(block);
    void *moved = __libc_realloc(block, size);
    note(moved, size);
    return moved;
}

void free(void *block)
{
    forget(block);
    __libc_free(block);
}
