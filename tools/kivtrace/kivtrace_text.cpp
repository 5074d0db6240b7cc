// kivtrace_text(LOG, FILE): the lines of kivtrace('text'), a MEX file in
// kivtrace's private folder. Writes the calls of a LOG struct (as
// kivtrace('read') returns it, from a log of any format) as the lines of
// format 2 (docs/kivtrace-log.md) into FILE, or prints them for '-'. The
// calls are written as the simulated board's journal writes them
// (render.h), the values in their shortest form, so that reading the text
// back as a log gives the same doubles.
//
// The struct is checked whole before anything is written; a refusal is
// raised last, when no object with a destructor is alive.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mex_tool_api.h"
#include "raise.h"
#include "render.h"
#include "widepath.h"

#if defined(_WIN32)
// MATLAB looks mexFunction up by name in the shared library, so the symbol has to be exported; no
// other function here needs to be.
#define KIV_EXPORT __declspec(dllexport)
#else
// Keeps the entry point exported even in a build whose default visibility is hidden.
#define KIV_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using kivrender::kOperationCount;
using kivrender::kOperationNames;

// A refusal in plain char arrays: it has no destructor and owns no heap memory, so it can still be
// read when mexFunction raises the error.
struct Problem {
    // Becomes the last part of the error identifier: "notLog" gives kiv:kivtrace:notLog.
    char reason[32] = "";
    // Room for a file name of up to 4095 bytes and the words around it; vsnprintf cuts anything
    // longer.
    char message[4096 + 512] = "";
};

// Declared apart from its definition because GCC takes the format attribute on a declaration only.
// gnu_printf makes MinGW check against the rules that know %zu, which the messages below use.
bool refuse(Problem &problem, const char *reason, const char *format, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 3, 4)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Returns false in every case, so that a check can fill in the problem and fail in one return
// statement, and checks can be chained with ||.
bool refuse(Problem &problem, const char *reason, const char *format, ...)
{
    std::snprintf(problem.reason, sizeof problem.reason, "%s", reason);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(problem.message, sizeof problem.message, format, arguments);
    va_end(arguments);
    return false;
}

// ---- The LOG struct, checked ----

const mxArray *field(const mxArray *structure, const char *name)
{
    // A null structure gives null, so lookups can be nested, as in field(field(s, "calls"),
    // "time"), with a single null test at the end. A struct array of any size but one counts as
    // having no field.
    return structure != nullptr && mxIsStruct(structure) && mxGetNumberOfElements(structure) == 1
               ? mxGetField_700(structure, 0, name)
               : nullptr;
}

