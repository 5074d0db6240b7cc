// libmx of the stand-in host: the arrays, the registry of live arrays, the
// counts of API reads, and MATLAB's matrix functions under their C names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "mx_internal.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host {
namespace {

// Every array made by anyone and not yet destroyed. Cell elements belong
// to their cell and are not listed on their own.
std::unordered_set<mxArray *> &live()
{
    // Built on first use, so it is ready even for an array made while other files' static objects
    // are being set up.
    static std::unordered_set<mxArray *> arrays;
    return arrays;
}

// Memory from mxMalloc not yet given back; MATLAB frees what a MEX
// function leaves of it when the function returns or fails.
std::unordered_set<void *> &heap()
{
    static std::unordered_set<void *> blocks;
    return blocks;
}

// The serial the next listed array gets. It only grows, so host::call can note it before a call
// and later tell the arrays made since from the older ones.
std::uint64_t serial_counter = 0;
// The arrays_alive member is not kept up here; counts() fills it from the live set when asked.
Counts tally{};

ErrorMode mode = ErrorMode::jump;
// Where raise() sends an error: the innermost host call in progress, or nullptr when there is
// none. It points into that call's own stack frame, so the frame must put the previous value back
// before it ends.
detail::Landing *landing = nullptr;
// The text of the last error is kept outside the frames that raise it, because those frames are
// gone by the time host::call reads it.
std::string error_identifier;
std::string error_message;

// A MATLAB error on its way to call_catching in the exception mode. It
// carries nothing (the error is kept above) and derives from nothing, so
// that no handler but a catch (...) meets it on the way.
struct MatlabError {};

// Ends the process instead of raising a MATLAB error, so a misuse of the API cannot come back from
// host::call looking like an ordinary failed Result.
[[noreturn]] void fatal(const char *function, const char *what)
{
    std::fprintf(stderr, "stand-in host: %s: %s\n", function, what);
    std::fflush(stderr);
    std::abort();
}

// Declared ahead because checked() needs it, while its body needs container_slots().
bool held_inside(const mxArray *container, const mxArray *array);

// An array handed to the API must be one the host holds, on its own or
// inside a cell or struct: anything else is a fault of the caller (a
// destroyed or never-made array).
const mxArray *checked(const mxArray *array, const char *function)
{
    // Null is turned away first: an unset slot is nullptr too, and must not count as an array that
    // is held.
    if (array == nullptr)
        fatal(function, "null array");
    // The lookup compares addresses and does not read the array, so a pointer to freed memory can
    // be tested. The const_cast is there because the set stores non-const pointers.
    if (live().count(const_cast<mxArray *>(array)) == 0) {
        // The slow path, taken when the array is not listed itself: all live containers are
        // searched to their full depth. Reading many elements of a large cell through the API
        // therefore costs a search each time.
        bool held = false;
        for (const mxArray *container : live())
            held = held || held_inside(container, array);
        if (!held)
            fatal(function, "not an array the host holds (destroyed, or never made)");
    }
    return array;
}

// Data areas, typed by class, of exactly `count` elements (nullptr for none), zero-filled.
template <typename T>
void *area(std::size_t count)
{
    // The trailing parentheses zero the elements. An empty array has no data area at all, so code
    // that reads element 0 must test for nullptr first, as mxGetScalar does.
    return count == 0 ? nullptr : new T[count]();
}

// A cell or struct gets nullptr here, since its slots live in the elements member. The cases must
// match those of release(), which has to delete through the same type that was allocated.
void *allocate(Class type, std::size_t count)
{
    switch (type) {
    case Class::Double: return area<double>(count);
    case Class::Single: return area<float>(count);
    case Class::Int32: return area<std::int32_t>(count);
    case Class::Char: return area<std::uint16_t>(count);
    case Class::Logical: return area<bool>(count);
    case Class::Cell: break;
    }
    return nullptr;
}

// Picks the type the area was allocated with, as delete[] through another type is undefined. A
// null area, from an empty or a real array, is accepted.
void release(Class type, void *data)
{
    switch (type) {
    case Class::Double: delete[] static_cast<double *>(data); break;
    case Class::Single: delete[] static_cast<float *>(data); break;
    case Class::Int32: delete[] static_cast<std::int32_t *>(data); break;
    case Class::Char: delete[] static_cast<std::uint16_t *>(data); break;
    case Class::Logical: delete[] static_cast<bool *>(data); break;
    case Class::Cell: break;
    }
}

// Widens one stored value to double, which is exact for these classes. There is no bounds check:
// the index must lie inside the data area, and for a sparse array it counts stored values, not
// matrix places.
double element(Class type, const void *data, std::size_t index)
{
    switch (type) {
    case Class::Double: return static_cast<const double *>(data)[index];
    case Class::Single: return static_cast<const float *>(data)[index];
    case Class::Int32: return static_cast<const std::int32_t *>(data)[index];
    case Class::Char: return static_cast<const std::uint16_t *>(data)[index];
    case Class::Logical: return static_cast<const bool *>(data)[index] ? 1.0 : 0.0;
    case Class::Cell: break;
    }
    return 0.0;
}

// Rounds to nearest (halves away from zero) and saturates, NaN giving 0,
// as MATLAB converts doubles to its integer classes.
template <typename T>
T saturate(double value)
{
    // NaN has to leave here: it fails both limit comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    // For example 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(value);
    // The limits are tested on the double before the cast, which is undefined out of range. With
    // 16 unsigned bits, -3 gives 0 and 70000 gives 65535.
    if (rounded <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(rounded);
}

// MATLAB's single(): the nearest float, and an infinity of the value's
// sign where it rounds past the largest float. A cast is undefined there,
// so such a value is cast at a quarter of its size (exact, in range) and
// multiplied back in float arithmetic, which rounds to infinity past the
// top. The host has a rule of its own, not the gateways' conversion: a
// fault shared by both would hide in the tests.
float to_float(double value)
{
    // Written as a negated "greater than" so that NaN, for which the comparison is false, takes
    // the plain cast.
    if (!(std::fabs(value) > std::numeric_limits<float>::max()))  // NaN too: it stays NaN
        return static_cast<float>(value);
    // From 2^129 on, infinities included, the result is certain. Below that a quarter of the value
    // is under 2^127 and can be cast.
    if (std::fabs(value) >= 0x1p129)
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    // For 2^128 the quarter is 2^126, and times 4 it overflows to infinity. A value barely above
    // the largest float has a quarter that rounds to a quarter of that float, and comes back as
    // the largest float.
    return static_cast<float>(value / 4) * 4.0f;
}

// The counterpart of element(): converts a double to the class and writes it, with no bounds
// check. NaN becomes 0 in the integer and char classes, but true as a logical, since it differs
// from zero. Cells are left alone; make_class fills them itself.
void store(Class type, void *data, std::size_t index, double value)
{
    switch (type) {
    case Class::Double: static_cast<double *>(data)[index] = value; break;
    case Class::Single: static_cast<float *>(data)[index] = to_float(value); break;
    case Class::Int32: static_cast<std::int32_t *>(data)[index] = saturate<std::int32_t>(value); break;
    case Class::Char: static_cast<std::uint16_t *>(data)[index] = saturate<std::uint16_t>(value); break;
    case Class::Logical: static_cast<bool *>(data)[index] = value != 0.0; break;
    case Class::Cell: break;
    }
}

std::size_t element_count(int rows, int columns)
{
    // Tested before the conversion to size_t, which would turn a negative dimension into a huge
    // one.
    if (rows < 0 || columns < 0)
        throw std::invalid_argument("stand-in host: negative dimension");
    // Multiplied as size_t because the product of two ints may not fit an int. The limit itself is
    // allowed: 16384 x 8192 is exactly 2^27 elements and passes, 16384 x 8193 throws.
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    if (count > max_elements)
        throw std::bad_alloc();
    return count;
}

void require_count(const std::vector<double> &values, std::size_t count, const char *what)
{
    if (values.size() != count)
        throw std::invalid_argument(std::string("stand-in host: ") + what + " do not match the dimensions");
}

// The arrays a cell or struct holds room for.
std::size_t container_slots(const mxArray *array)
{
    // A struct keeps one slot for each field of each element: 2 x 3 with 4 fields has 24 slots,
    // and a struct without fields has none. The creating functions have already bounded these
    // products.
    const std::size_t count = static_cast<std::size_t>(array->rows) * static_cast<std::size_t>(array->columns);
    return array->structure ? count * static_cast<std::size_t>(array->field_count) : count;
}

// Is `array` an element of `container`, or of a container inside it?
bool held_inside(const mxArray *container, const mxArray *array)
{
    // Cells and structs share Class::Cell, so this one test lets both through and stops at arrays
    // that hold no others.
    if (container->type != Class::Cell)
        return false;
    const std::size_t count = container_slots(container);
    for (std::size_t i = 0; i < count; ++i) {
        const mxArray *element = container->elements[i];
        // The address is compared before going deeper, and the array looked for is not read
        // itself, so checked() may pass a pointer that is no longer valid.
        if (element != nullptr && (element == array || held_inside(element, array)))
            return true;
    }
    return false;
}

// Frees the array together with everything nested in it. It does not touch the live set, so a
// listed array must be taken off the list first, as destroy() does.
void free_array(mxArray *array)
{
    if (array->type == Class::Cell) {
        const std::size_t count = container_slots(array);
        for (std::size_t i = 0; i < count; ++i)
            if (array->elements[i] != nullptr)
                free_array(array->elements[i]);
        // The slots go after the loop above has freed what they point to.
        delete[] array->elements;
        delete[] array->field_names;
    }
    release(array->type, array->real);
    release(array->type, array->imaginary);
    delete[] array->ir;
    delete[] array->jc;
    delete array;
}

// A full array with zeroed data, not yet listed.
mxArray *new_full(Class type, int rows, int columns, bool complex)
{
    // Computed before anything is allocated, so dimensions that are refused throw with nothing to
    // give back.
    const std::size_t count = element_count(rows, columns);
    mxArray *array = new mxArray{type, false, rows, columns, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0};
    try {
        if (type == Class::Cell) {
            if (count > 0)
                array->elements = new mxArray *[count]();
        } else {
            array->real = allocate(type, count);
            // When this second area cannot be had, the handler below frees the first one along
            // with the array.
            if (complex)
                array->imaginary = allocate(type, count);
        }
    } catch (...) {
        free_array(array);
        throw;
    }
    return array;
}

// Takes over the array at once: if it cannot be listed it is freed here and the exception goes on,
// so a caller must not free it again.
mxArray *listed(mxArray *array)
{
    try {
        live().insert(array);
    } catch (...) {
        free_array(array);
        throw;
    }
    // Serials follow the order of listing, which destroy_made_since() relies on. Arrays built
    // straight into a cell by make_class are not listed and get none.
    array->serial = serial_counter++;
    return array;
}

// The slot of field `field_number` of element `index`, or -1 when either is outside the struct.
std::ptrdiff_t field_slot(const mxArray *structure, int index, int field_number)
{
    // The fields of one element lie side by side: with 3 fields, field 1 of element 2 is in slot 2
    // * 3 + 1 = 7.
    const std::size_t count = static_cast<std::size_t>(structure->rows) * static_cast<std::size_t>(structure->columns);
    // The sign of the index is tested before its cast, since -1 would otherwise become a very
    // large number. An unknown field, -1 from field_number(), ends here as well.
    if (index < 0 || static_cast<std::size_t>(index) >= count || field_number < 0 ||
        field_number >= structure->field_count)
        return -1;
    return static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * static_cast<std::size_t>(structure->field_count) +
                                       static_cast<std::size_t>(field_number));
}

int field_number(const mxArray *structure, const char *field)
{
    // A null name skips the loop and gives -1. If a name occurs twice the first one wins.
    for (int f = 0; field != nullptr && f < structure->field_count; ++f)
        if (structure->field_names[f] == field)
            return f;
    return -1;
}

}  // namespace

