// Replay of a recorded session (kivsim.h): a recording is built aside from
// the log's columns, checked, then swapped in; while it is on, each
// operation's next call takes that operation's next recorded answer, and
// each call is compared with the session's next call until one differs.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "conversions.h"
#include "kivsim.h"
#include "named_failure.h"
#include "printf_format.h"
#include "simhooks.h"

using kivsim::Op;

namespace {

// Operations are numbered from 1, so the tables of this size are indexed with the number minus
// one.
constexpr int kOperations = kivrender::kOperationCount;
// Marks a column whose rows differ in length; the caller of KivSim_ReplayColumns passes width 0
// for it.
constexpr size_t kRagged = static_cast<size_t>(-1);
// 5 * 64 = 320 floats, so a recorded Set_Window is compared over at most 4 + 320 = 324 values.
constexpr size_t kWindowFloats = 5 * KIVSIM_WINDOWS_KEPT;
constexpr size_t kSetWindowHead = 4;  // count, shape, scalex, scaley, before the windows

// The arguments and values of one call of each operation, as the log
// holds them; kRagged where each call has its own number.
struct Shape {
    size_t arguments, values;
};
// Entries follow the order of Op: Set_Window, number 7, is at index 6 with ragged arguments, and
// ShiftOffset, number 10, is at index 9 with 2 arguments and 4 values. render() indexes its
// arguments by these widths, so a changed width must be changed there too.
constexpr Shape kShapes[kOperations] = {
    {2, 0}, {0, 0}, {1, 0}, {1, 0}, {0, kRagged}, {0, kRagged}, {kRagged, 0}, {1, 0}, {0, 2},
    {2, 4}, {0, 4}, {1, 2}, {0, 2}, {0, 2}, {1, 0}, {2, 0}, {2, 0}, {1, 0},
};

// The operations whose result is an integer (the others return a record,
// a pair or a pointer).
bool integer_result(Op op) { return op != Op::get_Noise && op != Op::ShiftOffset && op != Op::SetZero; }

const char *name(Op op) { return kivrender::kOperationNames[static_cast<int>(op) - 1]; }

// Rows of doubles, all `width` long, or (ragged) each of its own length.
struct Rows {
    // An operation that was never given keeps width 0 and so is not ragged, which lets
    // check_sequence pass it when the session has no call of it.
    size_t width = 0;
    std::vector<double> data;
    std::vector<size_t> start;  // ragged: row i is data[start[i] ... start[i + 1])

    // Turns the log's columns into consecutive rows, so that row() can hand out one pointer per
    // call. With count 3 and 2 columns, the second value of the first row comes from
    // column_major[3] and goes to data[1].
    void fixed(size_t count, size_t columns, const double *column_major)
    {
        width = columns;
        // With no rows or no columns the loops do not run, so column_major is not read and may be
        // null.
        data.resize(count * columns);
        for (size_t j = 0; j < columns; ++j)
            for (size_t i = 0; i < count; ++i)
                data[i * columns + j] = column_major[j * count + i];
    }
    void ragged(size_t count)
    {
        width = kRagged;
        // One offset more than there are rows, so that the offsets do not reallocate while the
        // announced rows are appended.
        start.reserve(count + 1);
        // The leading 0 is where row 0 starts; it also makes given() 0 before the first append.
        start.assign(1, 0);
    }
    bool is_ragged() const { return width == kRagged; }
    // Only for ragged rows: otherwise start is empty and the subtraction would wrap, which is why
    // callers test is_ragged() first.
    size_t given() const { return start.size() - 1; }
    // Rows of 3 and then 2 values leave start at {0, 3, 5}, so row 1 is data[3] and data[4].
    void append(const double *values, size_t count)
    {
        data.insert(data.end(), values, values + count);
        start.push_back(data.size());
    }
    // The pointer leads into data and holds only until the rows grow or are released. The index is
    // not checked here.
    const double *row(size_t i, size_t &count) const
    {
        if (!is_ragged()) {
            count = width;
            return data.data() + i * width;
        }
        count = start[i + 1] - start[i];
        return data.data() + start[i];
    }
};

// One operation's recorded calls, in order.
struct Sequence {
    // Tells an operation given with zero calls from one not given, so that a second
    // KivSim_ReplayColumns is refused in either case.
    bool given = false;
    std::vector<uint64_t> rows;  // their rows in the session, from 1
    Rows arguments, values;
    // Empty when no flags were given, which reads as no call having returned NULL.
    std::vector<unsigned char> none;
    // compare() reads the recorded call at this index, so replayed() moves it on only after
    // comparing.
    size_t next = 0;  // calls answered so far
};

// A variable's value from the return of `row` on.
struct Change {
    uint64_t row;
    // Status fills all seven; nChans and Usemouse use the first and leave the others 0.
    double value[7];
};
constexpr int kVariables = 3;  // nChans, Status, Usemouse
constexpr size_t kVariableSize[kVariables] = {1, 7, 1};

struct Recording {
    std::vector<unsigned char> operation;  // each row's operation
    std::vector<double> time;              // each row's time in the session (s), when given
    std::vector<double> result;
    std::vector<unsigned char> threw;
    Sequence sequences[kOperations];
    std::vector<Change> changes[kVariables];

