// What every gateway has in common: the call as MATLAB makes it, the
// input-count check, scalar reads, the one output, the library call, and
// refusals.
// Each gateway defines kiv::gateway(); the frame's mexFunction calls it.
#ifndef KIV_GATEWAY_H
#define KIV_GATEWAY_H

#include <cstdint>

#include "conversions.h"
#include "kivcontrol.h"
#include "mex_api.h"
#include "printf_format.h"

namespace kiv {

// One call of mexFunction. The requested output count is never read:
// MATLAB always provides the first output slot.
struct Call {
    mxArray **outputs;
    int input_count;
    const mxArray **inputs;
};

void gateway(Call &call);

// A MATLAB error on its way out. A gateway throws one; the frame catches
// it and raises the error only after every destructor has run, so nothing
// is held when the host unwinds or jumps past the gateway.
struct Refusal {
    const char *identifier;  // nullptr: the message goes through mexErrMsgTxt
    char message[256];
};


// Ends the call with a MATLAB error of this identifier and printf-style message.
[[noreturn]] void refuse(const char *identifier, const char *format, ...) KIV_PRINTF_FORMAT(2, 3);

// Ends the call with the gateway's own message unless exactly `count` inputs were given.
void require_inputs(const Call &call, int count, const char *message);

// Inside a handler: ends the call with the refusal for the exception being
// handled: a kiv::NamedFailure (named_failure.h) with its own identifier
// and message, kiv:<name>:outOfMemory for std::bad_alloc,
// kiv:<name>:internal (with what() where there is one) for any other.
[[noreturn]] void refuse_library_exception();

// Calls one KivControl operation, library(Set_Window, count, ...), and
// gives back its result. A C++ exception thrown inside the library is
// caught here and nowhere else, so that the host's own errors, raised
// outside this call, pass through the gateway untouched.
template <typename Operation, typename... Arguments>
auto library(Operation operation, Arguments... arguments) -> decltype(operation(arguments...))
{
    try {
        return operation(arguments...);
    } catch (...) {
        refuse_library_exception();
    }
}

// Input `index`, counted from 0, read with mxGetScalar.
inline double scalar(const Call &call, int index)
{
    return mxGetScalar(call.inputs[index]);
}

// Makes a rows x columns real double matrix, stores it in the first output
// slot at once and hands back its data area.
inline double *make_output(Call &call, int32_t rows, int32_t columns)
{
    call.outputs[0] = mxCreateDoubleMatrix_700(rows, columns, mxREAL);
    return mxGetPr(call.outputs[0]);
}

// The four values of an offset record, widened, into out[0] ... out[3].
inline void widen_record(const OffsetRecord &record, double *out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = widen(record.v[k]);
}

}  // namespace kiv

#endif
