/* The few functions of MATLAB's matrix (libmx) and MEX (libmex) libraries
 * that the gateways call, declared as MATLAB exports them: C linkage, by
 * name. The array type stays opaque; only the libraries look inside. */
#ifndef KIV_MATLAB_API_H
#define KIV_MATLAB_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* libmx */
double mxGetScalar(const mxArray *array);               /* first real element, as a double */
double *mxGetPr(const mxArray *array);                  /* the real double data */
mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity);
size_t mxGetNumberOfElements(const mxArray *array);
bool mxIsDouble(const mxArray *array);
bool mxIsSparse(const mxArray *array);

/* libmex: both raise a MATLAB error and never return. */
void mexErrMsgTxt(const char *message);
void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...);

#ifdef __cplusplus
}
#endif

#endif
