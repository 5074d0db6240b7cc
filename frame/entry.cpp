// mexFunction: the one export of every gateway. It runs the gateway and
// raises a refusal as a MATLAB error only after the gateway has returned
// or unwound, outside every handler: MATLAB's error mechanism, a jump or
// an exception of its own, then meets no live destructor of ours and no
// exception we are handling. Whatever the host itself raises inside the
// gateway (an output it cannot make, an input it cannot read) is not
// caught here: it leaves with the host's own identifier and message.
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>

#include "gateway.h"
#include "named_failure.h"

#ifndef KIV_GATEWAY_NAME
#error "KIV_GATEWAY_NAME names the MATLAB function this file is built into"
#endif

#if defined(_WIN32)
#define KIV_EXPORT __declspec(dllexport)
#else
#define KIV_EXPORT __attribute__((visibility("default")))
#endif

namespace kiv {

void refuse(const char *identifier, const char *format, ...)
{
    Refusal refusal{identifier, {}};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(refusal.message, sizeof refusal.message, format, arguments);
    va_end(arguments);
    throw refusal;
}

void require_inputs(const Call &call, int count, const char *message)
{
    if (call.input_count != count) {
        Refusal refusal{nullptr, {}};
        std::snprintf(refusal.message, sizeof refusal.message, "%s", message);
        throw refusal;
    }
}

void refuse_library_exception()
{
    try {
        throw;
    } catch (const NamedFailure &failure) {
        // Kept past the handler, which ends as the refusal leaves it.
        static char identifier[sizeof failure.identifier];
        std::snprintf(identifier, sizeof identifier, "%s", failure.identifier);
        refuse(identifier, "%s", failure.message);
    } catch (const std::bad_alloc &) {
        refuse("kiv:" KIV_GATEWAY_NAME ":outOfMemory", "%s", "KivControl ran out of memory.");
    } catch (const std::exception &exception) {
        refuse("kiv:" KIV_GATEWAY_NAME ":internal", "KivControl failed: %s", exception.what());
    } catch (...) {
        refuse("kiv:" KIV_GATEWAY_NAME ":internal", "%s", "KivControl failed: unknown exception.");
    }
}

}  // namespace kiv

extern "C" KIV_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    kiv::Refusal failure;
    try {
        kiv::Call call{plhs, nrhs, prhs};
        kiv::gateway(call);
        return;
    } catch (const kiv::Refusal &refusal) {
        failure = refusal;
    }
    if (failure.identifier == nullptr)
        mexErrMsgTxt(failure.message);
    else
        mexErrMsgIdAndTxt(failure.identifier, "%s", failure.message);
}