// ---- Making and destroying ----

mxArray *make_scalar(double value)
{
    return make_double(1, 1, {value});
}

mxArray *make_double(int rows, int columns, const std::vector<double> &values)
{
    return make_class(Class::Double, rows, columns, values);
}

mxArray *make_complex(int rows, int columns, const std::vector<double> &real, const std::vector<double> &imaginary)
{
    const std::size_t count = element_count(rows, columns);
    // Both lists are checked before the array exists, because no handler here would free it.
    require_count(real, count, "real values");
    require_count(imaginary, count, "imaginary values");
    mxArray *array = new_full(Class::Double, rows, columns, true);
    std::copy(real.begin(), real.end(), static_cast<double *>(array->real));
    std::copy(imaginary.begin(), imaginary.end(), static_cast<double *>(array->imaginary));
    return listed(array);
}

mxArray *make_class(Class type, int rows, int columns, const std::vector<double> &values)
{
    const std::size_t count = element_count(rows, columns);
    require_count(values, count, "values");
    mxArray *array = new_full(type, rows, columns, false);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            // new_full() leaves the slots of a cell empty, so its elements are made here. They
            // stay off the live list because the cell owns them.
            if (type == Class::Cell) {
                // Each element of a cell is a 1 x 1 double of the value.
                array->elements[i] = new_full(Class::Double, 1, 1, false);
                store(Class::Double, array->elements[i]->real, 0, values[i]);
            } else {
                store(type, array->real, i, values[i]);
            }
        }
    } catch (...) {
        // When a later element of a cell fails, the elements already made are freed with it; the
        // slots not yet filled are still null and are skipped.
        free_array(array);
        throw;
    }
    return listed(array);
}