    Sequence &of(Op op) { return sequences[static_cast<int>(op) - 1]; }
};

// The recording being built, and why it was refused (failure -1) or that
// memory ran out (-2).
struct Building {
    Recording recording;
    // Once nonzero it makes every further building step do nothing, until KivSim_ReplayNew,
    // KivSim_ReplayStart or a reset releases the building.
    int failure = 0;
    char problem[256] = {};
};

struct Replay {
    bool on = false;
    uint64_t total = 0;  // rows of the recording
    size_t cursor[kVariables] = {};  // changes applied, of each variable
    KivSimReplayReport report = {};
    bool stop = false;           // the first difference throws
    KivSimWarn warn = nullptr;   // else it is said through this, once
};

// Calls are answered from `active` alone, so building or refusing another recording does not
// disturb a replay that is on.
Building building;
Recording active;
Replay replay;

// Swapping with a fresh value gives the vectors' memory back, where clear() would keep their
// capacity, and puts the other members back to their initial values.
template <typename Value>
void release(Value &value)
{
    Value empty;
    std::swap(value, empty);
}

// Refuses the recording being built, keeping the first reason; false.
bool refuse(const char *format, ...) KIV_PRINTF_FORMAT(1, 2);
bool refuse(const char *format, ...)
{
    if (building.failure == 0) {
        building.failure = -1;
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(building.problem, sizeof building.problem, format, arguments);
        va_end(arguments);
    }
    // The constant false lets a check end with `return refuse(...)`.
    return false;
}

// NaN fails because it does not equal itself, and an infinity fails the range, so a value that
// passes can be cast to an integer type holding that range.
bool whole(double value, double low, double high) { return value == std::trunc(value) && value >= low && value <= high; }

// The operation numbered `operation`, or refused.
bool known(int operation, Op &op)
{
    // Tested before the cast because the number then indexes kShapes and the sequences.
    if (operation < 1 || operation > kOperations)
        return refuse("operation %d is not one of 1 ... %d", operation, kOperations);
    op = static_cast<Op>(operation);
    return true;
}

// Runs a step of building unless the recording is refused already; out
// of memory refuses it.
template <typename Step>
int build(Step step)
{
    if (building.failure != 0)
        return -1;
    try {
        // A step reports a refusal through building.failure; a plain return inside it only ends
        // the step.
        step();
    } catch (const std::bad_alloc &) {
        // Frees the partial recording at once. The failure set next keeps later steps from working
        // on the emptied one.
        release(building.recording);
        building.failure = -2;
    }
    return building.failure;
}

// --- Checking a recording before it starts --------------------------------

bool check_sequence(Recording &recording, Op op, size_t expected)
{
    Sequence &s = recording.of(op);
    // The expected number is counted from the operation column, so both descriptions of the
    // session must agree.
    if (s.rows.size() != expected)
        return refuse("LOG.calls.operation has %zu calls of %s, LOG.%s.call %zu rows", expected, name(op), name(op),
                      s.rows.size());
    // Ragged rows arrive one at a time, so only here can it be seen that the last ones never came.
    if ((s.arguments.is_ragged() && s.arguments.given() != expected) ||
        (s.values.is_ragged() && s.values.given() != expected))
        return refuse("not every call of %s has its arguments and values", name(op));
    // The rows are strictly increasing, as many as the session has of this operation, and each
    // must be a call of it; together this makes them exactly that operation's calls, in session
    // order. KivSim_ReplayColumns has already kept them within 1 ... calls, so row - 1 is a valid
    // index.
    for (size_t k = 0; k < s.rows.size(); ++k) {
        const uint64_t row = s.rows[k];
        if (recording.operation[row - 1] != static_cast<int>(op))
            return refuse("LOG.%s.call(%zu) is %" PRIu64 ", a row of LOG.calls that is a call of %s", name(op), k + 1,
                          row, name(static_cast<Op>(recording.operation[row - 1])));
    }
    // The result of a call that threw is not tested, since replayed() throws before it would hand
    // that result over.
    if (integer_result(op))
        for (uint64_t row : s.rows)
            if (!recording.threw[row - 1] && !whole(recording.result[row - 1], -2147483648.0, 2147483647.0))
                return refuse("LOG.calls.result(%" PRIu64 ") (%s) is %.17g, not a 32-bit integer", row, name(op),
                              recording.result[row - 1]);
    return true;
}

bool check(Recording &recording)
{
    // KivSim_ReplayNew admitted only 1 ... 18, so op - 1 stays inside this array.
    size_t calls[kOperations] = {};
    for (unsigned char op : recording.operation)
        ++calls[op - 1];
    for (int i = 0; i < kOperations; ++i)
        if (!check_sequence(recording, static_cast<Op>(i + 1), calls[i]))
            return false;
    // follow() needs the rows ascending and takes the last change at or before a row. With 8 and
    // then 4 given for row 5, the stable sort keeps that order and 4 holds.
    for (std::vector<Change> &changes : recording.changes)  // in the order given where rows are equal
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change &a, const Change &b) { return a.row < b.row; });
    return true;
}

