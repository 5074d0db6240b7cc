// What libmx and libmex share and tests do not see: the array itself, and
// the landing place that a MATLAB error jumps to.
#ifndef KIV_MX_INTERNAL_H
#define KIV_MX_INTERNAL_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mexhost.h"

// Definitions of MATLAB's own functions carry this; their declarations in
// matlab_api.h stay as MATLAB's headers have them.
#if defined(_WIN32)
#define KIV_MATLAB_EXPORT __declspec(dllexport)
#else
#define KIV_MATLAB_EXPORT __attribute__((visibility("default")))
#endif

// One 2-D array. Every data area holds exactly as many elements as the
// array has (nzmax for a sparse one) and is nullptr when that is zero.
struct mxArray_tag {
    host::Class type;
    bool sparse;
    int rows;
    int columns;
    void *real;           // elements of the class's own type
    void *imaginary;      // nullptr for a real array
    std::size_t nzmax;    // sparse: stored elements
    std::size_t *ir;      // sparse: row of each stored element
    std::size_t *jc;      // sparse: columns + 1 starts into ir and real
    mxArray **elements;   // cell: rows * columns arrays owned by the cell
    std::uint64_t serial;  // order of making, for what a call made
    // A struct is a container like a cell: `elements` holds rows * columns
    // * field_count arrays, element by element, each element's fields in
    // order. Unset slots of a cell or struct are nullptr.
    bool structure = false;
    int field_count = 0;
    std::string *field_names = nullptr;
};

namespace host {
namespace detail {

// Serial number the next array will get.
KIV_HOST_API std::uint64_t next_serial();

// Destroys every live array made at or after `first`, except those in `keep`.
KIV_HOST_API void destroy_made_since(std::uint64_t first, mxArray *const *keep, std::size_t keep_count);

// Frees the memory mxArrayToString gave during a call and the MEX
// function did not free, as MATLAB does when the call ends.
KIV_HOST_API void free_call_memory();

// Where a MATLAB error raised now goes: a jump to `jump`, or, when that is
// null, the host's exception, which call_catching catches. enter()
// returns the landing it replaces, for leave() to put back.
struct Landing {
    std::jmp_buf *jump;
};
KIV_HOST_API Landing *enter(Landing *landing);
KIV_HOST_API void leave(Landing *previous);

// Calls the function with a landing for the host's exception; false when
// a MATLAB error ended it. The exception's type is known to libmx alone.
KIV_HOST_API bool call_catching(MexFunction function, int nlhs, mxArray **outputs, int nrhs, const mxArray **inputs);

// Raises a MATLAB error: keeps identifier (nullptr for none) and message,
// then jumps to the landing or throws, or prints and aborts when there is
// no landing.
[[noreturn]] KIV_HOST_API void raise(const char *identifier, const char *message);

// The identifier and message of the last error raised.
KIV_HOST_API const char *last_identifier();
KIV_HOST_API const char *last_message();

}  // namespace detail
}  // namespace host

#endif
