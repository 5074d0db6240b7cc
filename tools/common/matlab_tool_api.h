/* The functions of MATLAB's libmx and libmex beyond the gateways' few that
 * the project's tools (kivsim, kivtrace) call: strings, cells, structs,
 * logicals, sizes and warnings. Declared
 * as MATLAB exports them, C linkage, by name; the _700 forms are those of
 * 32-bit dimensions and indices, as the gateways' mxCreateDoubleMatrix_700.
 * The gateways never include this. A tool calls only those that
 * host/libmx.def and host/libmex.def list, the names that MATLAB's own mex
 * writes (the Windows import libraries and tests/check_deliverables.sh hold
 * it so): mxIsEmpty, mxGetFieldByNumber_700, mxGetNumberOfFields,
 * mxGetFieldNameByNumber, mxGetFieldNumber and mxCreateLogicalMatrix_700
 * are declared for the stand-in host, which serves them, alone. */
#ifndef KIV_MATLAB_TOOL_API_H
#define KIV_MATLAB_TOOL_API_H

#include <stdint.h>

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
/* Text. A char array holds UTF-16 code units. mxGetString gives the local
 * code page (Windows' ANSI code page: letters outside it are lost);
 * mxArrayToString UTF-8 since R2022a and the local code page before;
 * mxArrayToUTF8String UTF-8; mxGetChars the code units themselves. The
 * two mxArrayTo functions give NULL for an array that is no char array,
 * and memory that mxFree frees. */
#ifdef __cplusplus
typedef char16_t mxChar;
#else
typedef uint16_t mxChar;
#endif
mxChar *mxGetChars(const mxArray *array);  /* NULL for an array that is no char array */
char *mxArrayToString(const mxArray *array);
char *mxArrayToUTF8String(const mxArray *array);
void mxFree(void *memory);
/* A 1 x n char row of UTF-8 text (or, text that is not UTF-8, of the
 * local code page). */
mxArray *mxCreateString(const char *text);
mxArray *mxCreateDoubleScalar(double value);
mxArray *mxCreateCellMatrix_700(int m, int n);  /* empty cells */
/* The cell takes `value` over; index counts elements column-major from 0. */
void mxSetCell_700(mxArray *cell, int index, mxArray *value);
mxArray *mxCreateStructMatrix_700(int m, int n, int field_count, const char **field_names);
/* The struct takes `value` over, as element `index`'s field `field`. */
void mxSetField_700(mxArray *structure, int index, const char *field, mxArray *value);

typedef bool mxLogical;

bool mxIsStruct(const mxArray *array);
bool mxIsCell(const mxArray *array);
bool mxIsLogical(const mxArray *array);
bool mxIsEmpty(const mxArray *array);
/* Element `index` (column-major, from 0) of a cell; NULL when it is unset
 * or index is outside the cell. The cell keeps it. */
mxArray *mxGetCell_700(const mxArray *cell, int index);
/* Field `field` of element `index` of a struct; NULL when it is unset, or
 * there is no such field or element. The struct keeps it. */
mxArray *mxGetField_700(const mxArray *structure, int index, const char *field);
mxArray *mxGetFieldByNumber_700(const mxArray *structure, int index, int field_number);
void mxSetFieldByNumber_700(mxArray *structure, int index, int field_number, mxArray *value);
int mxGetNumberOfFields(const mxArray *structure);
/* The name of field `field_number` (from 0); NULL when there is none. */
const char *mxGetFieldNameByNumber(const mxArray *structure, int field_number);
/* The number of field `field`, from 0; -1 when there is none. */
int mxGetFieldNumber(const mxArray *structure, const char *field);
mxArray *mxCreateLogicalMatrix_700(int m, int n);  /* all false */
mxArray *mxCreateLogicalScalar(bool value);
mxLogical *mxGetLogicals(const mxArray *array);  /* NULL for an array of another class */
/* Frees an array and all it holds. */
void mxDestroyArray(mxArray *array);
/* Memory that MATLAB frees itself when the MEX function returns or
 * fails, unless given back with mxFree first. Running out of memory
 * raises a MATLAB error. mxFree (above) gives it back. */
void *mxMalloc(size_t bytes);

/* libmex: prints a warning and returns. On Windows it is declared
 * imported, so that &mexWarnMsgIdAndTxt reads the import table and gives
 * the function in libmex.dll itself, not the jump to it inside the MEX
 * file: kivsim hands that address to the simulated board, which outlives
 * kivsim being cleared from memory. */
#if defined(_WIN32) && !defined(KIV_HOST_BUILD)
__declspec(dllimport)
#endif
void mexWarnMsgIdAndTxt(const char *identifier, const char *format, ...);
/* Prints to the command window; evaluates a command (drawnow, to show
 * what was printed at once). */
int mexPrintf(const char *format, ...);
int mexEvalString(const char *command);

#ifdef __cplusplus
}
#endif

#endif