// --- Replaying --------------------------------------------------------------

// The variable as the recording shows it at the return of `row`.
void follow(int variable, uint64_t row)
{
    const std::vector<Change> &changes = active.changes[variable];
    size_t &at = replay.cursor[variable];
    // Rows go backwards when operations are called in another order than recorded. With changes at
    // rows 0, 5 and 8, an answer from row 9 leaves the cursor at 3; an answer from row 4 then
    // finds row 8 too late and the search sets it to 1, the change of row 0.
    if (at > 0 && changes[at - 1].row > row)  // a call answered from earlier in the session
        at = static_cast<size_t>(std::upper_bound(changes.begin(), changes.end(), row,
                                                  [](uint64_t r, const Change &c) { return r < c.row; }) -
                                 changes.begin());
    // While the rows ascend, the scan goes on from the last position and passes each change once.
    while (at < changes.size() && changes[at].row <= row)
        ++at;
    // Nothing recorded up to this row, so the variable keeps the value it has.
    if (at == 0)
        return;
    // Written at every answered call, even if the cursor did not move, so a value set in between
    // gives way to the recorded one.
    const double *value = changes[at - 1].value;
    switch (variable) {
    // The cast is in range because KivSim_ReplayVariable refused anything that is not a whole
    // 32-bit value.
    case 0: nChans = static_cast<int32_t>(value[0]); break;
    case 1: std::memcpy(Status, value, 7 * sizeof(double)); break;
    default: Usemouse = static_cast<unsigned char>(value[0]); break;
    }
}

void follow_all(uint64_t row)
{
    for (int variable = 0; variable < kVariables; ++variable)
        follow(variable, row);
}

