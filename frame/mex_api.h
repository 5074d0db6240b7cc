/* The host API for one build flavour: Octave's own header for Octave,
 * the project's declarations for MATLAB's libraries otherwise. */
#ifndef KIV_MEX_API_H
#define KIV_MEX_API_H

#ifdef KIV_FLAVOUR_OCTAVE
#include <mex.h>
/* Octave has only the size_t-dimension form; the gateways' dimensions are
 * never negative when they get here. */
inline mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity)
{
    return mxCreateDoubleMatrix(m, n, complexity);
}
#else
#include "matlab_api.h"
#endif

#endif
