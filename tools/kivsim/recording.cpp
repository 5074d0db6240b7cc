// Reading the LOG struct of a recorded session into the simulated board's
// replay; see recording.h. What the struct holds is described in
// docs/kivtrace-log.md. kivsim checks the struct's form (fields, classes,
// sizes); the board checks that the recording holds together (each
// operation's calls where the session has them, whole results) and keeps
// the first reason it finds. Calls the real library made itself (marked
// in LOG.calls.inner) are passed over: the board sees the session's calls
// from outside alone, numbered among themselves.
#include "recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render.h"

namespace kivsim_tool {
namespace {

static_assert(sizeof(mxLogical) == 1, "a logical is one byte, as the board reads the flags");

constexpr int kOldestFormat = 2;
constexpr int kNewestFormat = 3;
constexpr std::size_t kWindowsHead = 4;  // count, shape, scalex, scaley
constexpr std::size_t kWindowFloatsKept = 5 * KIVSIM_WINDOWS_KEPT;

bool is_scalar_struct(const mxArray *array)
{
    return array != nullptr && mxIsStruct(array) && mxGetNumberOfElements(array) == 1;
}

// Field `name` of a 1 x 1 struct; NULL when there is none.
const mxArray *field(const mxArray *structure, const char *name)
{
    return is_scalar_struct(structure) ? mxGetField_700(structure, 0, name) : nullptr;
}

// Exactly `count` real doubles, of any shape.
// The columns of a 2-D array, as its elements over its rows: Octave 7's
// mxGetN of an array read out of a struct or cell makes a list of the
// dimensions that it never frees, and the elements and rows need none.
std::size_t columns_of(const mxArray *array)
{
    const std::size_t rows = mxGetM(array);
    return rows ? mxGetNumberOfElements(array) / rows : 0;
}

// A column of `count` rows, as the LOG's columns are (any empty array
// for none): refused with its shape otherwise, so that a struct laid out
// in rows is not read as one.
bool column(Refusal &refusal, const mxArray *array, const char *what, std::size_t count)
{
    const std::size_t rows = mxGetM(array);
    if (count == 0 ? mxGetNumberOfElements(array) == 0 : rows == count && columns_of(array) == 1)
        return true;
    return refuse(refusal, "notLog", "%s is %zu x %zu; expected a column of %zu rows, one per call.", what, rows,
                  columns_of(array), count);
}

// A column of real doubles of any length, which `count` gets.
bool double_column(Refusal &refusal, const mxArray *array, const char *what, std::size_t &count)
{
    if (!is_real_double(array))
        return refuse(refusal, "notLog", "expected %s as real doubles.", what);
    count = mxGetNumberOfElements(array);
    return column(refusal, array, what, count);
}

bool doubles(Refusal &refusal, const mxArray *array, const char *what, std::size_t count, const double *&data)
{
    if (!is_real_double(array) || mxGetNumberOfElements(array) != count)
        return refuse(refusal, "notLog", "expected %s as %zu real doubles.", what, count);
    if (!column(refusal, array, what, count))
        return false;
    data = mxGetPr(array);
    return true;
}

// A count x k real double matrix: its data and k.
bool matrix(Refusal &refusal, const mxArray *array, const char *what, std::size_t count, const double *&data,
            std::size_t &columns)
{
    if (!is_real_double(array) || mxGetM(array) != count)
        return refuse(refusal, "notLog", "expected %s as a real double matrix of %zu rows.", what, count);
    data = mxGetPr(array);
    columns = columns_of(array);
    return true;
}

// `count` logicals, or none when the field is absent (NULL). Doubles each
// 0 or 1, where `form` takes them, are read into `held`.
bool flags(Refusal &refusal, const mxArray *array, const char *what, std::size_t count, Flags form,
           std::vector<unsigned char> &held, const unsigned char *&data)
{
    data = nullptr;
    if (array == nullptr)
        return true;
    const bool doubles = form == Flags::logical_or_double && is_real_double(array);
    if ((!mxIsLogical(array) && !doubles) || mxGetNumberOfElements(array) != count)
        return refuse(refusal, "notLog", "expected %s as %zu logicals.", what, count);
    if (!column(refusal, array, what, count))
        return false;
    if (!doubles) {
        data = reinterpret_cast<const unsigned char *>(mxGetLogicals(array));
        return true;
    }
    const double *values = mxGetPr(array);
    held.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] != 0 && values[i] != 1)
            return refuse(refusal, "notLog", "expected %s as %zu logicals; element %zu is %.17g.", what, count, i + 1,
                          values[i]);
        held[i] = values[i] == 1;
    }
    data = held.data();
    return true;
}

