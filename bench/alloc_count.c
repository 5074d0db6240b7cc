/* Counts the heap allocations of the whole process: the driver defines
 * malloc, calloc and realloc itself, so every allocation by the host, the
 * library, a gateway or the C++ runtime (operator new calls malloc) passes
 * through here on its way to the C library's allocator. */
#include <stddef.h>
#include <stdint.h>

#include "alloc_count.h"

void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);

static uint64_t allocations;
static uint64_t bytes;

void *malloc(size_t size)
{
    ++allocations;
    bytes += size;
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    ++allocations;
    bytes += count * size;
    return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size)
{
    ++allocations;
    bytes += size;
    return __libc_realloc(block, size);
}

void free(void *block)
{
    __libc_free(block);
}

uint64_t kiv_bench_allocations(void)
{
    return allocations;
}

uint64_t kiv_bench_allocated_bytes(void)
{
    return bytes;
}