// Bit for bit, any NaN matching any NaN (the log keeps no payload).
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Compares the recorded arguments with those of the call made, as far as
// the board reads them (the first KIVSIM_WINDOWS_KEPT windows).
bool same_arguments(const double *recorded, size_t recorded_count, const double *made, size_t made_count)
{
    // A recorded Set_Window of 100 windows has 504 values, of which the first 324 count. Other
    // operations have at most 2, so the limit does not touch them.
    const size_t kept = std::min(recorded_count, kSetWindowHead + kWindowFloats);
    if (kept != made_count)
        return false;
    for (size_t i = 0; i < kept; ++i)
        if (!same(recorded[i], made[i]))
            return false;
    return true;
}

// A recorded call as the journal writes it.
void render(kivrender::Text &out, Op op, const double *a, size_t count)
{
    using namespace kiv;
    // Converts the log's doubles back to each parameter's type. Output areas are passed as null
    // because the recording holds no address for them.
    switch (op) {
    case Op::Kiv_Init: kivrender::Kiv_Init(out, to_int(a[0]), to_int(a[1])); break;
    case Op::Kiv_Clear: kivrender::Kiv_Clear(out); break;
    case Op::Reset_Status: kivrender::Reset_Status(out, to_int(a[0])); break;
    case Op::Check: kivrender::Check(out, to_wide(a[0])); break;
    case Op::get_Rawtrace: kivrender::get_Rawtrace(out, nullptr); break;
    case Op::get_Level: kivrender::get_Level(out, nullptr); break;
    case Op::Set_Window: {
        float shown[kivrender::kWindowValuesShown] = {};
        // The subtraction cannot wrap, since append_row refuses a Set_Window with fewer than 4
        // values. A call of two windows has 14 and yields 10 floats.
        const size_t floats = std::min(count - kSetWindowHead, static_cast<size_t>(kivrender::kWindowValuesShown));
        for (size_t i = 0; i < floats; ++i)
            shown[i] = to_single(a[kSetWindowHead + i]);
        // The log has shape and scales before the windows, whereas this function takes the windows
        // second.
        kivrender::Set_Window(out, to_int(a[0]), shown, to_word(a[1]), to_single(a[2]), to_single(a[3]));
        break;
    }
    case Op::set_Noise: kivrender::set_Noise(out, to_flag(a[0])); break;
    case Op::get_Noise: kivrender::get_Noise(out); break;
    case Op::ShiftOffset: kivrender::ShiftOffset(out, to_single(a[0]), to_single(a[1])); break;
    case Op::SetZero: kivrender::SetZero(out); break;
    case Op::Use_Mouse: kivrender::Use_Mouse(out, to_wide(a[0]), nullptr); break;
    case Op::get_Cursor_Pos: kivrender::get_Cursor_Pos(out, nullptr); break;
    case Op::get_Eye: kivrender::get_Eye(out, nullptr); break;
    case Op::DO_Word: kivrender::DO_Word(out, to_word(a[0])); break;
    case Op::DO_Bit: kivrender::DO_Bit(out, to_int(a[0]), to_word(a[1])); break;
    case Op::Pulse: kivrender::Pulse(out, to_word(a[0]), to_wide(a[1])); break;
    case Op::Anaout: kivrender::Anaout(out, to_single(a[0])); break;
    }
}

// A call as the journal writes it, cut to `room` characters with "..."
// where longer, for a message that must stay short.
void shortened(char *out, size_t size, const char *call, size_t room)
{
    if (std::strlen(call) <= room)
        std::snprintf(out, size, "%s", call);
    else
        std::snprintf(out, size, "%.*s...", static_cast<int>(room - 3), call);
}