// The session's calls from outside: for each row of LOG.calls (from 1),
// its row among them (from 1), 0 for a call the real library made itself.
// `all` when there is none of those, and nothing is renumbered.
struct Outer {
    bool all = true;
    std::vector<double> row_of;  // [0] unused
    std::size_t count = 0;

    // From where a variable's change seen at a row holds, among the calls
    // from outside: a call the library made itself changed it inside the
    // call from outside that returns next (or, made before that call
    // started, as the library opened, after the one before).
    std::vector<double> seen_at;

    static bool is_row(double logged, std::size_t rows)
    {
        return logged >= 1 && logged <= static_cast<double>(rows) && logged == std::trunc(logged);
    }
    // A LOG row as the board counts; a row that is no row of LOG.calls as
    // it is, for the board to refuse.
    double row(double logged) const
    {
        return all || !is_row(logged, row_of.size() - 1) ? logged : row_of[static_cast<std::size_t>(logged)];
    }
    double seen(double logged) const
    {
        return all || !is_row(logged, row_of.size() - 1) ? logged : seen_at[static_cast<std::size_t>(logged)];
    }
    std::size_t calls(std::size_t logged) const { return all ? logged : count; }
};

// The calls from outside among `count` rows, `inner` marking the others;
// `time` (or nullptr) when each started.
Outer outer_calls(const unsigned char *inner, const double *time, std::size_t count)
{
    Outer outer;
    if (inner == nullptr || std::find(inner, inner + count, 1) == inner + count)
        return outer;
    outer.all = false;
    outer.row_of.assign(count + 1, 0);
    outer.seen_at.assign(count + 1, 0);
    for (std::size_t r = 1; r <= count; ++r)
        if (!inner[r - 1])
            outer.row_of[r] = static_cast<double>(++outer.count);
    std::size_t next = 0;  // the next row from outside, 0 for none
    for (std::size_t r = count; r >= 1; --r) {
        if (!inner[r - 1]) {
            next = r;
            outer.seen_at[r] = outer.row_of[r];
            continue;
        }
        const double before = next != 0 ? outer.row_of[next] - 1 : static_cast<double>(outer.count);
        const bool inside = next != 0 && (time == nullptr || !(time[r - 1] < time[next - 1]));
        outer.seen_at[r] = inside ? outer.row_of[next] : before;
    }
    return outer;
}

// The rows of one operation the board gets, as indices into its LOG
// struct's rows: every one, or those of calls from outside.
std::vector<std::size_t> kept_rows(const Outer &outer, const double *rows, std::size_t calls)
{
    std::vector<std::size_t> kept;
    kept.reserve(calls);
    for (std::size_t k = 0; k < calls; ++k)
        if (outer.all || outer.row(rows[k]) != 0)
            kept.push_back(k);
    return kept;
}

// The kept rows of an n x `columns` column-major matrix.
std::vector<double> kept_matrix(const double *data, std::size_t rows, std::size_t columns,
                                const std::vector<std::size_t> &kept)
{
    std::vector<double> out(kept.size() * columns);
    for (std::size_t j = 0; j < columns; ++j)
        for (std::size_t i = 0; i < kept.size(); ++i)
            out[j * kept.size() + i] = data[j * rows + kept[i]];
    return out;
}

