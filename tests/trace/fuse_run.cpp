// kiv_fuse_run FOLDER COMMAND...: runs COMMAND with FOLDER mounted as an
// empty FUSE folder (tests/trace/fuse_folder.h) and exits with its status;
// 77 when no FUSE mount can be had here (not root, no /dev/fuse), which
// CTest takes as skipped.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "fuse_folder.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kiv_fuse_run FOLDER COMMAND...\n");
        return 2;
    }
    FuseFolder fuse(argv[1]);
    if (!fuse.mounted()) {
        std::printf("no FUSE mount here (needs root and /dev/fuse)\n");
        return 77;
    }
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