// The first difference, told as asked: thrown for the gateway to raise,
// or said once through the host's warning.
void tell_divergence(const KivSimReplayReport &report)
{
    if (!replay.stop && replay.warn == nullptr)
        return;
    constexpr size_t kRoom = 60;  // of each call, so that the message fits the gateway's error
    char recorded[kRoom + 1], made[kRoom + 1];
    shortened(recorded, sizeof recorded, report.recorded[0] ? report.recorded : "nothing (past its end)", kRoom);
    shortened(made, sizeof made, report.made, kRoom);
    kiv::NamedFailure failure = {"kiv:kivsim:diverged", {}};
    std::snprintf(failure.message, sizeof failure.message,
                  "kivsim: call %" PRIu64 ", %.7g s into the recorded session, differs from the recording: "
                  "recorded %s, made %s",
                  report.first, report.time, recorded, made);
    if (replay.stop)
        throw failure;
    replay.warn(failure.identifier, "%s", failure.message);
}

// The call at `index` (from 0) against the session's call there. Until
// the first difference every call took its operation's next recorded
// call, so the session's call there is the next of its operation.
void compare(Op op, const double *arguments, size_t count, uint64_t index)
{
    KivSimReplayReport &report = replay.report;
    const double *recorded = nullptr;
    size_t recorded_count = 0;
    Op recorded_op = op;
    if (index < replay.total) {
        recorded_op = static_cast<Op>(active.operation[index]);
        const Sequence &s = active.of(recorded_op);
        recorded = s.arguments.row(s.next, recorded_count);
        if (recorded_op == op && same_arguments(recorded, recorded_count, arguments, count))
            return;
    }
    report.diverged = 1;
    report.first = index + 1;
    std::snprintf(report.made, sizeof report.made, "%s", kivsim::newest_entry());
    kivrender::Text text(report.recorded, sizeof report.recorded);
    if (index < replay.total)
        render(text, recorded_op, recorded, recorded_count);
    report.time = NAN;
    if (!active.time.empty())
        report.time = active.time[std::min(index, replay.total - 1)];
    tell_divergence(report);
}

}  // namespace

bool kivsim::replaying(Op op)
{
    const Sequence &s = active.of(op);
    // Also true when the next recorded call is one that threw: replayed() then throws instead of
    // returning an answer.
    return replay.on && s.next < s.rows.size();
}

bool kivsim::replayed(Op op, const double *arguments, size_t count, Answer &answer)
{
    if (!replay.on)
        return false;
    // Counts every call made while the replay is on, including those left to the simulation, so it
    // is the position in the session that compare() needs.
    const uint64_t index = replay.report.calls++;
    // Runs before the sequence moves on, and no more after the first difference, because from then
    // on position and sequences may no longer line up.
    if (!replay.report.diverged)
        compare(op, arguments, count, index);
    Sequence &s = active.of(op);
    // This operation has used up its recorded calls. Others may still have some, so the replay
    // stays on.
    if (s.next >= s.rows.size()) {
        replay.report.ended = 1;
        return false;
    }
    // Moved on before the throw below, so that a recorded exception is used up and the following
    // call gets the following answer.
    const size_t k = s.next++;
    const uint64_t row = s.rows[k];
    // Also before the throw, so that the caller's handler finds the variables as recorded for the
    // call that threw.
    follow_all(row);
    if (active.threw[row - 1])
        throw std::runtime_error("the call threw in the recorded session");
    answer.result = active.result[row - 1];
    // Points into the active recording, not at a copy, so it is valid only until the replay is
    // stopped or replaced.
    answer.values = s.values.row(k, answer.count);
    answer.none = !s.none.empty() && s.none[k];
    return true;
}

void kivsim::replay_forget()
{
    // Stopping frees the recording but keeps the report; the last line here clears that too, and
    // the one between drops a recording still being built.
    KivSim_ReplayStop();
    release(building);
    replay = Replay();
}

// --- The building functions ---------------------------------------------------