bool cell_column(Refusal &refusal, const mxArray *array, const char *what, std::size_t count, std::size_t columns)
{
    if (array == nullptr || !mxIsCell(array) || mxGetM(array) != count || columns_of(array) != columns)
        return refuse(refusal, "notLog", "expected %s as a cell of %zu x %zu.", what, count, columns);
    return true;
}

// Element (row, column) of a cell of `rows` rows, as real doubles.
bool cell_doubles(Refusal &refusal, const mxArray *cell, std::size_t rows, std::size_t row, std::size_t column,
                  const char *what, const double *&data, std::size_t &count)
{
    const mxArray *element = mxGetCell_700(cell, static_cast<int>(column * rows + row));
    if (!is_real_double(element))
        return refuse(refusal, "notLog", "expected %s{%zu, %zu} as real doubles.", what, row + 1, column + 1);
    data = mxGetPr(element);
    count = mxGetNumberOfElements(element);
    return true;
}

// Set_Window's n x 5 cell of {count, windows, shape, scalex, scaley}, row
// by row as [count shape scalex scaley windows...], as far as the board
// reads the windows.
bool hand_windows(Refusal &refusal, const Board &board, int number, const mxArray *cell, std::size_t calls,
                  const std::vector<std::size_t> &kept)
{
    if (!cell_column(refusal, cell, "LOG.Set_Window.arguments", calls, 5))
        return false;
    static const std::size_t order[] = {0, 2, 3, 4};  // the cell's columns of count, shape, scalex, scaley
    for (std::size_t given = 0; given < kept.size(); ++given) {
        const std::size_t k = kept[given];
        double row[kWindowsHead + kWindowFloatsKept];
        const double *data = nullptr;
        std::size_t count = 0;
        for (std::size_t i = 0; i < kWindowsHead; ++i) {
            if (!cell_doubles(refusal, cell, calls, k, order[i], "LOG.Set_Window.arguments", data, count))
                return false;
            if (count != 1)
                return refuse(refusal, "notLog", "expected LOG.Set_Window.arguments{%zu, %zu} as a scalar.", k + 1,
                              order[i] + 1);
            row[i] = data[0];
        }
        if (!cell_doubles(refusal, cell, calls, k, 1, "LOG.Set_Window.arguments", data, count))
            return false;
        const std::size_t floats = count < kWindowFloatsKept ? count : kWindowFloatsKept;
        if (floats)
            std::memcpy(row + kWindowsHead, data, floats * sizeof(double));
        board.ReplayArguments(number, given, row, kWindowsHead + floats);
    }
    return true;
}

// nChans through the session, as LOG.variables gives it: the value from
// the return of each row on, for checking the blocks' shapes.
class Channels {
public:
    void add(double row, double value) { changes_.push_back({row, value}); }
    // In the session's order, the changes of one row in the order given.
    void sort()
    {
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const Change &a, const Change &b) { return a.row < b.row; });
    }
    // nChans at the return of `row` (`before` false) or of the rows before
    // it; false when the LOG does not say.
    bool at(double row, bool before, double &value) const
    {
        const auto after = before ? std::lower_bound(changes_.begin(), changes_.end(), row,
                                                     [](const Change &c, double r) { return c.row < r; })
                                  : std::upper_bound(changes_.begin(), changes_.end(), row,
                                                     [](double r, const Change &c) { return r < c.row; });
        if (after == changes_.begin())
            return false;
        value = (after - 1)->value;
        return true;
    }

private:
    struct Change {
        double row, value;
    };
    std::vector<Change> changes_;
};

constexpr std::size_t kRawRows = 1024;

