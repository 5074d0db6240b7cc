// kivsetwindow(Numwindows, winmatrix, shape, scalex, scaley): hands the
// first 5 x Numwindows elements of winmatrix, in storage order and as
// floats, to Set_Window together with the shape and the two scales.
#include <memory>
#include <new>

#include "gateway.h"

void kiv::gateway(Call &call)
{
    require_inputs(call, 5, "Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley");
    const int32_t count = to_int(scalar(call, 0));
    const mxArray *winmatrix = call.inputs[1];
    if (count < 0)
        refuse("kiv:kivsetwindow:badCount",
               "Numwindows must be a count from 0 to 2147483647; it converts to %d "
               "(NaN and values out of range convert to -2147483648).", count);
    if (!mxIsDouble(winmatrix) || mxIsSparse(winmatrix))
        refuse("kiv:kivsetwindow:notDouble", "winmatrix must be a full double matrix.");
    const int64_t element_count = 5 * int64_t{count};
    const size_t elements_given = mxGetNumberOfElements(winmatrix);
    if (elements_given < static_cast<uint64_t>(element_count))
        refuse("kiv:kivsetwindow:tooFewElements", "winmatrix holds %zu elements; Numwindows = %d needs 5 x %d = %lld.",
               elements_given, count, count, static_cast<long long>(element_count));
    const double *values = mxGetPr(winmatrix);
    // Every input is read before the buffer exists: no host function, which
    // may end the call, runs while the buffer is held.
    const uint16_t shape = to_word(scalar(call, 2));
    const float scalex = to_single(scalar(call, 3));
    const float scaley = to_single(scalar(call, 4));

    std::unique_ptr<float[]> windows(new (std::nothrow) float[element_count]);
    if (!windows)
        refuse("kiv:kivsetwindow:outOfMemory", "Could not allocate %lld floats for the windows.",
               static_cast<long long>(element_count));
    to_singles(values, element_count, windows.get());
    library(Set_Window, count, windows.get(), shape, scalex, scaley);
}