bool is_doubles(const mxArray *array)
{
    // The callers index mxGetPr as a dense array of reals. A sparse array stores only its nonzero
    // elements there, so indexing by element count would run past them.
    return array != nullptr && mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

std::size_t columns_of(const mxArray *array)
{
    const std::size_t rows = mxGetM(array);
    // Zero rows would divide by zero. Dimensions beyond the second are folded into the columns: 3
    // x 4 x 2 has 24 elements and so 8 columns.
    return rows ? mxGetNumberOfElements(array) / rows : 0;
}

// n x `columns` real doubles (any shape when n is 0).
bool matrix(Problem &problem, const mxArray *array, const char *what, std::size_t n, std::size_t columns,
            const double *&data)
{
    // The row count is checked along with the element count, because element (k, j) is later read
    // at j * n + k. An operation without arguments needs n x 0: for 3 calls a 3 x 0 array passes
    // and a 0 x 0 one is refused. A missing field is refused even when n is 0.
    if (!is_doubles(array) || mxGetNumberOfElements(array) != n * columns || (n > 0 && mxGetM(array) != n))
        return refuse(problem, "notLog", "kivtrace: expected %s as %zu x %zu real doubles.", what, n, columns);
    data = mxGetPr(array);
    return true;
}

// A column of flags: logicals, as kivtrace('read') gives them, or doubles
// each 0 or 1, as the reader's MEX file makes them.
struct Flags {
    const mxLogical *logicals = nullptr;
    const double *doubles = nullptr;

    // To be asked before indexing a column that may be absent: with both pointers null, operator[]
    // would read through a null pointer.
    bool present() const { return logicals != nullptr || doubles != nullptr; }
    bool operator[](std::size_t row) const { return logicals != nullptr ? logicals[row] != 0 : doubles[row] != 0; }
};

// Accepts either type and leaves the pointer of the other one null, which is how Flags knows what
// to read. Only the number of elements counts here, not the shape.
bool logicals(Problem &problem, const mxArray *array, const char *what, std::size_t n, Flags &data)
{
    data = Flags{};
    if (array != nullptr && mxIsLogical(array) && mxGetNumberOfElements(array) == n) {
        data.logicals = mxGetLogicals(array);
        return true;
    }
    if (is_doubles(array) && mxGetNumberOfElements(array) == n) {
        const double *values = mxGetPr(array);
        // A NaN differs from both 0 and 1, so it is refused too.
        for (std::size_t i = 0; i < n; ++i)
            if (values[i] != 0 && values[i] != 1)
                return refuse(problem, "notLog", "kivtrace: expected %s as %zu logicals.", what, n);
        data.doubles = values;
        return true;
    }
    return refuse(problem, "notLog", "kivtrace: expected %s as %zu logicals.", what, n);
}

// Checks the shape of the cell array only. The contents are looked at when a line is written,
// where an element that is unset or not real double is treated as not given.
bool cells(Problem &problem, const mxArray *array, const char *what, std::size_t n, std::size_t columns)
{
    if (array == nullptr || !mxIsCell(array) || mxGetNumberOfElements(array) != n * columns ||
        (n > 0 && mxGetM(array) != n))
        return refuse(problem, "notLog", "kivtrace: expected %s as a %zu x %zu cell.", what, n, columns);
    return true;
}

// Chooses what follows "->": an integer comes from LOG.calls.result, a pair is two values or NULL,
// and a record is four values.
enum class Result { integer, pair, record };
// Chooses what follows "=": two values from a matrix, a list of any length from a cell, or for a
// block only its offset and size, not its numbers.
enum class Values { none, two, list, block };
struct Operation {
    // Columns of the arguments matrix. Set_Window's 5 are columns of a cell array instead, since
    // one of them holds a list of varying length.
    int arguments;
    Result result;
    Values values;
};
// In the order of kOperationNames.
const Operation kOperations[kOperationCount] = {
    {2, Result::integer, Values::none}, {0, Result::integer, Values::none}, {1, Result::integer, Values::none},
    {1, Result::integer, Values::none}, {0, Result::integer, Values::block}, {0, Result::integer, Values::list},
    {5, Result::integer, Values::none}, {1, Result::integer, Values::none}, {0, Result::pair, Values::none},
    {2, Result::record, Values::none},  {0, Result::record, Values::none},  {1, Result::integer, Values::two},
    {0, Result::integer, Values::two},  {0, Result::integer, Values::two},  {1, Result::integer, Values::none},
    {2, Result::integer, Values::none}, {2, Result::integer, Values::none}, {1, Result::integer, Values::none},
};
// Counted from 0, as in kOperations; LOG.calls.operation counts from 1 and holds 7 for this call.
constexpr int kSetWindow = 6;

// Columns of the values matrix. A list or a block gives 0 here, but check() takes those from a
// cell array and never uses that 0.
int value_columns(const Operation &operation)
{
    if (operation.result == Result::pair || operation.values == Values::two)
        return 2;
    return operation.result == Result::record ? 4 : 0;
}

// The rows of one operation, all n long and stored by column. An operation whose field is absent
// from the LOG keeps n at 0 and its pointers null.
struct PerOperation {
    std::size_t n = 0;
    const double *arguments = nullptr;  // n x k, or the cell of Set_Window
    // One pointer serves both uses, because Set_Window writes no values and the two operations
    // with cell values take no arguments.
    const mxArray *cells = nullptr;     // Set_Window's arguments, get_Level's and get_Rawtrace's values
    // Stays null for the operations whose values are in cells.
    const double *values = nullptr;
    // Set only for an operation that returns a pair: true where the call returned NULL and its two
    // values are not to be shown.
    Flags none;
};

// What check() has accepted, for write_lines() to read without checking shapes again. The pointers
// lead into the caller's MATLAB arrays and are not owned; only the strings and index are copies.
struct Log {
    std::size_t n = 0;
    const double *time = nullptr, *operation = nullptr, *result = nullptr, *duration = nullptr;
    Flags threw;
    Flags inner;  // none in a LOG without the column
    PerOperation operations[kOperationCount];
    std::vector<std::size_t> index;  // each row's place in its operation's rows
    std::size_t changes = 0;
    // The row of LOG.calls, counted from 1, at which each variable changed; 0 stands for the
    // opening of a part.
    const double *change_call = nullptr;
    const mxArray *change_name = nullptr, *change_value = nullptr;
    std::string date, library, blocks, previous;
    double process = 0;
    double clock = std::numeric_limits<double>::quiet_NaN();  // ns, when the log opened
};

// A header's text, on one line: a control character (a newline, say) of a
// damaged log's header as '?'.
std::string text_of(const mxArray *array)
{
    if (array == nullptr || !mxIsChar(array))
        return "";
    // UTF-8 needs at most four bytes for a character; the extra byte is for the terminating zero.
    std::vector<char> text(mxGetNumberOfElements(array) * 4 + 1);
    if (!utf8_text(array, text.data(), text.size()))
        return "";
    std::string line(text.data());
    // The cast matters where char is signed: the bytes of a non-ASCII letter would be negative
    // there, fall below 0x20 and all turn into '?'.
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return line;
}

// The calls and the fields of the operations they name must be complete and agree with each other.
// The header and the variables may be missing: the lines that need them are then left out, except
// that the process is written as 0.
bool check(Problem &problem, const mxArray *structure, Log &log)
{
    const mxArray *calls = field(structure, "calls");
    const mxArray *operation = field(calls, "operation");
    if (!is_doubles(operation))
        return refuse(problem, "notLog", "kivtrace: expected LOG as the struct that kivtrace('read') returns.");
    log.n = mxGetNumberOfElements(operation);
    const std::size_t n = log.n;
    // This column is checked first, as the others must match its length n. A missing inner column
    // is accepted, but one that is present must be well formed.
    if (!matrix(problem, operation, "LOG.calls.operation", n, 1, log.operation) ||
        !matrix(problem, field(calls, "time"), "LOG.calls.time", n, 1, log.time) ||
        !matrix(problem, field(calls, "result"), "LOG.calls.result", n, 1, log.result) ||
        !matrix(problem, field(calls, "duration"), "LOG.calls.duration", n, 1, log.duration) ||
        !logicals(problem, field(calls, "threw"), "LOG.calls.threw", n, log.threw) ||
        (field(calls, "inner") != nullptr && !logicals(problem, field(calls, "inner"), "LOG.calls.inner", n, log.inner)))
        return false;
    // SIZE_MAX marks a row that no operation has claimed yet; the loops below use it to find rows
    // claimed twice or not at all.
    log.index.assign(n, SIZE_MAX);
    char what[64];
    for (int o = 0; o < kOperationCount; ++o) {
        const mxArray *calls_of = field(structure, kOperationNames[o]);
        // An operation without a field is accepted here. If LOG.calls does hold a call of it, that
        // row stays unclaimed and is refused after the loop.
        if (calls_of == nullptr)
            continue;
        PerOperation &out = log.operations[o];
        const Operation &kind = kOperations[o];
        std::snprintf(what, sizeof what, "LOG.%s.call", kOperationNames[o]);
        const mxArray *rows_of = field(calls_of, "call");
        const double *rows = nullptr;
        if (!is_doubles(rows_of) || !matrix(problem, rows_of, what, mxGetNumberOfElements(rows_of), 1, rows))
            return refuse(problem, "notLog", "kivtrace: expected %s as a column of rows of LOG.calls.", what);
        out.n = mxGetNumberOfElements(rows_of);
        for (std::size_t k = 0; k < out.n; ++k) {
            const double row = rows[k];
            // The range is tested before the casts, so only a row from 1 to n is used as an index;
            // the negated form also refuses NaN. For operations [1 7 1], the first operation's
            // rows are [1 3] and the seventh's are [2], which makes index [0 0 1]. A repeated row
            // finds its index already set and is refused.
            if (!(row >= 1 && row <= static_cast<double>(n) && row == std::trunc(row)) ||
                log.operation[static_cast<std::size_t>(row) - 1] != o + 1 ||
                log.index[static_cast<std::size_t>(row) - 1] != SIZE_MAX)
                return refuse(problem, "notLog", "kivtrace: %s(%zu) is %.17g, no row of LOG.calls of %s of its own.",
                              what, k + 1, row, kOperationNames[o]);
            log.index[static_cast<std::size_t>(row) - 1] = k;
        }
        std::snprintf(what, sizeof what, "LOG.%s.arguments", kOperationNames[o]);
        if (o == kSetWindow) {
            if (!cells(problem, field(calls_of, "arguments"), what, out.n, 5))
                return false;
            out.cells = field(calls_of, "arguments");
        } else if (!matrix(problem, field(calls_of, "arguments"), what, out.n, static_cast<std::size_t>(kind.arguments),
                           out.arguments)) {
            return false;
        }
        std::snprintf(what, sizeof what, "LOG.%s.values", kOperationNames[o]);
        if (kind.values == Values::list || kind.values == Values::block) {
            if (!cells(problem, field(calls_of, "values"), what, out.n, 1))
                return false;
            out.cells = field(calls_of, "values");
        } else if (!matrix(problem, field(calls_of, "values"), what, out.n,
                           static_cast<std::size_t>(value_columns(kind)), out.values)) {
            return false;
        }
        if (kind.result == Result::pair) {
            std::snprintf(what, sizeof what, "LOG.%s.none", kOperationNames[o]);
            if (!logicals(problem, field(calls_of, "none"), what, out.n, out.none))
                return false;
        }
    }
    // Once this passes, each operation code is known to be a whole number from 1 to
    // kOperationCount, because a row is claimed only where its code equals o + 1. write_lines()
    // relies on this to index its tables unchecked.
    for (std::size_t r = 0; r < n; ++r)
        if (log.index[r] == SIZE_MAX)
            return refuse(problem, "notLog", "kivtrace: row %zu of LOG.calls (%.17g) is in no operation's field.", r + 1,
                          log.operation[r]);
    const mxArray *variables = field(structure, "variables");
    if (variables != nullptr) {
        const mxArray *call = field(variables, "call");
        if (!is_doubles(call))
            return refuse(problem, "notLog", "kivtrace: expected LOG.variables.call as real doubles.");
        // The length of this column sets the length the name and value cells must have. The order
        // of the rows is not checked here; write_lines() copes with rows out of order.
        log.changes = mxGetNumberOfElements(call);
        log.change_call = log.changes > 0 ? mxGetPr(call) : nullptr;
        log.change_name = field(variables, "name");
        log.change_value = field(variables, "value");
        if (!cells(problem, log.change_name, "LOG.variables.name", log.changes, 1) ||
            !cells(problem, log.change_value, "LOG.variables.value", log.changes, 1))
            return false;
    }
    const mxArray *header = field(structure, "header");
    log.date = text_of(field(header, "date"));
    log.library = text_of(field(header, "library"));
    log.blocks = text_of(field(header, "blocks"));
    // Keeps what follows the last slash or backslash, so "logs/run/a.bin" becomes "a.bin"; a name
    // without either is kept whole.
    log.blocks = log.blocks.substr(log.blocks.find_last_of("/\\") == std::string::npos ? 0 : log.blocks.find_last_of("/\\") + 1);
    log.previous = text_of(field(header, "previous"));
    const mxArray *process = field(header, "process");
    log.process = is_doubles(process) && mxGetNumberOfElements(process) == 1 ? mxGetPr(process)[0] : 0;
    const mxArray *clock = field(header, "clock");
    // Otherwise the clock stays NaN, which makes write_lines() leave its line out.
    if (is_doubles(clock) && mxGetNumberOfElements(clock) == 1)
        log.clock = mxGetPr(clock)[0];
    return true;
}

// ---- The lines ----

// Where the lines go: a file, or the command window in pieces.
class Output {
public:
    bool open(const char *name)
    {
        // file_ stays null for '-', and flush() takes a null file_ to mean the command window.
        if (std::strcmp(name, "-") == 0)
            return true;
#ifdef _WIN32
        // The narrow fopen on Windows reads a name in the process's code page, so a UTF-8 name has
        // to be widened first. Binary mode keeps each newline a single byte, as on the other
        // platforms.
        std::wstring wide;
        file_ = kivlog::wide_path(name, wide) ? _wfopen(wide.c_str(), L"wb") : nullptr;
#else
        file_ = std::fopen(name, "wb");
#endif
        return file_ != nullptr;
    }
    void put(const char *text, std::size_t length)
    {
        pending_.append(text, length);
        // Lines are gathered to 64 KiB before they go out, so a long log does not cost a write or
        // a mexPrintf for each call.
        if (pending_.size() >= (std::size_t(1) << 16))
            flush();
    }
    void put(const std::string &text) { put(text.data(), text.size()); }
    // False when the file could not take it all.
    bool close()
    {
        flush();
        const bool written = ok_ && (file_ == nullptr || std::fclose(file_) == 0);
        file_ = nullptr;
        return written;
    }
    // Finds a file still open only when the writing was left early, for instance by
    // std::bad_alloc; close() sets file_ to null.
    ~Output()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }

private:
    void flush()
    {
        if (pending_.empty())
            return;
        // ok_ stays false after the first short write, and nothing more is written then; close()
        // reports it.
        if (file_ != nullptr)
            ok_ = ok_ && std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size();
        else
            mexPrintf("%s", pending_.c_str());
        pending_.clear();
    }
    std::FILE *file_ = nullptr;
    std::string pending_;
    bool ok_ = true;
};

