/* Heap allocations the process has made so far, and the bytes they asked
 * for (alloc_count.c). */
#ifndef KIV_BENCH_ALLOC_COUNT_H
#define KIV_BENCH_ALLOC_COUNT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint64_t kiv_bench_allocations(void);
uint64_t kiv_bench_allocated_bytes(void);

#ifdef __cplusplus
}
#endif

#endif
