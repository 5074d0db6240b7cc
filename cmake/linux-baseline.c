/* Linked into every file that cmake/linux-baseline.cmake holds to the
 * oldest supported glibc: what that glibc has no symbol for, defined in
 * the file itself and hidden, so that the file's calls bind here.
 *   - fstat, stat, lstat and fstatat became functions of libc.so.6 in
 *     glibc 2.33; before, <sys/stat.h> made each a call of __fxstat,
 *     __xstat, __lxstat or __fxstatat with the layout's version, which
 *     every glibc since 2.2.5 exports. These do the same.
 *   - __libc_single_threaded (glibc 2.32) tells libstdc++ that it may skip
 *     atomic operations; 0 keeps them, as libstdc++ does without it. */
#if !defined(__x86_64__)
#error "the stat layout's version below is x86-64's"
#endif

struct stat;

extern int __fxstat(int version, int fd, struct stat *status);
extern int __xstat(int version, const char *path, struct stat *status);
extern int __lxstat(int version, const char *path, struct stat *status);
extern int __fxstatat(int version, int folder, const char *path, struct stat *status, int flags);
/* At the versions every glibc since has, should a later one make them
 * compatibility symbols. */
__asm__(".symver __fxstat, __fxstat@GLIBC_2.2.5");
__asm__(".symver __xstat, __xstat@GLIBC_2.2.5");
__asm__(".symver __lxstat, __lxstat@GLIBC_2.2.5");
__asm__(".symver __fxstatat, __fxstatat@GLIBC_2.4");

#define KIV_HIDDEN __attribute__((visibility("hidden")))

/* _STAT_VER of x86-64: the kernel's struct stat, as <sys/stat.h> lays it out. */
enum { kStatLayout = 1 };

KIV_HIDDEN int fstat(int fd, struct stat *status) { return __fxstat(kStatLayout, fd, status); }
KIV_HIDDEN int stat(const char *path, struct stat *status) { return __xstat(kStatLayout, path, status); }
KIV_HIDDEN int lstat(const char *path, struct stat *status) { return __lxstat(kStatLayout, path, status); }
KIV_HIDDEN int fstatat(int folder, const char *path, struct stat *status, int flags)
{
    return __fxstatat(kStatLayout, folder, path, status, flags);
}

KIV_HIDDEN char __libc_single_threaded = 0;