// The stride picks one row out of a matrix stored by column: with 3 calls, row 1 of two columns
// starts at values + 1 and reads elements 1 and 4 of the matrix. A count of 0 gives "[]" and never
// touches the pointer, which may then be null.
void put_values(kivrender::Text &text, const double *values, std::size_t count, std::size_t stride = 1)
{
    text.put("[");
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text.put(" ");
        text.put_shortest(values[i * stride]);
    }
    text.put("]");
}

// The variables of change rows [from, to) as " | name value", the first
// after `first` (two spaces after a call, as format 2 writes it).
void put_changes(kivrender::Text &text, const Log &log, std::size_t from, std::size_t to, const char *first)
{
    for (std::size_t v = from; v < to; ++v) {
        // Holds 15 characters and the terminating zero. mxGetString reports a longer name as a
        // failure, and that variable is passed over.
        char name[16] = "";
        const mxArray *given = mxGetCell_700(log.change_name, static_cast<int>(v));
        if (given == nullptr || !mxIsChar(given) || mxGetString_700(given, name, sizeof name) != 0)
            continue;
        const mxArray *value = mxGetCell_700(log.change_value, static_cast<int>(v));
        if (value == nullptr || !is_doubles(value) || mxGetNumberOfElements(value) == 0)
            continue;
        text.put(v == from ? first : " | ");
        text.put(name);
        text.put(" ");
        // A single value stands without brackets, while several are written as a list in brackets.
        if (mxGetNumberOfElements(value) == 1)
            text.put_shortest(mxGetPr(value)[0]);
        else
            put_values(text, mxGetPr(value), mxGetNumberOfElements(value));
    }
}

