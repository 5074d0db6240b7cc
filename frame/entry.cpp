// mexFunction: the one export of every gateway. It runs the gateway and
// turns whatever ends it early into a MATLAB error, raised outside every
// handler: a C++ exception never reaches the host, and MATLAB's error
// mechanism never meets a live destructor or a caught exception.
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>

#include "gateway.h"

#ifdef KIV_FLAVOUR_OCTAVE
#include <quit.h>  // Octave's own exceptions: its errors, interrupts and exit
#endif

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

}  // namespace kiv

extern "C" KIV_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    kiv::Refusal failure;  // every handler below fills it
    try {
        kiv::Call call{plhs, nrhs, prhs};
        kiv::gateway(call);
        return;
    } catch (const kiv::Refusal &refusal) {
        failure = refusal;
#ifdef KIV_FLAVOUR_OCTAVE
    } catch (const octave::execution_exception &) {
        throw;  // an error Octave raised in its own API, with its own message
    } catch (const octave::interrupt_exception &) {
        throw;  // Ctrl-C
    } catch (const octave::exit_exception &) {
        throw;
#endif
    } catch (const std::bad_alloc &) {
        failure.identifier = "kiv:" KIV_GATEWAY_NAME ":outOfMemory";
        std::snprintf(failure.message, sizeof failure.message, "%s", KIV_GATEWAY_NAME " ran out of memory.");
    } catch (const std::exception &exception) {
        failure.identifier = "kiv:" KIV_GATEWAY_NAME ":internal";
        std::snprintf(failure.message, sizeof failure.message, KIV_GATEWAY_NAME " failed: %s", exception.what());
    } catch (...) {
        failure.identifier = "kiv:" KIV_GATEWAY_NAME ":internal";
        std::snprintf(failure.message, sizeof failure.message, "%s", KIV_GATEWAY_NAME " failed: unknown exception.");
    }
    if (failure.identifier == nullptr)
        mexErrMsgTxt(failure.message);
    else
        mexErrMsgIdAndTxt(failure.identifier, "%s", failure.message);
}
