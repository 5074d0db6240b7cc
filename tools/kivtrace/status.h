/* What the kivtrace proxy reports of itself to kivtrace('status'), by its
 * export KivTrace_Status: plain C, fixed sizes, texts in UTF-8. The caller
 * sets `size` to sizeof(struct KivTraceStatus); a proxy of another layout
 * fills nothing and returns -1. */
#ifndef KIVTRACE_STATUS_H
#define KIVTRACE_STATUS_H

#include <stdint.h>

struct KivTraceStatus {
    uint32_t size;
    uint32_t recording;   /* nonzero while calls are logged */
    uint64_t calls;       /* calls logged in the log's current part */
    uint64_t bytes;       /* the log's and its blocks file's bytes together */
    uint64_t limit;       /* the bytes they may reach */
    uint32_t fixedLimit;  /* nonzero: limit is KIVTRACE_LIMIT_MB's, else what the disk's free space allows now */
    uint32_t unused;
    char stopped[128];    /* why logging stopped; "" while recording */
    char log[4096];       /* the log's file; "" when none */
    char library[4096];   /* the real library behind the proxy */
    char refused[4416];   /* why KIVTRACE_LOG was refused; "" when it was not */
};

#ifdef __cplusplus
extern "C"
#endif
    int KivTrace_Status(struct KivTraceStatus *status);

#endif