// Block k of get_Rawtrace (1024 x nChans) or get_Level (nChans - 2 x 1)
// against nChans at its call, where the LOG gives it. The gateway sized
// its matrix by nChans before the call, which the LOG shows at the return
// of the call before, or of this call when another thread changed it in
// between: either fits. An empty block is a call that threw or was given
// no area.
bool check_block(Refusal &refusal, const mxArray *element, bool raw, const char *what, std::size_t k,
                 double row, const Channels &channels)
{
    if (mxGetNumberOfElements(element) == 0)
        return true;
    const std::size_t rows = mxGetM(element), columns = columns_of(element);
    double n = 0, before = 0;
    const bool known = channels.at(row, false, n) && n == std::trunc(n);
    const bool known_before = channels.at(row, true, before) && before == std::trunc(before);
    const double size = raw ? static_cast<double>(columns) : static_cast<double>(rows) + 2;
    const bool fits = !(known || known_before) || (known && size == n) || (known_before && size == before);
    char at_call[64] = "";
    if (known || known_before)
        std::snprintf(at_call, sizeof at_call, " (%.17g at that call)", known_before ? before : n);
    if (raw && (rows != kRawRows || !fits))
        return refuse(refusal, "notLog", "%s{%zu} is %zu x %zu; a raw block is 1024 x nChans%s.", what, k + 1, rows,
                      columns, at_call);
    if (!raw && (columns != 1 || !fits))
        return refuse(refusal, "notLog", "%s{%zu} is %zu x %zu; the levels are a column of nChans - 2 values%s.",
                      what, k + 1, rows, columns, at_call);
    return true;
}

// get_Level's and get_Rawtrace's n x 1 cell of blocks.
bool hand_blocks(Refusal &refusal, const Board &board, int number, const mxArray *cell, std::size_t calls,
                 const double *call_rows, const char *what, const Channels &channels,
                 const std::vector<std::size_t> &kept, const Outer &outer)
{
    if (!cell_column(refusal, cell, what, calls, 1))
        return false;
    std::size_t total = 0;
    for (std::size_t k : kept) {
        const mxArray *element = mxGetCell_700(cell, static_cast<int>(k));
        total += element != nullptr ? mxGetNumberOfElements(element) : 0;
    }
    board.ReplayReserve(number, 0, total);
    const bool raw = std::strcmp(kivrender::kOperationNames[number - 1], "get_Rawtrace") == 0;
    for (std::size_t given = 0; given < kept.size(); ++given) {
        const std::size_t k = kept[given];
        const double *data = nullptr;
        std::size_t count = 0;
        if (!cell_doubles(refusal, cell, calls, k, 0, what, data, count) ||
            !check_block(refusal, mxGetCell_700(cell, static_cast<int>(k)), raw, what, k, outer.row(call_rows[k]),
                         channels))
            return false;
        board.ReplayValues(number, given, data, count);
    }
    return true;
}

