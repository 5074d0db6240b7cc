/* The functions of MATLAB's libmx beyond the gateways' few that the
 * project's tools (kivsim) call: strings, cells, structs and sizes. Declared
 * as MATLAB exports them, C linkage, by name; the _700 forms are those of
 * 32-bit dimensions and indices, as the gateways' mxCreateDoubleMatrix_700.
 * The gateways never include this. */
#ifndef KIV_MATLAB_TOOL_API_H
#define KIV_MATLAB_TOOL_API_H

#include "matlab_api.h"

#ifdef __cplusplus
extern "C" {
#endif

bool mxIsChar(const mxArray *array);
bool mxIsComplex(const mxArray *array);
size_t mxGetM(const mxArray *array);  /* rows */
size_t mxGetN(const mxArray *array);  /* columns */
/* Copies the characters into buffer, at most length - 1 of them and a
 * terminating NUL; returns 0, or 1 when they did not all fit or the array
 * is no char array. */
int mxGetString_700(const mxArray *array, char *buffer, int length);
mxArray *mxCreateString(const char *text);  /* a 1 x n char row */
mxArray *mxCreateDoubleScalar(double value);
mxArray *mxCreateCellMatrix_700(int m, int n);  /* empty cells */
/* The cell takes `value` over; index counts elements column-major from 0. */
void mxSetCell_700(mxArray *cell, int index, mxArray *value);
mxArray *mxCreateStructMatrix_700(int m, int n, int field_count, const char **field_names);
/* The struct takes `value` over, as element `index`'s field `field`. */
void mxSetField_700(mxArray *structure, int index, const char *field, mxArray *value);

#ifdef __cplusplus
}
#endif

#endif
