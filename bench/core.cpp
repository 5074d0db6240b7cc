// kiv_bench_core(n): moves every thread of this process to core n alone
// (sched_setaffinity of each thread in /proc/self/task), so that a
// benchmark can swap the cores of two processes while they run, its
// threads all together (a library's own threads too, kivtrace's among
// them). Threads made later inherit the core of the thread that makes them.
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mex_api.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 1 || mxGetNumberOfElements(prhs[0]) != 1)
        mexErrMsgTxt("kiv_bench_core(n): one input, the core.");
    const double core = mxGetScalar(prhs[0]);
    if (!(core >= 0 && core < CPU_SETSIZE) || core != static_cast<int>(core))
        mexErrMsgTxt("kiv_bench_core(n): n is not a core number.");
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(static_cast<int>(core), &only);
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        mexErrMsgTxt("kiv_bench_core: /proc/self/task cannot be read.");
    int failure = 0;
    while (const dirent *entry = readdir(tasks)) {
        char *end = nullptr;
        const long thread = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        // A thread that ended since the listing is gone (ESRCH): nothing to move.
        if (sched_setaffinity(static_cast<pid_t>(thread), sizeof only, &only) != 0 && errno != ESRCH)
            failure = errno;
    }
    closedir(tasks);
    if (failure != 0)
        mexErrMsgTxt(std::strerror(failure));
}