// LOG.<operation>: its calls' rows, arguments and values.
bool hand_operation(Refusal &refusal, const Board &board, int number, const mxArray *calls_of,
                    const Channels &channels, const Outer &outer, Flags form)
{
    const char *name = kivrender::kOperationNames[number - 1];
    char what[64];
    if (!is_scalar_struct(calls_of))
        return refuse(refusal, "notLog", "expected LOG.%s as a struct of call, arguments and values.", name);
    const mxArray *call = field(calls_of, "call");
    std::size_t calls = 0;
    std::snprintf(what, sizeof what, "LOG.%s.call", name);
    if (!double_column(refusal, call, what, calls))
        return false;
    if (calls == 0)
        return true;
    const mxArray *arguments = field(calls_of, "arguments");
    const mxArray *values = field(calls_of, "values");
    const double *argument_data = nullptr, *value_data = nullptr;
    std::size_t argument_columns = 0, value_columns = 0;
    const unsigned char *none = nullptr;
    std::vector<unsigned char> none_held;
    const bool ragged_arguments = arguments != nullptr && mxIsCell(arguments);
    const bool ragged_values = values != nullptr && mxIsCell(values);
    std::snprintf(what, sizeof what, "LOG.%s.arguments", name);
    if (!ragged_arguments && !matrix(refusal, arguments, what, calls, argument_data, argument_columns))
        return false;
    std::snprintf(what, sizeof what, "LOG.%s.values", name);
    if (!ragged_values && !matrix(refusal, values, what, calls, value_data, value_columns))
        return false;
    std::snprintf(what, sizeof what, "LOG.%s.none", name);
    if (!flags(refusal, field(calls_of, "none"), what, calls, form, none_held, none))
        return false;
    const double *rows = mxGetPr(call);
    const std::vector<std::size_t> kept = kept_rows(outer, rows, calls);
    int refused;
    if (outer.all) {
        refused = board.ReplayColumns(number, calls, rows, argument_data, argument_columns, value_data, value_columns,
                                      none);
    } else {
        // The calls from outside alone, their rows renumbered among themselves.
        std::vector<double> given_rows(kept.size());
        std::vector<unsigned char> given_none(none != nullptr ? kept.size() : 0);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            given_rows[i] = outer.row(rows[kept[i]]);
            if (none != nullptr)
                given_none[i] = none[kept[i]];
        }
        const std::vector<double> given_arguments =
            argument_data != nullptr ? kept_matrix(argument_data, calls, argument_columns, kept) : std::vector<double>();
        const std::vector<double> given_values =
            value_data != nullptr ? kept_matrix(value_data, calls, value_columns, kept) : std::vector<double>();
        refused = board.ReplayColumns(number, kept.size(), given_rows.data(),
                                      argument_data != nullptr ? given_arguments.data() : nullptr, argument_columns,
                                      value_data != nullptr ? given_values.data() : nullptr, value_columns,
                                      none != nullptr ? given_none.data() : nullptr);
    }
    if (refused != 0)
        return true;  // refused by the board, which says why when the replay would start
    std::snprintf(what, sizeof what, "LOG.%s.values", name);
    return (!ragged_arguments || hand_windows(refusal, board, number, arguments, calls, kept)) &&
           (!ragged_values || hand_blocks(refusal, board, number, values, calls, rows, what, channels, kept, outer));
}

// The row from which change i holds. A log gives the variables at each
// part's opening as row 0, after the changes of the part before: a later
// part's opening holds from the row before the next change that has a row
// of its own (its part's first call that changed one, as its Kiv_Init),
// or from the session's last row when none follows.
double opening_row(const double *rows, std::size_t changes, std::size_t i, double last, std::size_t calls)
{
    if (rows[i] != 0 || last == 0)
        return rows[i];
    for (std::size_t j = i + 1; j < changes; ++j)
        if (rows[j] > 0)
            return rows[j] - 1;
    return static_cast<double>(calls);
}

