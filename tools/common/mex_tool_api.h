// The host API the tools (kivsim, kivtrace) use, for one build flavour: Octave's own mex.h for
// Octave, the project's declarations of MATLAB's libraries otherwise. The
// _700 names (32-bit dimensions and indices) are MATLAB's; for Octave they
// are small wrappers over its mwSize forms.
#ifndef KIV_MEX_TOOL_API_H
#define KIV_MEX_TOOL_API_H

#include "mex_api.h"

#ifdef KIV_FLAVOUR_OCTAVE
inline int mxGetString_700(const mxArray *array, char *buffer, int length)
{
    return mxGetString(array, buffer, static_cast<mwSize>(length));
}
inline mxArray *mxCreateCellMatrix_700(int m, int n) { return mxCreateCellMatrix(m, n); }
inline void mxSetCell_700(mxArray *cell, int index, mxArray *value) { mxSetCell(cell, index, value); }
inline mxArray *mxCreateStructMatrix_700(int m, int n, int field_count, const char **field_names)
{
    return mxCreateStructMatrix(m, n, field_count, field_names);
}
inline void mxSetField_700(mxArray *structure, int index, const char *field, mxArray *value)
{
    mxSetField(structure, index, field, value);
}
inline mxArray *mxGetCell_700(const mxArray *cell, int index) { return mxGetCell(cell, index); }
inline mxArray *mxGetField_700(const mxArray *structure, int index, const char *field)
{
    return mxGetField(structure, index, field);
}
inline mxArray *mxGetFieldByNumber_700(const mxArray *structure, int index, int field_number)
{
    return mxGetFieldByNumber(structure, index, field_number);
}
inline void mxSetFieldByNumber_700(mxArray *structure, int index, int field_number, mxArray *value)
{
    mxSetFieldByNumber(structure, index, field_number, value);
}
inline mxArray *mxCreateLogicalMatrix_700(int m, int n) { return mxCreateLogicalMatrix(m, n); }
#else
#include "matlab_tool_api.h"
#endif

#include <cstddef>

#include "wide_path.h"

// A char array's text as UTF-8 into `buffer` of `size` bytes, column-major,
// for a file name in any letters; false (and an empty text) when the array
// is no char array or its text does not fit whole.
inline bool utf8_text(const mxArray *array, char *buffer, std::size_t size)
{
    if (size == 0)
        return false;
    buffer[0] = '\0';
    if (!mxIsChar(array))
        return false;
#ifdef KIV_FLAVOUR_OCTAVE
    // Octave's char arrays hold the bytes of UTF-8 text themselves.
    if (mxGetString(array, buffer, static_cast<mwSize>(size)) == 0)
        return true;
    buffer[0] = '\0';
    return false;
#else
    // MATLAB's hold UTF-16: mxGetString would give the local code page, as
    // mxArrayToString did before R2022a.
    return kiv_text::utf16_to_utf8(mxGetChars(array), mxGetNumberOfElements(array), buffer, size);
#endif
}

#endif
