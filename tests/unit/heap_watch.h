/* Watches the process's heap blocks of one size (heap_watch.c): how many
 * were allocated since the watch began, and how many of them are alive.
 * Built into the Linux gateway tests without sanitizers, which bring
 * their own allocator. */
#ifndef KIV_TEST_HEAP_WATCH_H
#define KIV_TEST_HEAP_WATCH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts watching blocks of exactly `size` bytes; counts start at 0. */
void kiv_heap_watch(size_t size);
uint64_t kiv_heap_watched_allocations(void);
uint64_t kiv_heap_watched_alive(void);

#ifdef __cplusplus
}
#endif

#endif