// LOG.variables: each change of nChans, Status or Usemouse, in the
// session's order, also gathered into `channels`. A LOG without it leaves
// the variables to the simulation. Refusals name the row of
// LOG.variables, counted from 1.
bool hand_variables(Refusal &refusal, const Board &board, const mxArray *log, std::size_t calls_count,
                    Channels &channels, const Outer &outer)
{
    const mxArray *variables = field(log, "variables");
    if (variables == nullptr)
        return true;
    const mxArray *call = field(variables, "call");
    std::size_t changes = 0;
    if (!double_column(refusal, call, "LOG.variables.call", changes))
        return false;
    const mxArray *names = field(variables, "name");
    const mxArray *values = field(variables, "value");
    if (changes == 0)
        return true;
    if (!cell_column(refusal, names, "LOG.variables.name", changes, 1) ||
        !cell_column(refusal, values, "LOG.variables.value", changes, 1))
        return false;
    static const char *const known[] = {"nChans", "Status", "Usemouse"};
    static const char *const takes[] = {"one value", "seven values, a column", "one value"};
    static const std::size_t size[] = {1, 7, 1};
    const double *logged = mxGetPr(call);
    std::vector<double> seen(outer.all ? 0 : changes);
    for (std::size_t i = 0; i < seen.size(); ++i)
        seen[i] = outer.seen(logged[i]);
    const double *rows = outer.all ? logged : seen.data();  // as the board counts them
    const std::size_t board_calls = outer.calls(calls_count);
    double last = 0;  // the latest row given so far
    for (std::size_t i = 0; i < changes; ++i) {
        char name[16] = "";
        const mxArray *text = mxGetCell_700(names, static_cast<int>(i));
        int variable = -1;
        if (text != nullptr && mxIsChar(text) && mxGetString_700(text, name, sizeof name) == 0)
            for (int v = 0; v < 3; ++v)
                if (std::strcmp(name, known[v]) == 0)
                    variable = v;
        if (variable < 0)
            return refuse(refusal, "notLog", "expected LOG.variables.name{%zu} as 'nChans', 'Status' or 'Usemouse'.",
                          i + 1);
        if (!(logged[i] == std::trunc(logged[i]) && logged[i] >= 0 && logged[i] <= static_cast<double>(calls_count)))
            return refuse(refusal, "notLog",
                          "LOG.variables.call(%zu) (%s) is %.17g; expected a row of LOG.calls, 0 ... %zu "
                          "(0 for the values at a part's opening).",
                          i + 1, name, logged[i], calls_count);
        const double *data = nullptr;
        std::size_t count = 0;
        if (!cell_doubles(refusal, values, changes, i, 0, "LOG.variables.value", data, count))
            return false;
        const mxArray *value = mxGetCell_700(values, static_cast<int>(i));
        if (count != size[variable] || columns_of(value) != 1)
            return refuse(refusal, "notLog", "LOG.variables.value{%zu} (%s) is %zu x %zu; %s takes %s.", i + 1, name,
                          mxGetM(value), columns_of(value), name, takes[variable]);
        const bool whole = data[0] == std::trunc(data[0]);
        if ((variable == 0 && !(whole && data[0] >= -2147483648.0 && data[0] <= 2147483647.0)) ||
            (variable == 2 && !(whole && data[0] >= 0 && data[0] <= 255)))
            return refuse(refusal, "notLog", "LOG.variables.value{%zu} (%s) is %.17g; %s is a whole number in %s.",
                          i + 1, name, data[0], name, variable == 0 ? "-2^31 ... 2^31 - 1" : "0 ... 255");
        const double from = opening_row(rows, changes, i, last, board_calls);
        board.ReplayVariable(from, variable, data, count);
        if (variable == 0)
            channels.add(from, data[0]);
        last = rows[i] > last ? rows[i] : last;
    }
    channels.sort();
    return true;
}

bool same_names(const mxArray *names)
{
    if (names == nullptr || !mxIsCell(names) || mxGetNumberOfElements(names) != kivrender::kOperationCount)
        return false;
    for (int i = 0; i < kivrender::kOperationCount; ++i) {
        char name[32];
        const mxArray *text = mxGetCell_700(names, i);
        if (text == nullptr || !mxIsChar(text) || mxGetString_700(text, name, sizeof name) != 0 ||
            std::strcmp(name, kivrender::kOperationNames[i]) != 0)
            return false;
    }
    return true;
}