mxArray *make_sparse(int rows, int columns, const std::vector<int> &row_of, const std::vector<int> &column_of,
                     const std::vector<double> &values)
{
    // Called for its checks alone: a negative or too large shape throws, and the count is not
    // needed.
    element_count(rows, columns);
    if (row_of.size() != values.size() || column_of.size() != values.size())
        throw std::invalid_argument("stand-in host: sparse rows, columns and values differ in length");

    // As MATLAB's sparse(): ordered by column then row, duplicates summed, zeros not stored.
    std::vector<std::tuple<int, int, double>> entries;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Places count from 0, so in a 3 x 2 matrix the rows run from 0 to 2 and the columns from
        // 0 to 1.
        if (row_of[i] < 0 || row_of[i] >= rows || column_of[i] < 0 || column_of[i] >= columns)
            throw std::invalid_argument("stand-in host: sparse index outside the matrix");
        // The column goes first in the tuple, which makes the sort below produce column-major
        // order.
        entries.emplace_back(column_of[i], row_of[i], values[i]);
    }
    // A stable sort keeps values for the same place in the order given, so they are also added in
    // that order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        // The value is left out of the comparison: a NaN among the values would break the ordering
        // that the sort requires.
        return std::make_pair(std::get<0>(a), std::get<1>(a)) < std::make_pair(std::get<0>(b), std::get<1>(b));
    });
    // After the sort, values for one place are neighbours, so comparing with the last merged entry
    // is enough. The values 2 and 3 at one place become a single entry of 5.
    std::vector<std::tuple<int, int, double>> merged;
    for (const auto &entry : entries) {
        if (!merged.empty() && std::get<0>(merged.back()) == std::get<0>(entry) &&
            std::get<1>(merged.back()) == std::get<1>(entry))
            std::get<2>(merged.back()) += std::get<2>(entry);
        else
            merged.push_back(entry);
    }
    // Done after the summing, so that 2 and -2 at one place, which add up to zero, leave no entry
    // either.
    merged.erase(std::remove_if(merged.begin(), merged.end(), [](const auto &e) { return std::get<2>(e) == 0.0; }),
                 merged.end());

    mxArray *array = new mxArray{Class::Double, true, rows, columns, nullptr, nullptr, merged.size(),
                                 nullptr, nullptr, nullptr, 0};
    try {
        array->real = allocate(Class::Double, merged.size());
        array->ir = merged.empty() ? nullptr : new std::size_t[merged.size()];
        // One more entry than there are columns, and made even when nothing is stored: values()
        // reads jc[c] and jc[c + 1] for each column.
        array->jc = new std::size_t[static_cast<std::size_t>(columns) + 1]();
        for (std::size_t k = 0; k < merged.size(); ++k) {
            static_cast<double *>(array->real)[k] = std::get<2>(merged[k]);
            array->ir[k] = static_cast<std::size_t>(std::get<1>(merged[k]));
            // Counts the values of a column one place further on, so that the running sum below
            // turns the counts into start positions.
            ++array->jc[std::get<0>(merged[k]) + 1];
        }
        // With columns holding 2, 0 and 1 values, jc goes from 0, 2, 0, 1 to 0, 2, 2, 3: column c
        // owns the stored values from jc[c] up to but not including jc[c + 1].
        for (int c = 0; c < columns; ++c)
            array->jc[c + 1] += array->jc[c];
    } catch (...) {
        free_array(array);
        throw;
    }
    return listed(array);
}

void destroy(mxArray *array)
{
    if (array == nullptr)
        return;
    // Taken off the list by address before the array is read, so destroying an array twice ends in
    // the message, not in a second free. An array inside a container is refused as well, because
    // it is not listed.
    if (live().erase(array) == 0)
        fatal("host::destroy", "not an array the host holds (destroyed twice, or never made)");
    free_array(array);
}

// ---- Looking at arrays ----

bool is_real_double(const mxArray *array)
{
    checked(array, "host::is_real_double");
    // A missing imaginary area is what marks an array as real.
    return array->type == Class::Double && !array->sparse && array->imaginary == nullptr;
}

int rows(const mxArray *array)
{
    return checked(array, "host::rows")->rows;
}

int columns(const mxArray *array)
{
    return checked(array, "host::columns")->columns;
}

