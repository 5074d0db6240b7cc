// The ideal counterpart of one gateway, for timing it against: the same
// host calls (the same output matrix, the same mxGetScalar reads, the same
// questions about the window matrix) and the same library call with the
// same arguments, written as the plainest MEX code could be. What it leaves out
// is exactly what the frame adds: the input-count check, the handler that
// turns a refusal into a MATLAB error, the checks that refuse, and the
// defined conversions (it casts directly, which the benchmark's inputs,
// all in range, allow). KIV_IDEAL_<GATEWAY> chooses the gateway.
#include <cstdint>
#include <cstring>

#include "kivcontrol.h"
#include "mex_api.h"

// Each ideal uses some of these helpers; the others are unused in its build.
namespace {

[[maybe_unused]] inline double *output(mxArray *plhs[], int rows, int columns)
{
    plhs[0] = mxCreateDoubleMatrix_700(rows, columns, mxREAL);
    return mxGetPr(plhs[0]);
}

[[maybe_unused]] inline int32_t as_int(const mxArray *input) { return static_cast<int32_t>(mxGetScalar(input)); }
[[maybe_unused]] inline int64_t as_wide(const mxArray *input) { return static_cast<int64_t>(mxGetScalar(input)); }
[[maybe_unused]] inline uint16_t as_word(const mxArray *input) { return static_cast<uint16_t>(as_wide(input)); }
[[maybe_unused]] inline float as_single(const mxArray *input) { return static_cast<float>(mxGetScalar(input)); }

[[maybe_unused]] inline void widen(const OffsetRecord &record, double *out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = record.v[k];
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int, [[maybe_unused]] mxArray *plhs[],
                                                                    [[maybe_unused]] int nrhs,
                                                                    [[maybe_unused]] const mxArray *prhs[])
{
#if defined(KIV_IDEAL_KIVINIT)
    const int32_t board = as_int(prhs[0]);
    Kiv_Init(board, as_int(prhs[1]));
#elif defined(KIV_IDEAL_KIVCLOSE)
    *output(plhs, 1, 1) = Kiv_Clear();
#elif defined(KIV_IDEAL_KIVRESET)
    Reset_Status(as_int(prhs[0]));
#elif defined(KIV_IDEAL_KIVRUN)
    Check(as_wide(prhs[0]));
#elif defined(KIV_IDEAL_QMSTAT)
    if (nrhs == 0) {
        std::memcpy(output(plhs, 7, 1), Status, 7 * sizeof(double));
        return;
    }
    const int32_t index = as_int(prhs[0]);
    *output(plhs, 1, 1) = Status[index];
#elif defined(KIV_IDEAL_KIVGETTRACE)
    get_Rawtrace(output(plhs, 1024, nChans));
#elif defined(KIV_IDEAL_KIVGETLEVEL)
    get_Level(output(plhs, nChans - 2, 1));
#elif defined(KIV_IDEAL_KIVGETPOSITION)
    double *position = output(plhs, 2, 1);
    if (Usemouse != 0)
        get_Cursor_Pos(position);
    else
        get_Eye(position);
#elif defined(KIV_IDEAL_KIVGETCURSORPOS)
    get_Cursor_Pos(output(plhs, 2, 1));
#elif defined(KIV_IDEAL_KIVUSEMOUSE)
    const int64_t mode = as_wide(prhs[0]);
    Use_Mouse(mode, output(plhs, 2, 1));
#elif defined(KIV_IDEAL_KIVOFFSET)
    double *record = output(plhs, 4, 1);
    const float a = as_single(prhs[0]);
    widen(ShiftOffset(a, as_single(prhs[1])), record);
#elif defined(KIV_IDEAL_KIVZERO)
    double *record = output(plhs, 4, 1);
    widen(SetZero(), record);
#elif defined(KIV_IDEAL_KIVSETWINDOW)
    const int32_t count = as_int(prhs[0]);
    const mxArray *winmatrix = prhs[1];
    // The gateway's questions to the host about the matrix, their answers unused.
    mxIsDouble(winmatrix);
    mxIsSparse(winmatrix);
    mxGetNumberOfElements(winmatrix);
    const double *values = mxGetPr(winmatrix);
    const int64_t element_count = 5 * int64_t{count};
    float *windows = new float[element_count];
    for (int64_t i = 0; i < element_count; ++i)
        windows[i] = static_cast<float>(values[i]);
    const uint16_t shape = as_word(prhs[2]);
    const float scalex = as_single(prhs[3]);
    Set_Window(count, windows, shape, scalex, as_single(prhs[4]));
    delete[] windows;
#elif defined(KIV_IDEAL_KIVSETNOISE)
    set_Noise(mxGetScalar(prhs[0]) != 0.0);
#elif defined(KIV_IDEAL_KIVGETNOISE)
    double *pair = output(plhs, 2, 1);
    std::memcpy(pair, get_Noise(), 2 * sizeof(double));
#elif defined(KIV_IDEAL_KIVWORD)
    *output(plhs, 1, 1) = DO_Word(as_word(prhs[0]));
#elif defined(KIV_IDEAL_KIVBIT)
    const int32_t bit = as_int(prhs[0]);
    const uint16_t value = as_word(prhs[1]);
    *output(plhs, 1, 1) = DO_Bit(bit, value);
#elif defined(KIV_IDEAL_KIVPULSE)
    const uint16_t a = as_word(prhs[0]);
    Pulse(a, as_wide(prhs[1]));
#elif defined(KIV_IDEAL_KIVANALOGOUT)
    const float value = as_single(prhs[0]);
    *output(plhs, 1, 1) = Anaout(value);
#else
#error "KIV_IDEAL_<GATEWAY> names the gateway this ideal stands beside"
#endif
}