bool hand_log(Refusal &refusal, const Board &board, const mxArray *log, Flags form)
{
    if (!is_scalar_struct(log))
        return refuse(refusal, "notLog", "expected LOG as the struct that kivtrace('read') returns, or a log file's name.");
    const mxArray *format = field(log, "format");
    if (!is_real_double(format) || mxGetNumberOfElements(format) != 1)
        return refuse(refusal, "notLog", "expected LOG as the struct that kivtrace('read') returns: it has no format.");
    const double given = mxGetPr(format)[0];
    if (!(given >= kOldestFormat && given <= kNewestFormat && given == std::trunc(given)))
        return refuse(refusal, "format", "LOG is a log of format %.17g; kivsim replays formats %d and %d.", given,
                      kOldestFormat, kNewestFormat);
    if (!same_names(field(log, "names")))
        return refuse(refusal, "notLog", "expected LOG.names as the 18 KivControl operations, Kiv_Init ... Anaout.");
    const mxArray *calls = field(log, "calls");
    const mxArray *operation = field(calls, "operation");
    std::size_t count = 0;
    if (!double_column(refusal, operation, "LOG.calls.operation", count))
        return false;
    const double *result = nullptr;
    const unsigned char *threw = nullptr, *inner = nullptr;
    std::vector<unsigned char> threw_held, inner_held;
    if (!doubles(refusal, field(calls, "result"), "LOG.calls.result", count, result) ||
        !flags(refusal, field(calls, "threw"), "LOG.calls.threw", count, form, threw_held, threw) ||
        !flags(refusal, field(calls, "inner"), "LOG.calls.inner", count, form, inner_held, inner))
        return false;
    const double *time = nullptr;
    for (const char *name : {"time", "duration"}) {  // not replayed, but a LOG in rows is no LOG
        const mxArray *times = field(calls, name);
        char what[32];
        std::snprintf(what, sizeof what, "LOG.calls.%s", name);
        if (times != nullptr && !column(refusal, times, what, count))
            return false;
        if (times != nullptr && name[0] == 't' && is_real_double(times) && mxGetNumberOfElements(times) == count)
            time = mxGetPr(times);
    }
    const Outer outer = outer_calls(inner, time, count);
    if (outer.all) {
        board.ReplayNew(count, mxGetPr(operation), result, threw);
    } else {
        std::vector<double> operations, results;
        std::vector<unsigned char> threws;
        for (std::size_t r = 0; r < count; ++r) {
            if (inner[r])
                continue;
            operations.push_back(mxGetPr(operation)[r]);
            results.push_back(result[r]);
            threws.push_back(threw != nullptr ? threw[r] : 0);
        }
        board.ReplayNew(outer.count, operations.data(), results.data(), threw != nullptr ? threws.data() : nullptr);
    }
    Channels channels;  // first, so that the blocks can be checked against nChans
    if (!hand_variables(refusal, board, log, count, channels, outer))
        return false;
    for (int number = 1; number <= kivrender::kOperationCount; ++number) {
        const mxArray *calls_of = field(log, kivrender::kOperationNames[number - 1]);
        if (calls_of != nullptr && !hand_operation(refusal, board, number, calls_of, channels, outer, form))
            return false;
    }
    return true;
}

}  // namespace

bool refuse_with(Refusal &refusal, const char *reason, const char *format, va_list arguments)
{
    std::snprintf(refusal.reason, sizeof refusal.reason, "%s", reason);
    std::vsnprintf(refusal.message, sizeof refusal.message, format, arguments);
    return false;
}

bool refuse(Refusal &refusal, const char *reason, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    refuse_with(refusal, reason, format, arguments);
    va_end(arguments);
    return false;
}

bool start_replay(const Board &board, const mxArray *log, Flags flags, Refusal &refusal)
{
    if (!hand_log(refusal, board, log, flags)) {
        board.ReplayNew(0, nullptr, nullptr, nullptr);  // drops what was built
        return false;
    }
    char problem[256];
    switch (board.ReplayStart(problem, sizeof problem)) {
    case 0:
        return true;
    case -2:
        return refuse(refusal, "outOfMemory", "the board cannot hold this recording.");
    default:
        return refuse(refusal, "notLog", "LOG does not hold together: %s.", problem);
    }
}

bool is_real_double(const mxArray *array)
{
    return array != nullptr && mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array);
}

}  // namespace kivsim_tool