std::vector<double> values(const mxArray *array)
{
    checked(array, "host::values");
    // This turns away structs too, since they have the same class.
    if (array->type == Class::Cell)
        throw std::invalid_argument("stand-in host: a cell has no values");
    const std::size_t count = static_cast<std::size_t>(array->rows) * static_cast<std::size_t>(array->columns);
    std::vector<double> result(count, 0.0);
    if (array->sparse) {
        // Expands the stored values into a full list whose other places stay zero. In a 3 x 2
        // matrix, a value at row 1, column 1 lands at 1 * 3 + 1 = 4.
        for (int c = 0; c < array->columns; ++c)
            for (std::size_t k = array->jc[c]; k < array->jc[c + 1]; ++k)
                result[static_cast<std::size_t>(c) * static_cast<std::size_t>(array->rows) + array->ir[k]] =
                    element(array->type, array->real, k);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            result[i] = element(array->type, array->real, i);
    }
    return result;
}

void set_error_mode(ErrorMode next)
{
    // A call already running is not affected: host::call looks at the mode once at its start, and
    // raise() goes by the landing set up then.
    mode = next;
}

ErrorMode error_mode()
{
    return mode;
}

Counts counts()
{
    Counts now = tally;
    now.arrays_alive = live().size();
    now.memory_alive = heap().size();
    return now;
}

void reset_counts()
{
    // Leaves arrays_alive unaffected, since counts() takes it afresh from the live set.
    tally = Counts{};
}

// ---- Shared with libmex ----

namespace detail {

std::uint64_t next_serial()
{
    // Reads the counter without advancing it: arrays listed from now on have this serial or a
    // higher one.
    return serial_counter;
}

void destroy_made_since(std::uint64_t first, mxArray *const *keep, std::size_t keep_count)
{
    std::vector<mxArray *> doomed;
    for (mxArray *array : live())
        if (array->serial >= first && std::find(keep, keep + keep_count, array) == keep + keep_count)
            doomed.push_back(array);
    for (mxArray *array : doomed)
        destroy(array);
    for (void *block : heap())
        std::free(block);
    heap().clear();
}

// Hands back the landing it replaces, which the caller must pass to leave(). That lets a host call
// run inside another, with errors after the inner one reaching the outer one again.
Landing *enter(Landing *next)
{
    Landing *previous = landing;
    landing = next;
    return previous;
}

void leave(Landing *previous)
{
    landing = previous;
}

bool call_catching(MexFunction function, int nlhs, mxArray **outputs, int nrhs, const mxArray **inputs)
{
    // A landing without a jump buffer tells raise() to throw. MatlabError is private to this file,
    // so the matching handler has to be here too.
    Landing thrown{nullptr};
    Landing *const previous = enter(&thrown);
    try {
        function(nlhs, outputs, nrhs, inputs);
    } catch (const MatlabError &) {
        leave(previous);
        return false;
    } catch (...) {
        // The landing is restored for foreign exceptions as well; otherwise it would go on
        // pointing into this finished frame.
        leave(previous);
        throw;
    }
    leave(previous);
    return true;
}

void raise(const char *identifier, const char *message)
{
    // Both texts are copied before control leaves, since the message may sit in a local buffer of
    // the function that raised it, as in mxCreateDoubleMatrix_700. A null identifier, which
    // mexErrMsgTxt passes, is stored as empty.
    error_identifier = identifier == nullptr ? "" : identifier;
    error_message = message == nullptr ? "" : message;
    // Without a host call in progress there is no place to return to, and the MATLAB functions
    // that call this must not return either.
    if (landing == nullptr) {
        std::fprintf(stderr, "MATLAB error raised outside a host call: %s%s%s\n", error_identifier.c_str(),
                     error_identifier.empty() ? "" : ": ", error_message.c_str());
        std::fflush(stderr);
        std::abort();
    }
    if (landing->jump == nullptr)
        throw MatlabError{};
    // Makes the setjmp in host::call's run() return 1. Frames in between are dropped without
    // running destructors, so functions that call raise() should hold no object that needs one.
    std::longjmp(*landing->jump, 1);
}

const char *last_identifier()
{
    // Points into the stored string, which the next error overwrites, so host::call copies it into
    // its Result.
    return error_identifier.c_str();
}

const char *last_message()
{
    return error_message.c_str();
}

}  // namespace detail
}  // namespace host

// ---- MATLAB's matrix functions ----

using host::Class;

extern "C" KIV_MATLAB_EXPORT double mxGetScalar(const mxArray *array)
{
    host::checked(array, "mxGetScalar");
    ++host::tally.scalar_reads;
    // Containers and empty arrays have no real data to read, and give 0.
    if (array->type == Class::Cell || array->real == nullptr)
        return 0.0;
    if (array->sparse) {
        // As MATLAB documents: the first nonzero element in storage order, 0 when there is none.
        for (std::size_t k = 0; k < array->nzmax; ++k) {
            const double value = host::element(array->type, array->real, k);
            if (value != 0.0)
                return value;
        }
        return 0.0;
    }
    // The first element converted to double whatever the class, so a logical true gives 1. Of a
    // complex array this is the real part.
    return host::element(array->type, array->real, 0);
}