int KivSim_ReplayNew(size_t calls, const double *operation, const double *result, const unsigned char *threw)
{
    // Clears an earlier refusal along with any unfinished recording, which is why this call has to
    // come before the other building functions.
    release(building);
    return build([&] {
        Recording &r = building.recording;
        r.operation.resize(calls);
        for (size_t i = 0; i < calls; ++i) {
            if (!whole(operation[i], 1, kOperations)) {
                refuse("LOG.calls.operation(%zu) is %.17g, not an index into LOG.names, 1 ... %d", i + 1,
                       operation[i], kOperations);
                return;
            }
            r.operation[i] = static_cast<unsigned char>(operation[i]);
        }
        // NaN is accepted here; check() later demands integers where the operation returns one.
        r.result.assign(result, result + calls);
        if (threw != nullptr)
            r.threw.assign(threw, threw + calls);
        else
            r.threw.assign(calls, 0);
    });
}

int KivSim_ReplayColumns(int operation, size_t count, const double *rows, const double *arguments,
                         size_t argumentWidth, const double *values, size_t valueWidth, const unsigned char *none)
{
    return build([&] {
        Op op = Op::Kiv_Init;
        if (!known(operation, op))
            return;
        Sequence &s = building.recording.of(op);
        const Shape shape = kShapes[operation - 1];
        const size_t calls = building.recording.operation.size();
        if (s.given) {
            refuse("the calls of %s are given twice", name(op));
            return;
        }
        // A ragged column must be announced with width 0: get_Level comes with 0 and 0,
        // ShiftOffset with 2 and 4.
        if (argumentWidth != (shape.arguments == kRagged ? 0 : shape.arguments) ||
            valueWidth != (shape.values == kRagged ? 0 : shape.values)) {
            refuse("LOG.%s.arguments has %zu columns and LOG.%s.values %zu, not %zu and %zu", name(op),
                   argumentWidth, name(op), valueWidth, shape.arguments == kRagged ? 0 : shape.arguments,
                   shape.values == kRagged ? 0 : shape.values);
            return;
        }
        s.given = true;
        s.rows.resize(count);
        for (size_t k = 0; k < count; ++k) {
            // With no calls in the session the range 1 ... 0 is empty, so any row is refused. Rows
            // 3, 3 fail too, as each must be greater than the one before.
            if (!whole(rows[k], 1, static_cast<double>(calls)) || (k > 0 && !(rows[k] > rows[k - 1]))) {
                refuse("LOG.%s.call(%zu) is %.17g, not a row of LOG.calls (1 ... %zu) after the one before", name(op),
                       k + 1, rows[k], calls);
                return;
            }
            s.rows[k] = static_cast<uint64_t>(rows[k]);
        }
        // For a ragged column the pointer is not read; its rows follow through append_row.
        if (shape.arguments == kRagged)
            s.arguments.ragged(count);
        else
            s.arguments.fixed(count, argumentWidth, arguments);
        if (shape.values == kRagged)
            s.values.ragged(count);
        else
            s.values.fixed(count, valueWidth, values);
        if (none != nullptr)
            s.none.assign(none, none + count);
    });
}

int KivSim_ReplayReserve(int operation, size_t argumentTotal, size_t valueTotal)
{
    return build([&] {
        Op op = Op::Kiv_Init;
        if (!known(operation, op))
            return;
        Sequence &s = building.recording.of(op);
        // The columns become ragged in KivSim_ReplayColumns, so a reservation made before that has
        // no effect.
        if (s.arguments.is_ragged())
            s.arguments.data.reserve(argumentTotal);
        if (s.values.is_ragged())
            s.values.data.reserve(valueTotal);
    });
}

namespace {

// Appends row `index` of a ragged column of `op`'s calls.
int append_row(int operation, size_t index, const double *data, size_t count, bool arguments)
{
    return build([&] {
        Op op = Op::Kiv_Init;
        if (!known(operation, op))
            return;
        Sequence &s = building.recording.of(op);
        Rows &rows = arguments ? s.arguments : s.values;
        const char *what = arguments ? "arguments" : "values";
        // Rows come in order without gaps: after two rows only index 2 is accepted, and only if
        // the operation has a third call. is_ragged() must be tested before given(), which means
        // nothing for fixed rows.
        if (!s.given || !rows.is_ragged() || index != rows.given() || index >= s.rows.size()) {
            refuse("%s's %s of call %zu are not expected there", name(op), what, index + 1);
            return;
        }
        // render() reads these four values and subtracts their number from the count, so a shorter
        // row must not get in.
        if (arguments && count < kSetWindowHead) {
            refuse("%s's call %zu has %zu arguments, fewer than %zu", name(op), index + 1, count, kSetWindowHead);
            return;
        }
        rows.append(data, count);
    });
}

}  // namespace