// The LOG's doubles as the types the library took: a LOG of kivtrace('read')
// holds exactly those values; any other is saturated, never undefined.
float as_float(double value)
{
    // Converting a finite double beyond the float range is undefined in C++, so 1e39 is turned
    // into infinity by hand. NaN and the infinities convert as they are.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

template <typename T>
T whole(double value)
{
    // NaN would pass both comparisons below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // For int64_t the maximum rounds up to 2^63 as a double, a value the type cannot hold, hence
    // >= and not >. As uint16_t, 70000 gives 65535, -5 gives 0 and 2.9 gives 2.
    if (value >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// A whole number as an integer (beyond 64 bits the nearest one); any other
// value in its shortest form.
void put_integer(kivrender::Text &text, double value)
{
    // NaN does not equal itself and takes the shortest form. An infinity equals its own
    // truncation, so it is written as the largest or smallest 64-bit integer.
    if (value == std::trunc(value))
        text.put(whole<int64_t>(value));
    else
        text.put_shortest(value);
}

// The call of row r, as the journal writes it.
void put_call(kivrender::Text &text, const Log &log, int o, std::size_t k)
{
    const PerOperation &calls = log.operations[o];
    // Arguments are stored by column: with 5 calls, argument 1 of call 2 is element 1 * 5 + 2 = 7.
    auto argument = [&](int j) { return calls.arguments[static_cast<std::size_t>(j) * calls.n + k]; };
    switch (o) {
    case 0: kivrender::Kiv_Init(text, whole<int32_t>(argument(0)), whole<int32_t>(argument(1))); break;
    case 1: kivrender::Kiv_Clear(text); break;
    case 2: kivrender::Reset_Status(text, whole<int32_t>(argument(0))); break;
    case 3: kivrender::Check(text, whole<int64_t>(argument(0))); break;
    // No values are passed for the calls that write some; write_lines() adds them itself after the
    // duration.
    case 4: kivrender::get_Rawtrace(text, nullptr); break;
    case 5: kivrender::get_Level(text, nullptr); break;
    case kSetWindow: {
        // {count, windows, shape, scalex, scaley}
        double head[5] = {0, 0, 0, 0, 0};
        const double *windows = nullptr;
        std::size_t shown = 0;
        // Columns 0, 2, 3 and 4 each give one number, and column 1 the whole list. A cell that is
        // unset, empty or not real double leaves its number at 0 or the list empty.
        for (int j = 0; j < 5; ++j) {
            const mxArray *cell = mxGetCell_700(calls.cells, static_cast<int>(static_cast<std::size_t>(j) * calls.n + k));
            const std::size_t count = cell != nullptr && is_doubles(cell) ? mxGetNumberOfElements(cell) : 0;
            if (j == 1) {
                windows = count > 0 ? mxGetPr(cell) : nullptr;
                shown = count;
            } else if (count > 0) {
                head[j] = mxGetPr(cell)[0];
            }
        }
        const int32_t count = whole<int32_t>(head[0]);
        // Each window takes five floats; a count of zero or less takes none.
        const std::size_t given = count > 0 ? 5 * static_cast<std::size_t>(count) : 0;
        std::vector<float> floats(shown);
        for (std::size_t i = 0; i < shown; ++i)
            floats[i] = as_float(windows[i]);
        // With a count of 2, ten floats make a whole call, and no floats at all are shown as a
        // null pointer; seven floats go to the other branch, which ends the list with "...".
        if (shown == given || (shown == 0 && count > 0)) {
            kivrender::Set_Window_whole(text, count, shown > 0 ? floats.data() : nullptr, whole<uint16_t>(head[2]),
                                        as_float(head[3]), as_float(head[4]));
        } else {  // fewer floats than the count names, as the record held them
            text.put("Set_Window(");
            text.put(int64_t{count});
            text.put(", [");
            for (std::size_t i = 0; i < shown; ++i) {
                if (i > 0)
                    text.put(" ");
                text.put_real(floats[i]);
            }
            text.put(" ...], ");
            text.put_unsigned(whole<uint16_t>(head[2]));
            text.put(", ");
            text.put_real(as_float(head[3]));
            text.put(", ");
            text.put_real(as_float(head[4]));
            text.put(")");
        }
        break;
    }
    case 7: kivrender::set_Noise(text, argument(0) != 0); break;
    case 8: kivrender::get_Noise(text); break;
    case 9: kivrender::ShiftOffset(text, as_float(argument(0)), as_float(argument(1))); break;
    case 10: kivrender::SetZero(text); break;
    case 11: kivrender::Use_Mouse(text, whole<int64_t>(argument(0)), nullptr); break;
    case 12: kivrender::get_Cursor_Pos(text, nullptr); break;
    case 13: kivrender::get_Eye(text, nullptr); break;
    case 14: kivrender::DO_Word(text, whole<uint16_t>(argument(0))); break;
    case 15: kivrender::DO_Bit(text, whole<int32_t>(argument(0)), whole<uint16_t>(argument(1))); break;
    case 16: kivrender::Pulse(text, whole<uint16_t>(argument(0)), whole<int64_t>(argument(1))); break;
    case 17: kivrender::Anaout(text, as_float(argument(0))); break;
    default: break;
    }
}

// Whole microseconds, as format 2 writes times.
long long microseconds(double seconds)
{
    // Rounded, not cut: 0.0012345678 s is 1234.5678 us and gives 1235.
    const double us = std::round(seconds * 1e6);
    // Casting a value that long long cannot hold is undefined; 9e18 lies just below its limit.
    // NaN, infinities and larger times become 0.
    return std::isfinite(us) && std::fabs(us) < 9e18 ? static_cast<long long>(us) : 0;
}

// Needs a Log that check() has accepted. It walks the calls and the variable changes side by side,
// each once and forwards.
bool write_lines(Problem &problem, const Log &log, const char *name)
{
    Output out;
    // errno is read straight after the failed open, before another library call can change it.
    if (!out.open(name))
        return refuse(problem, "cannotWrite", "kivtrace: cannot write %s: %s.", name, std::strerror(errno));
    std::string line = "# kivtrace log, format 2\n";
    if (!log.date.empty())
        line += "# opened " + log.date + " (local time)\n";
    if (!log.library.empty())
        line += "# real library " + log.library + "\n";
    char number[64];
    std::snprintf(number, sizeof number, "# process %.0f\n", log.process);
    line += number;
    if (std::fabs(log.clock) < 9e18) {  // not NaN, and a whole count of ns
        std::snprintf(number, sizeof number, "# clock %.0f ns\n", log.clock);
        line += number;
    }
    if (!log.blocks.empty())
        line += "# blocks " + log.blocks + "\n";
    if (!log.previous.empty())
        line += "# previous part " + log.previous + "\n";
    line += "# columns: microseconds since the part opened, the call, -> its result, [microseconds the call took], = "
            "the values it wrote, | the variables that changed\n";
    out.put(line);

    // Room for the longest line: a Set_Window of all its windows.
    std::size_t room = 4096;
    // One buffer serves all the lines, so it is sized for the largest list of windows before the
    // first call is written.
    const PerOperation &windows = log.operations[kSetWindow];
    for (std::size_t k = 0; k < windows.n; ++k) {
        // windows.n + k is row k of column 1, the list of windows.
        const mxArray *cell = mxGetCell_700(windows.cells, static_cast<int>(windows.n + k));
        // Sixteen bytes for each value on top of the fixed room: ten values give 4096 + 160 =
        // 4256.
        if (cell != nullptr)
            room = std::max(room, 4096 + mxGetNumberOfElements(cell) * 16);
    }
    std::vector<char> buffer(room);
    // The first change not yet written or passed over; it only moves forward.
    std::size_t change = 0;
    std::uint64_t block_offset = 0;
    // Runs one step past the last call, so that variables recorded when a part opened after that
    // call are still written; the break below ends that extra step.
    for (std::size_t r = 0; r <= log.n; ++r) {
        kivrender::Text text(buffer.data(), buffer.size());
        // The variables at a part's opening (row 0), before its first call:
        // a line for each part, which a variable shown again begins.
        std::size_t to = change;
        // Opening rows named a, b, a, b give two lines, a b and a b. The set of names is empty at
        // the start of each line, so at least one row is taken each time and the loop ends.
        while (change < log.changes && log.change_call[change] == 0) {
            std::string names;
            for (to = change; to < log.changes && log.change_call[to] == 0; ++to) {
                // The bars on both sides make the search match whole names, so that "x" is not
                // found inside "max".
                const std::string name = text_of(mxGetCell_700(log.change_name, static_cast<int>(to))) + "|";
                if (names.find("|" + name) != std::string::npos)
                    break;
                names += "|" + name;
            }
            text.put("# at open");
            put_changes(text, log, change, to, " | ");
            text.put("\n");
            out.put(text.data, text.used);
            change = to;
            // Starts again at the front of the buffer, for the next opening line or for the call
            // itself.
            text = kivrender::Text(buffer.data(), buffer.size());
        }
        if (r == log.n)
            break;
        // From 1-based codes to 0-based tables; check() has made sure the code is in range.
        const int o = static_cast<int>(log.operation[r]) - 1;
        const std::size_t k = log.index[r];
        const Operation &kind = kOperations[o];
        const PerOperation &calls = log.operations[o];
        std::snprintf(number, sizeof number, "%10lld  ", microseconds(log.time[r]));
        text.put(number);
        put_call(text, log, o, k);
        text.put(" -> ");
        const bool threw = log.threw[r];
        // An exception comes before the other cases, as such a call has no result to show; its
        // written values are left out below for the same reason.
        if (threw) {
            text.put("exception");
        } else if (kind.result == Result::integer) {
            put_integer(text, log.result[r]);
        } else if (kind.result == Result::pair && calls.none[k]) {
            text.put("NULL");
        } else {
            put_values(text, calls.values + k, static_cast<std::size_t>(value_columns(kind)), calls.n);
        }
        const double us = log.duration[r] * 1e6;
        // The limit keeps "%.3f" well inside the 64 bytes of number. A NaN fails the comparison
        // and takes the shortest form.
        if (std::fabs(us) < 1e12) {
            std::snprintf(number, sizeof number, "  [%.3f us]", us);
            text.put(number);
        } else {
            text.put("  [");
            text.put_shortest(us);
            text.put(" us]");
        }
        if (!threw && kind.values == Values::two) {
            text.put("  = ");
            put_values(text, calls.values + k, 2, calls.n);
        } else if (!threw && kind.values != Values::none) {
            const mxArray *cell = mxGetCell_700(calls.cells, static_cast<int>(k));
            // A 0 x 0 cell means no values were recorded, and nothing is written for it. An empty
            // list of another shape, such as 1 x 0, is still written, as "= []".
            const bool given = cell != nullptr && is_doubles(cell) && !(mxGetM(cell) == 0 && mxGetN(cell) == 0);
            if (given && kind.values == Values::list) {
                text.put("  = ");
                put_values(text, mxGetNumberOfElements(cell) > 0 ? mxGetPr(cell) : nullptr, mxGetNumberOfElements(cell));
            } else if (given) {
                // Where a blocks file of these blocks, one after the other, holds it.
                std::snprintf(number, sizeof number, "  = block %llu %zux%zu", static_cast<unsigned long long>(block_offset),
                              mxGetM(cell), columns_of(cell));
                text.put(number);
                // Eight bytes for each double: after a 100 x 4 block at offset 0, the next one is
                // at 3200.
                block_offset += 8 * mxGetNumberOfElements(cell);
            }
        }
        // The variables that changed at this call.
        to = change;
        // Takes the run of changes that carry this call's number; r counts from 0, the changes
        // from 1.
        while (to < log.changes && log.change_call[to] == static_cast<double>(r + 1))
            ++to;
        put_changes(text, log, change, to, "  | ");
        // A LOG without the column marks no call; present() has to be asked first, as the flags
        // cannot be indexed then.
        if (log.inner.present() && log.inner[r])
            text.put("  (inner)");
        change = to;
        // Lets the cursor move on from rows that can no longer match, which would otherwise block
        // all later changes. With change rows 2, 1, 3, the call of row 2 writes the first, passes
        // over the second and stops at the third. A 0 also stops it, since that belongs to an
        // opening line. The negated comparison passes over NaN too.
        while (change < log.changes && log.change_call[change] != 0 &&
               !(log.change_call[change] > static_cast<double>(r + 1)))
            ++change;  // a change of a row already written (out of order) or of none, passed over
        text.put("\n");
        out.put(text.data, text.used);
    }
    // What had already been written stays in the file. For '-' this only prints the rest and
    // cannot fail.
    if (!out.close())
        return refuse(problem, "cannotWrite", "kivtrace: cannot write all of %s: %s.", name, std::strerror(errno));
    return true;
}

// The Log and everything write_lines() builds are destroyed when this returns, so mexFunction can
// raise the refusal with only plain arrays left.
bool text_of_log(Problem &problem, const mxArray *structure, const char *name)
{
    Log log;
    return check(problem, structure, log) && write_lines(problem, log, name);
}

// Static, as its message alone takes over 4 KB; it keeps its contents from one call of the loaded
// MEX file to the next.
Problem problem;

}  // namespace

extern "C" KIV_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    (void)nlhs;
    (void)plhs;
    char name[4096];
    // The name is checked before the LOG. Only plain arrays are alive here, so raising the error
    // leaves no destructor unrun.
    if (nrhs != 2 || !utf8_text(prhs[1], name, sizeof name))
        kivlog::raise_error("kiv:kivtrace:notFileName", "kivtrace: 'text' writes to a file named as text, or '-'.");
    // Clears whatever an earlier call left behind.
    problem = Problem{};
    if (!text_of_log(problem, prhs[0], name)) {
        char identifier[64];
        std::snprintf(identifier, sizeof identifier, "kiv:kivtrace:%s", problem.reason);
        kivlog::raise_error(identifier, problem.message);
    }
}