extern "C" KIV_MATLAB_EXPORT double *mxGetPr(const mxArray *array)
{
    // The cast converts nothing, so callers must ask for the class and sparsity first, as
    // kivsetwindow does. An empty array or a container gives nullptr.
    host::checked(array, "mxGetPr");
    ++host::tally.data_reads;
    // The raw real data whatever the class, as MATLAB's own mxGetPr.
    return static_cast<double *>(array->real);
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateDoubleMatrix_700(int m, int n, mxComplexity complexity)
{
    // A plain buffer instead of a std::string, because raise() may jump past this frame without
    // running destructors.
    char message[128];
    if (m < 0 || n < 0) {
        std::snprintf(message, sizeof message, "mxCreateDoubleMatrix_700: negative dimension (%d x %d).", m, n);
        host::detail::raise("host:negativeDimension", message);
    }
    // No MATLAB error may be raised from inside a handler: note the
    // failure, leave the handler, then raise.
    mxArray *array = nullptr;
    try {
        array = host::listed(host::new_full(Class::Double, m, n, complexity == mxCOMPLEX));
    } catch (...) {
        array = nullptr;
    }
    if (array == nullptr) {
        std::snprintf(message, sizeof message, "mxCreateDoubleMatrix_700: out of memory (%d x %d).", m, n);
        host::detail::raise("host:outOfMemory", message);
    }
    ++host::tally.arrays_made;
    return array;
}

extern "C" KIV_MATLAB_EXPORT void *mxMalloc(size_t bytes)
{
    // The same bound as an array's: more fails as memory running out does.
    void *block = bytes == 0 || bytes > host::max_elements * sizeof(double) ? nullptr : std::malloc(bytes);
    if (block == nullptr && bytes > 0) {
        char message[96];
        std::snprintf(message, sizeof message, "mxMalloc: out of memory (%zu bytes).", bytes);
        host::detail::raise("host:outOfMemory", message);
    }
    if (block != nullptr)
        host::heap().insert(block);
    return block;
}

extern "C" KIV_MATLAB_EXPORT size_t mxGetNumberOfElements(const mxArray *array)
{
    host::checked(array, "mxGetNumberOfElements");
    ++host::tally.size_reads;
    // The size of the whole matrix, also for a sparse one, whose data area may hold far fewer
    // values. For a struct it counts elements, not fields.
    return static_cast<size_t>(array->rows) * static_cast<size_t>(array->columns);
}

extern "C" KIV_MATLAB_EXPORT bool mxIsDouble(const mxArray *array)
{
    host::checked(array, "mxIsDouble");
    ++host::tally.size_reads;
    // True for a sparse matrix as well, which is why a caller that wants full data must also ask
    // mxIsSparse.
    return array->type == Class::Double;
}

extern "C" KIV_MATLAB_EXPORT bool mxIsSparse(const mxArray *array)
{
    host::checked(array, "mxIsSparse");
    ++host::tally.size_reads;
    return array->sparse;
}

// ==== Strings, cells, structs and sizes: what kivsim calls beyond the ====
// ==== gateways' functions, and the test helpers that look at them      ====

namespace host {
namespace {

// A container (cell or struct) or string of the given shape, listed; raises
// MATLAB's out-of-memory error, outside any handler, when it cannot be made.
mxArray *create_or_raise(const char *function, Class type, int rows, int columns, int field_count,
                         const char *const *field_names)
{
    char message[160];
    if (rows < 0 || columns < 0 || field_count < 0) {
        std::snprintf(message, sizeof message, "%s: negative dimension (%d x %d).", function, rows, columns);
        detail::raise("host:negativeDimension", message);
    }
    mxArray *array = nullptr;  // ours to free until listed() takes it
    mxArray *made = nullptr;
    try {
        const std::size_t count = element_count(rows, columns);
        // Divides instead of multiplying, so the test itself cannot overflow. With 4 fields, up to
        // 2^25 elements pass.
        if (field_count > 0 && count > max_elements / static_cast<std::size_t>(field_count))
            throw std::bad_alloc();
        array = new mxArray{type, false, rows, columns, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0};
        // A non-null list of names is what makes the container a struct, even when it has no
        // fields.
        if (field_names != nullptr) {
            array->structure = true;
            array->field_count = field_count;
            if (field_count > 0)
                array->field_names = new std::string[static_cast<std::size_t>(field_count)];
            // The names are copied, so the caller's strings need not outlive the call. A null name
            // becomes an empty one.
            for (int f = 0; f < field_count; ++f)
                array->field_names[f] = field_names[f] != nullptr ? field_names[f] : "";
        }
        if (type == Class::Cell) {
            if (container_slots(array) > 0)
                array->elements = new mxArray *[container_slots(array)]();
        } else {
            array->real = allocate(type, count);
        }
        // Ownership passes to listed() here. Clearing the pointer first keeps the handler below
        // from freeing an array that listed() has already freed.
        mxArray *taken = array;
        array = nullptr;
        made = listed(taken);  // frees it itself when it fails
    } catch (...) {
        if (array != nullptr)
            free_array(array);
        made = nullptr;
    }
    if (made == nullptr) {
        std::snprintf(message, sizeof message, "%s: out of memory (%d x %d).", function, rows, columns);
        detail::raise("host:outOfMemory", message);
    }
    ++tally.arrays_made;
    return made;
}

// Hands `value` (live, or nullptr) to `container`'s slot, freeing what was there.
void adopt(mxArray *container, std::size_t slot, mxArray *value, const char *function)
{
    // A null value skips the checks and simply empties the slot.
    if (value != nullptr) {
        checked(value, function);
        // checked() also accepts arrays nested in a container, so the list is asked again: an
        // array with two owners would be freed twice.
        if (live().count(value) == 0)
            fatal(function, "the array is inside a cell or struct already");
        // Without this the container would leave the live list to become its own element, and
        // nothing could destroy it any more.
        if (value == container)
            fatal(function, "an array cannot hold itself");
        // From here the caller must not destroy the value; its container frees it.
        live().erase(value);  // from now on part of its container
    }
    // The old element is freed at once, so pointers to it obtained earlier are no longer valid.
    if (container->elements[slot] != nullptr)
        free_array(container->elements[slot]);
    container->elements[slot] = value;
}

const mxArray *container(const mxArray *array, bool structure, const char *function)
{
    checked(array, function);
    // Cells and structs share a class and differ in the structure flag. The array is returned so
    // that a call can be chained onto the check.
    if (array->type != Class::Cell || array->structure != structure)
        fatal(function, structure ? "not a struct" : "not a cell");
    return array;
}

// ---- Text. A char array holds UTF-16 code units, as MATLAB's do; C text
// ---- is UTF-8 or the local code page (Windows' ANSI code page, UTF-8 on Linux).

constexpr std::uint32_t replacement = 0xFFFD;

// The code point at `text[at]`, moving `at` past it; U+FFFD, past one byte,
// for bytes that are not UTF-8 (an overlong form, a surrogate, past U+10FFFF,
// cut short).
std::uint32_t next_code_point(std::string_view text, std::size_t &at, bool &valid)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    static const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool whole = length > 0 && at + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        whole = (next >> 6) == 0x2;
        code = (code << 6) | (next & 0x3F);
    }
    if (!whole || code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        valid = false;
        ++at;
        return replacement;
    }
    at += length;
    return code;
}

void append_utf16(std::u16string &units, std::uint32_t code)
{
    if (code < 0x10000) {
        units.push_back(static_cast<char16_t>(code));
        return;
    }
    code -= 0x10000;
    units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

std::u16string utf16_of_utf8(std::string_view text, bool &valid)
{
    valid = true;
    std::u16string units;
    for (std::size_t at = 0; at < text.size();)
        append_utf16(units, next_code_point(text, at, valid));
    return units;
}

// The number of code units of the character at `units[at]`: 2 for a
// surrogate pair, else 1 (a lone surrogate is a character of its own).
std::size_t character_units(const std::uint16_t *units, std::size_t count, std::size_t at)
{
    return units[at] >= 0xD800 && units[at] <= 0xDBFF && at + 1 < count && units[at + 1] >= 0xDC00 &&
                   units[at + 1] <= 0xDFFF
               ? 2
               : 1;
}

// One character (1 or 2 code units) as UTF-8; a lone surrogate as U+FFFD.
std::string utf8_of_character(const std::uint16_t *units, std::size_t length)
{
    std::uint32_t code = units[0];
    if (length == 2)
        code = 0x10000 + ((code - 0xD800) << 10) + (units[1] - 0xDC00);
    else if (code >= 0xD800 && code <= 0xDFFF)
        code = replacement;
    std::string bytes;
    if (code < 0x80) {
        bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return bytes;
}

// One character in the local code page. On Windows, as Windows' own ANSI
// calls convert it: a letter the code page lacks becomes a near match
// (Ł as L) or '?'.
std::string local_of_character(const std::uint16_t *units, std::size_t length)
{
#if defined(_WIN32)
    wchar_t wide[2] = {static_cast<wchar_t>(units[0]), length == 2 ? static_cast<wchar_t>(units[1]) : L'\0'};
    char bytes[16];
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), bytes, sizeof bytes, nullptr, nullptr);
    return written > 0 ? std::string(bytes, static_cast<std::size_t>(written)) : std::string("?");
#else
    return utf8_of_character(units, length);
#endif
}

using Encoder = std::string (*)(const std::uint16_t *, std::size_t);

// A char array's characters, column-major, in one encoding; with a limit,
// only the whole characters that fit in `room` bytes, and `whole` says
// whether they all did.
std::string encoded(const mxArray *array, Encoder encode, std::size_t room, bool &whole)
{
    const std::uint16_t *units = static_cast<const std::uint16_t *>(array->real);
    const std::size_t count = static_cast<std::size_t>(array->rows) * static_cast<std::size_t>(array->columns);
    std::string result;
    whole = true;
    for (std::size_t at = 0; at < count;) {
        const std::size_t length = character_units(units, count, at);
        const std::string bytes = encode(units + at, length);
        if (result.size() + bytes.size() > room) {
            whole = false;
            break;
        }
        result += bytes;
        at += length;
    }
    return result;
}

std::string encoded(const mxArray *array, Encoder encode)
{
    bool whole = true;
    return encoded(array, encode, std::numeric_limits<std::size_t>::max(), whole);
}

// C text in the local code page as UTF-16.
std::u16string utf16_of_local(std::string_view text)
{
#if defined(_WIN32)
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::u16string();
    std::wstring wide(text.size(), L'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                            static_cast<int>(wide.size()));
    return std::u16string(wide.begin(), wide.begin() + (written > 0 ? written : 0));
#else
    bool valid = true;
    return utf16_of_utf8(text, valid);
#endif
}

Strings &strings_now()
{
    static Strings now = [] {
        const char *old = std::getenv("KIV_HOST_OLD_STRINGS");
        return old != nullptr && std::strcmp(old, "1") == 0 ? Strings::local_code_page : Strings::utf8;
    }();
    return now;
}

// Memory that mxArrayToString gives. What a MEX function is given during a
// call and does not free, MATLAB frees when the call ends; what is given
// outside a call is the caller's to free.
std::unordered_set<void *> &call_blocks()
{
    static std::unordered_set<void *> blocks;
    return blocks;
}

std::unordered_set<void *> &own_blocks()
{
    static std::unordered_set<void *> blocks;
    return blocks;
}

// A copy of `text` with its NUL, from the host's memory; nullptr when there is none.
char *allocated_copy(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    try {
        (landing != nullptr ? call_blocks() : own_blocks()).insert(copy);
    } catch (...) {
        std::free(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

void set_strings(Strings next)
{
    strings_now() = next;
}

Strings strings()
{
    return strings_now();
}

namespace detail {

void free_call_memory()
{
    for (void *block : call_blocks())
        std::free(block);
    call_blocks().clear();
}

}  // namespace detail

mxArray *make_string(const std::string &text)
{
    bool valid = true;
    const std::u16string units = utf16_of_utf8(text, valid);
    if (!valid)
        throw std::invalid_argument("stand-in host: make_string takes UTF-8");
    return make_class(Class::Char, 1, static_cast<int>(units.size()), std::vector<double>(units.begin(), units.end()));
}

std::string environment(const char *name)
{
#if defined(_WIN32)
    const std::wstring wide_name(name, name + std::strlen(name));
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), &value[0], static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size())
        return "";
    std::string utf8(4 * static_cast<std::size_t>(length) + 1, '\0');
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(length), &utf8[0],
                                          static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return utf8;
#else
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
#endif
}

bool is_char(const mxArray *array) { return checked(array, "host::is_char")->type == Class::Char; }

bool is_cell(const mxArray *array)
{
    checked(array, "host::is_cell");
    return array->type == Class::Cell && !array->structure;
}

bool is_struct(const mxArray *array)
{
    checked(array, "host::is_struct");
    return array->type == Class::Cell && array->structure;
}

std::string text(const mxArray *array)
{
    checked(array, "host::text");
    if (array->type != Class::Char)
        throw std::invalid_argument("stand-in host: not a char array");
    return encoded(array, utf8_of_character);
}

const mxArray *cell(const mxArray *array, std::size_t index)
{
    container(array, false, "host::cell");
    if (index >= container_slots(array))
        throw std::out_of_range("stand-in host: cell index past the end");
    // The element still belongs to the cell and lasts until its slot is replaced or the cell is
    // destroyed.
    return array->elements[index];
}

std::vector<std::string> field_names(const mxArray *array)
{
    container(array, true, "host::field_names");
    return std::vector<std::string>(array->field_names, array->field_names + array->field_count);
}

const mxArray *field(const mxArray *array, const std::string &name, std::size_t index)
{
    container(array, true, "host::field");
    const std::size_t count = static_cast<std::size_t>(array->rows) * static_cast<std::size_t>(array->columns);
    if (index >= count)
        throw std::out_of_range("stand-in host: struct index past the end");
    // A wrong index or name throws here, whereas mxGetField_700 answers both with nullptr, which
    // would look the same as an unset field.
    const int f = field_number(array, name.c_str());
    if (f < 0)
        throw std::invalid_argument("stand-in host: no field " + name);
    return array->elements[index * static_cast<std::size_t>(array->field_count) + static_cast<std::size_t>(f)];
}

}  // namespace host

extern "C" KIV_MATLAB_EXPORT bool mxIsChar(const mxArray *array)
{
    host::checked(array, "mxIsChar");
    ++host::tally.size_reads;
    return array->type == Class::Char;
}

extern "C" KIV_MATLAB_EXPORT bool mxIsComplex(const mxArray *array)
{
    host::checked(array, "mxIsComplex");
    ++host::tally.size_reads;
    return array->imaginary != nullptr;
}

extern "C" KIV_MATLAB_EXPORT size_t mxGetM(const mxArray *array)
{
    host::checked(array, "mxGetM");
    ++host::tally.size_reads;
    return static_cast<size_t>(array->rows);
}

extern "C" KIV_MATLAB_EXPORT size_t mxGetN(const mxArray *array)
{
    host::checked(array, "mxGetN");
    ++host::tally.size_reads;
    return static_cast<size_t>(array->columns);
}

extern "C" KIV_MATLAB_EXPORT int mxGetString_700(const mxArray *array, char *buffer, int length)
{
    host::checked(array, "mxGetString_700");
    ++host::tally.data_reads;
    if (buffer == nullptr || length <= 0)
        return 1;
    if (array->type != Class::Char) {
        buffer[0] = '\0';
        return 1;
    }
    // The local code page, whole characters only: a character of several
    // bytes is never cut.
    bool whole = true;
    const std::string local = host::encoded(array, host::local_of_character, static_cast<std::size_t>(length) - 1, whole);
    std::memcpy(buffer, local.c_str(), local.size() + 1);
    return whole ? 0 : 1;
}

extern "C" KIV_MATLAB_EXPORT mxChar *mxGetChars(const mxArray *array)
{
    host::checked(array, "mxGetChars");
    ++host::tally.data_reads;
    return array->type == Class::Char ? static_cast<mxChar *>(array->real) : nullptr;
}

extern "C" KIV_MATLAB_EXPORT char *mxArrayToUTF8String(const mxArray *array)
{
    host::checked(array, "mxArrayToUTF8String");
    ++host::tally.data_reads;
    return array->type == Class::Char ? host::allocated_copy(host::encoded(array, host::utf8_of_character)) : nullptr;
}

// UTF-8, as MATLAB gives it since R2022a; the local code page, as before,
// with host::Strings::local_code_page.
extern "C" KIV_MATLAB_EXPORT char *mxArrayToString(const mxArray *array)
{
    host::checked(array, "mxArrayToString");
    ++host::tally.data_reads;
    if (array->type != Class::Char)
        return nullptr;
    const host::Encoder encode =
        host::strings() == host::Strings::utf8 ? host::utf8_of_character : host::local_of_character;
    return host::allocated_copy(host::encoded(array, encode));
}

extern "C" KIV_MATLAB_EXPORT void mxFree(void *memory)
{
    if (memory == nullptr)
        return;
    if (host::call_blocks().erase(memory) == 0 && host::own_blocks().erase(memory) == 0 &&
        host::heap().erase(memory) == 0)
        host::fatal("mxFree", "not memory the host gave (freed twice, or never given)");
    std::free(memory);
}

// UTF-8, or, for text that is not UTF-8, the local code page, as MATLAB
// takes both; only the local code page with host::Strings::local_code_page.
extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateString(const char *text)
{
    // Static: a MATLAB error raised below jumps past this frame, which
    // then must hold nothing to free.
    static std::u16string units;
    const std::string_view bytes = text != nullptr ? text : "";
    bool valid = host::strings() == host::Strings::utf8;
    if (valid)
        units = host::utf16_of_utf8(bytes, valid);
    if (!valid)
        units = host::utf16_of_local(bytes);
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        host::detail::raise("host:outOfMemory", "mxCreateString: out of memory.");
    mxArray *array = host::create_or_raise("mxCreateString", Class::Char, 1, static_cast<int>(units.size()), 0, nullptr);
    std::copy(units.begin(), units.end(), static_cast<std::uint16_t *>(array->real));
    return array;
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateDoubleScalar(double value)
{
    mxArray *array = host::create_or_raise("mxCreateDoubleScalar", Class::Double, 1, 1, 0, nullptr);
    static_cast<double *>(array->real)[0] = value;
    return array;
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateCellMatrix_700(int m, int n)
{
    // The slots start out null, and mxGetCell_700 returns nullptr for them until they are set.
    return host::create_or_raise("mxCreateCellMatrix_700", Class::Cell, m, n, 0, nullptr);
}

extern "C" KIV_MATLAB_EXPORT void mxSetCell_700(mxArray *cell, int index, mxArray *value)
{
    host::container(cell, false, "mxSetCell_700");
    if (index < 0 || static_cast<std::size_t>(index) >= host::container_slots(cell))
        host::fatal("mxSetCell_700", "index outside the cell");
    // The cell takes over the value, and whatever the slot held before is freed.
    host::adopt(cell, static_cast<std::size_t>(index), value, "mxSetCell_700");
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateStructMatrix_700(int m, int n, int field_count,
                                                              const char **field_names)
{
    if (field_count > 0 && field_names == nullptr)
        host::fatal("mxCreateStructMatrix_700", "no field names");
    // create_or_raise() tells a struct from a cell by a non-null list of names, so a struct
    // without fields still needs a list to pass.
    static const char *const none[] = {nullptr};
    return host::create_or_raise("mxCreateStructMatrix_700", Class::Cell, m, n, field_count,
                                 field_count > 0 ? field_names : none);
}

extern "C" KIV_MATLAB_EXPORT void mxSetField_700(mxArray *structure, int index, const char *field, mxArray *value)
{
    host::container(structure, true, "mxSetField_700");
    const std::size_t count = static_cast<std::size_t>(structure->rows) * static_cast<std::size_t>(structure->columns);
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        host::fatal("mxSetField_700", "index outside the struct");
    const int f = host::field_number(structure, field);
    if (f < 0)
        host::fatal("mxSetField_700", "no such field");
    // Index and field have both been checked, so field_slot() cannot give -1 here and the cast is
    // exact.
    host::adopt(structure, static_cast<std::size_t>(host::field_slot(structure, index, f)), value, "mxSetField_700");
}

// ==== Reading structs and cells, logicals, and freeing: what kivtrace ====
// ==== and kivsim's replay call                                          ====

namespace host {
namespace {

bool is_class(const mxArray *array, const char *function, Class type, bool structure)
{
    // A destroyed or null array ends the process here instead of answering false.
    checked(array, function);
    ++tally.size_reads;
    return array->type == type && array->structure == structure;
}

}  // namespace
}  // namespace host

extern "C" KIV_MATLAB_EXPORT bool mxIsStruct(const mxArray *array)
{
    return host::is_class(array, "mxIsStruct", Class::Cell, true);
}

extern "C" KIV_MATLAB_EXPORT bool mxIsCell(const mxArray *array)
{
    return host::is_class(array, "mxIsCell", Class::Cell, false);
}

extern "C" KIV_MATLAB_EXPORT bool mxIsLogical(const mxArray *array)
{
    return host::is_class(array, "mxIsLogical", Class::Logical, false);
}

extern "C" KIV_MATLAB_EXPORT bool mxIsEmpty(const mxArray *array)
{
    host::checked(array, "mxIsEmpty");
    ++host::tally.size_reads;
    // Goes by the dimensions alone: a 1 x 1 struct without fields is not empty.
    return array->rows == 0 || array->columns == 0;
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxGetCell_700(const mxArray *cell, int index)
{
    host::container(cell, false, "mxGetCell_700");
    // Reading outside the cell gives nullptr, the same answer as an unset slot, while
    // mxSetCell_700 ends the process for such an index.
    if (index < 0 || static_cast<std::size_t>(index) >= host::container_slots(cell))
        return nullptr;
    return cell->elements[index];
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxGetFieldByNumber_700(const mxArray *structure, int index, int field_number)
{
    host::container(structure, true, "mxGetFieldByNumber_700");
    const std::ptrdiff_t slot = host::field_slot(structure, index, field_number);
    return slot < 0 ? nullptr : structure->elements[slot];
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxGetField_700(const mxArray *structure, int index, const char *field)
{
    host::container(structure, true, "mxGetField_700");
    // An unknown or null name becomes field number -1, which the called function answers with
    // nullptr.
    return mxGetFieldByNumber_700(structure, index, host::field_number(structure, field));
}

extern "C" KIV_MATLAB_EXPORT void mxSetFieldByNumber_700(mxArray *structure, int index, int field_number,
                                                        mxArray *value)
{
    host::container(structure, true, "mxSetFieldByNumber_700");
    const std::ptrdiff_t slot = host::field_slot(structure, index, field_number);
    // Tested before the cast to size_t, where -1 would become a slot far outside the struct.
    if (slot < 0)
        host::fatal("mxSetFieldByNumber_700", "index or field number outside the struct");
    host::adopt(structure, static_cast<std::size_t>(slot), value, "mxSetFieldByNumber_700");
}

extern "C" KIV_MATLAB_EXPORT int mxGetNumberOfFields(const mxArray *structure)
{
    return host::container(structure, true, "mxGetNumberOfFields")->field_count;
}

extern "C" KIV_MATLAB_EXPORT const char *mxGetFieldNameByNumber(const mxArray *structure, int field_number)
{
    host::container(structure, true, "mxGetFieldNameByNumber");
    if (field_number < 0 || field_number >= structure->field_count)
        return nullptr;
    // Points into the struct's own copy of the name, so it lasts as long as the struct does.
    return structure->field_names[field_number].c_str();
}

extern "C" KIV_MATLAB_EXPORT int mxGetFieldNumber(const mxArray *structure, const char *field)
{
    return host::field_number(host::container(structure, true, "mxGetFieldNumber"), field);
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateLogicalMatrix_700(int m, int n)
{
    // The data area starts zeroed, so the elements are false until written.
    return host::create_or_raise("mxCreateLogicalMatrix_700", Class::Logical, m, n, 0, nullptr);
}

extern "C" KIV_MATLAB_EXPORT mxArray *mxCreateLogicalScalar(bool value)
{
    mxArray *array = host::create_or_raise("mxCreateLogicalScalar", Class::Logical, 1, 1, 0, nullptr);
    static_cast<bool *>(array->real)[0] = value;
    return array;
}

extern "C" KIV_MATLAB_EXPORT mxLogical *mxGetLogicals(const mxArray *array)
{
    host::checked(array, "mxGetLogicals");
    ++host::tally.data_reads;
    // Gives nullptr for another class, and also for an empty logical array, which has no data
    // area.
    return array->type == Class::Logical ? static_cast<mxLogical *>(array->real) : nullptr;
}

extern "C" KIV_MATLAB_EXPORT void mxDestroyArray(mxArray *array)
{
    if (array == nullptr)
        return;
    host::checked(array, "mxDestroyArray");
    // checked() lets nested arrays through, so they are caught here with a message of their own
    // before destroy() would report them as destroyed twice or not made.
    if (host::live().count(array) == 0)
        host::fatal("mxDestroyArray", "the array is inside a cell or struct: its container frees it");
    host::destroy(array);
}
