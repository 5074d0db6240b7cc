// kivsim_probe(command, ...): the simulated board's test interface from
// Octave. Test-only: it reaches the same KivControl instance the gateways
// use, so a value set here is what every gateway sees.
//   kivsim_probe('reset')               power-on state, empty journal
//   entries = kivsim_probe('journal')   column cell of call renderings
//   n = kivsim_probe('count')           calls since reset
//   kivsim_probe('channels', n)         nChans
//   kivsim_probe('status', index, v)    Status(index), index from 0
//   kivsim_probe('usemouse', byte)      Usemouse
//   kivsim_probe('result', r)           next Kiv_Clear/DO_Word/DO_Bit/Anaout result
//   kivsim_probe('record', [a b c d])   next ShiftOffset/SetZero record
//   kivsim_probe('noise', [a b])        next noise pair
//   kivsim_probe('nonoise')             next get_Noise gives no address
//   kivsim_probe('fault', kind)         next operation throws (1 bad_alloc, 2 runtime_error, 3 int)
//   kivsim_probe('fill', base)          areas filled with base + i (NaN: off)
//   w = kivsim_probe('windows')         floats the last Set_Window received
#include <mex.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivsim.h"

namespace {

double argument(int nrhs, const mxArray *prhs[], int index)
{
    if (index >= nrhs)
        mexErrMsgIdAndTxt("kivsim_probe:arguments", "kivsim_probe: argument %d missing", index + 1);
    return mxGetScalar(prhs[index]);
}

const double *elements(int nrhs, const mxArray *prhs[], int index, size_t count)
{
    if (index >= nrhs || !mxIsDouble(prhs[index]) || mxGetNumberOfElements(prhs[index]) < count)
        mexErrMsgIdAndTxt("kivsim_probe:arguments", "kivsim_probe: argument %d needs %zu doubles", index + 1, count);
    return mxGetPr(prhs[index]);
}

}  // namespace

extern "C" void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs < 1 || !mxIsChar(prhs[0]))
        mexErrMsgIdAndTxt("kivsim_probe:command", "kivsim_probe: the first argument is a command");
    char buffer[32];
    mxGetString(prhs[0], buffer, sizeof buffer);
    const std::string command = buffer;

    if (command == "reset") {
        KivSim_Reset();
    } else if (command == "journal") {
        const size_t size = KivSim_JournalSize();
        plhs[0] = mxCreateCellMatrix(size, 1);
        for (size_t i = 0; i < size; ++i)
            mxSetCell(plhs[0], i, mxCreateString(KivSim_JournalEntry(i)));
    } else if (command == "count") {
        plhs[0] = mxCreateDoubleScalar(static_cast<double>(KivSim_CallCount()));
    } else if (command == "channels") {
        KivSim_SetChannels(static_cast<int32_t>(argument(nrhs, prhs, 1)));
    } else if (command == "status") {
        KivSim_SetStatus(static_cast<int>(argument(nrhs, prhs, 1)), argument(nrhs, prhs, 2));
    } else if (command == "usemouse") {
        KivSim_SetUsemouse(static_cast<unsigned char>(argument(nrhs, prhs, 1)));
    } else if (command == "result") {
        KivSim_SetNextResult(static_cast<int32_t>(argument(nrhs, prhs, 1)));
    } else if (command == "record") {
        const double *v = elements(nrhs, prhs, 1, 4);
        KivSim_SetNextRecord(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                             static_cast<float>(v[3]));
    } else if (command == "noise") {
        const double *v = elements(nrhs, prhs, 1, 2);
        KivSim_SetNextNoise(v[0], v[1]);
    } else if (command == "nonoise") {
        KivSim_SetNextNoiseMissing();
    } else if (command == "fault") {
        KivSim_SetNextFault(static_cast<int>(argument(nrhs, prhs, 1)));
    } else if (command == "fill") {
        KivSim_SetFillPattern(argument(nrhs, prhs, 1));
    } else if (command == "windows") {
        std::vector<float> windows(4096);
        windows.resize(KivSim_LastWindows(windows.data(), windows.size()));
        plhs[0] = mxCreateDoubleMatrix(1, windows.size(), mxREAL);
        double *out = mxGetPr(plhs[0]);
        for (size_t i = 0; i < windows.size(); ++i)
            out[i] = windows[i];
    } else {
        mexErrMsgIdAndTxt("kivsim_probe:command", "kivsim_probe: unknown command '%s'", buffer);
    }
}
