// The stand-in MATLAB host, as tests use it: arrays of every class the
// gateways may meet, each allocated at its exact size (so a sanitizer sees
// any read past it), a loader for built MEX files, and a call that turns
// a MATLAB error raised by the gateway into a result instead of returning
// into the gateway. MATLAB's own API (mxGetScalar, mexErrMsgTxt, ...) is
// exported by libmx and libmex under MATLAB's names; see matlab_api.h.
#ifndef KIV_MEXHOST_H
#define KIV_MEXHOST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "matlab_api.h"
#include "matlab_tool_api.h"

#if defined(_WIN32) && defined(KIV_HOST_BUILD)
#define KIV_HOST_API __declspec(dllexport)
#elif defined(_WIN32)
#define KIV_HOST_API __declspec(dllimport)
#else
#define KIV_HOST_API __attribute__((visibility("default")))
#endif

namespace host {

enum class Class { Double, Single, Int32, Char, Logical, Cell };

// The most elements the host gives one array (1 GiB of doubles). A larger
// request fails as MATLAB fails when memory runs out: mxCreateDoubleMatrix_700
// raises an out-of-memory error, the make_ functions throw std::bad_alloc.
constexpr std::size_t max_elements = std::size_t(1) << 27;

// Making arrays. Values are given in column-major order and converted to
// the class; a complex array takes a second list for the imaginary part.
KIV_HOST_API mxArray *make_scalar(double value);
KIV_HOST_API mxArray *make_double(int rows, int columns, const std::vector<double> &values);
KIV_HOST_API mxArray *make_complex(int rows, int columns, const std::vector<double> &real,
                                   const std::vector<double> &imaginary);
KIV_HOST_API mxArray *make_class(Class type, int rows, int columns, const std::vector<double> &values);
// A sparse double matrix holding `values` at the given (row, column) places, both from 0.
KIV_HOST_API mxArray *make_sparse(int rows, int columns, const std::vector<int> &row_of,
                                  const std::vector<int> &column_of, const std::vector<double> &values);
KIV_HOST_API void destroy(mxArray *array);

// Looking at arrays.
KIV_HOST_API bool is_real_double(const mxArray *array);  // full, real, class double
KIV_HOST_API int rows(const mxArray *array);
KIV_HOST_API int columns(const mxArray *array);
KIV_HOST_API std::vector<double> values(const mxArray *array);  // real part, column-major

// How a MATLAB error (mexErrMsgTxt, mexErrMsgIdAndTxt, an output that
// mxCreateDoubleMatrix_700 cannot make) leaves the MEX function: MATLAB's
// two mechanisms.
enum class ErrorMode {
    jump,       // longjmp back to host::call, past the MEX function's frames: their destructors do not run
    exception,  // a C++ exception of the host's own type, not derived from std::exception, that unwinds
                // the MEX function's frames (running their destructors) and that host::call catches
};
// The mode of every later call; jump until set.
KIV_HOST_API void set_error_mode(ErrorMode mode);
KIV_HOST_API ErrorMode error_mode();

// Which release's strings the host models. Char arrays hold UTF-16 code
// units in both, and mxGetString gives the local code page (Windows' ANSI
// code page; UTF-8 on Linux). mxArrayToString gives UTF-8 as MATLAB does
// since R2022a, or the local code page as before; mxCreateString takes
// UTF-8 (and text that is not UTF-8 in the local code page), or only the
// local code page as before. Starts as utf8, or as local_code_page when
// the environment has KIV_HOST_OLD_STRINGS=1.
enum class Strings { utf8, local_code_page };
KIV_HOST_API void set_strings(Strings strings);
KIV_HOST_API Strings strings();

// Strings, cells and structs, as kivsim makes them (see matlab_tool_api.h).
// make_string takes UTF-8 (it throws std::invalid_argument for other bytes)
// and text gives UTF-8, a lone surrogate as U+FFFD.
KIV_HOST_API mxArray *make_string(const std::string &text);  // a 1 x n char row
// An environment variable's value in UTF-8, as make_string takes it; ""
// when unset. On Windows it comes from the wide environment, since the
// ANSI one has lost every letter outside the code page.
KIV_HOST_API std::string environment(const char *name);
KIV_HOST_API bool is_char(const mxArray *array);
KIV_HOST_API bool is_cell(const mxArray *array);
KIV_HOST_API bool is_struct(const mxArray *array);
KIV_HOST_API std::string text(const mxArray *array);  // a char array's characters, column-major
// Element `index` (column-major, from 0) of a cell; nullptr when unset.
KIV_HOST_API const mxArray *cell(const mxArray *array, std::size_t index);
KIV_HOST_API std::vector<std::string> field_names(const mxArray *array);
// Field `name` of element `index` of a struct; nullptr when unset.
KIV_HOST_API const mxArray *field(const mxArray *array, const std::string &name, std::size_t index = 0);

// What the host has seen since the last reset_counts().
struct Counts {
    uint64_t scalar_reads;   // mxGetScalar
    uint64_t data_reads;     // mxGetPr
    uint64_t size_reads;     // mxGetNumberOfElements, mxIsDouble, mxIsSparse
    uint64_t arrays_made;    // mxCreateDoubleMatrix_700
    uint64_t arrays_alive;   // made by anyone and not yet destroyed
    uint64_t memory_alive;   // blocks of mxMalloc not yet freed (a call's are freed when it ends)
};
KIV_HOST_API Counts counts();
KIV_HOST_API void reset_counts();

// A warning that a MEX function raised with mexWarnMsgIdAndTxt.
struct Warning {
    std::string identifier;
    std::string message;
};

// The outcome of one call of a MEX function.
struct Result {
    bool failed = false;             // the gateway raised a MATLAB error
    std::string identifier;          // empty for mexErrMsgTxt
    std::string message;
    std::vector<mxArray *> outputs;  // max(1, nlhs) slots as the gateway left them; the caller destroys them
    std::vector<Warning> warnings;   // in the order raised, also when the call failed afterwards
    std::string printed;             // what mexPrintf printed, in order
};

using MexFunction = void (*)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// Calls one MEX function as MATLAB does: max(1, nlhs) output slots, all
// empty; exactly inputs.size() input slots. On an error the arrays made
// during the call are destroyed, as MATLAB does, and no output is kept.
KIV_HOST_API Result call(MexFunction function, int nlhs, const std::vector<const mxArray *> &inputs);

// A loaded MEX file. Loading fails (with a message) when the file cannot
// be opened or exports no mexFunction.
class KIV_HOST_API Module {
public:
    explicit Module(const std::string &path);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;
    MexFunction function() const { return function_; }
    Result call(int nlhs, const std::vector<const mxArray *> &inputs) const { return host::call(function_, nlhs, inputs); }

private:
    void *handle_;
    MexFunction function_;
};

}  // namespace host

#endif