int KivSim_ReplayArguments(int operation, size_t index, const double *arguments, size_t count)
{
    return append_row(operation, index, arguments, count, true);
}

int KivSim_ReplayValues(int operation, size_t index, const double *values, size_t count)
{
    return append_row(operation, index, values, count, false);
}

int KivSim_ReplayVariable(double row, int variable, const double *value, size_t count)
{
    return build([&] {
        Recording &r = building.recording;
        // Row 0 is allowed besides the session's own rows and stands for the state before the
        // first call.
        if (!whole(row, 0, static_cast<double>(r.operation.size()))) {
            refuse("a variable changes at row %.17g, not one of the session's 0 ... %zu", row, r.operation.size());
            return;
        }
        // The index is tested before it is used in kVariableSize. The exact count also keeps the
        // copy below within the seven values of a Change.
        if (variable < 0 || variable >= kVariables || count != kVariableSize[variable]) {
            refuse("a change at row %.17g gives %zu values to variable %d; the variables are 0 nChans and 2 Usemouse, "
                   "one value each, and 1 Status, seven values", row, count, variable);
            return;
        }
        // follow() casts these two to integer types, so fractions, NaN and values out of range are
        // refused here. Status stays in doubles and takes any value.
        if ((variable == 0 && !whole(value[0], -2147483648.0, 2147483647.0)) ||
            (variable == 2 && !whole(value[0], 0, 255))) {
            refuse("%s at row %.17g is %.17g, which it cannot hold", variable == 0 ? "nChans" : "Usemouse", row,
                   value[0]);
            return;
        }
        Change change = {static_cast<uint64_t>(row), {}};
        std::memcpy(change.value, value, count * sizeof(double));
        r.changes[variable].push_back(change);
    });
}

int KivSim_ReplayStart(char *problem, size_t size)
{
    // A recording refused earlier is not checked again, so the first reason stands.
    if (building.failure == 0 && !check(building.recording))
        building.failure = -1;
    // Taken out, like the text below, before release(building) clears them.
    const int failure = building.failure;
    // After a success the text is empty, because no reason was ever written.
    if (problem != nullptr && size > 0)
        std::snprintf(problem, size, "%s", failure == -2 ? "out of memory" : building.problem);
    if (failure == 0) {
        // The previous recording moves into `building` and is freed by the release below.
        std::swap(active, building.recording);
        // Starts with zeroed counts, report and cursors; the new recording's sequences are still
        // at their first calls.
        replay = Replay();
        replay.on = true;
        replay.total = active.operation.size();
        // Applies the changes of row 0, so the variables show the recorded starting state before
        // any call is made.
        follow_all(0);
    }
    release(building);
    return failure;
}

void KivSim_ReplayStop(void)
{
    // The report and the total are left alone, so KivSim_ReplayReport still works afterwards.
    replay.on = false;
    release(active);
}

int KivSim_ReplayTimes(size_t calls, const double *time)
{
    if (!replay.on || calls != replay.total)
        return -1;
    try {
        active.time.assign(time, time + calls);
    } catch (const std::bad_alloc &) {
        release(active.time);
        return -2;
    }
    return 0;
}

void KivSim_ReplayOnDiverged(int stop, KivSimWarn warn)
{
    replay.stop = stop != 0;
    replay.warn = warn;
}

void KivSim_ReplayReport(KivSimReplayReport *report)
{
    *report = replay.report;
    // Calls beyond the recording would wrap the unsigned difference, hence the test: of 10 rows, 7
    // calls leave 3 and 12 calls leave 0.
    report->remaining = replay.report.calls < replay.total ? replay.total - replay.report.calls : 0;
}
