// kivsim(command, ...): drives the simulated board from MATLAB code, so that
// an experiment script can be run and checked without the rig. One command
// word, then its arguments; each command is one small function below, and
// the table `kCommands` lists them. kivsim reaches the board through the
// KivSim_* functions of the KivControl in use, bound by name at run time
// (simlink.cpp); with a real KivControl every command is refused and
// nothing reaches the board.
//
// Errors: a command checks every argument before it acts, and a refusal is
// written into the call's plain buffers; mexFunction raises it as the last
// thing it does, when no object with a destructor is alive and no handler
// is active. kivsim throws and catches nothing.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "conversions.h"
#include "logread.h"
#include "mex_tool_api.h"
#include "recording.h"
#include "simlink.h"

#if defined(_WIN32)
#define KIV_EXPORT __declspec(dllexport)
#else
#define KIV_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using kivsim_tool::Board;
using kivsim_tool::is_real_double;

constexpr std::size_t kWordSize = 32;  // the longest command or operation word read, with its NUL

// One call of kivsim: the command, its arguments (the inputs after the
// command word), the bound board, and the refusal if any.
struct Call {
    const char *word;  // the command word, once known
    int output_count;
    mxArray **outputs;
    int argument_count;
    const mxArray **arguments;
    Board board;
    bool refused;
    kivsim_tool::Refusal refusal;
};

// Records the refusal kiv:kivsim:<reason>; returns false for `return refuse(...)`.
// A reader that hands back a value refuses and then returns false itself:
// the compiler does not inline a variadic function, so only that shows it
// that the value is set on every path that returns true.
bool refuse(Call &call, const char *reason, const char *format, ...) KIV_PRINTF_FORMAT(3, 4);
bool refuse(Call &call, const char *reason, const char *format, ...)
{
    call.refused = true;
    va_list arguments;
    va_start(arguments, format);
    kivsim_tool::refuse_with(call.refusal, reason, format, arguments);
    va_end(arguments);
    return false;
}

// --- Reading arguments ------------------------------------------------------
// `index` counts the arguments after the command word from 0; messages
// count them as the user does, the command word being the first.

const char *ordinal(int index)
{
    static const char *const names[] = {"second", "third", "fourth", "fifth"};
    return index >= 0 && index < 4 ? names[index] : "next";
}

// A char row of at most kWordSize - 1 characters, into `word`.
bool is_word(const mxArray *array, char (&word)[kWordSize])
{
    if (!mxIsChar(array) || mxGetM(array) != 1)
        return false;
    return mxGetString_700(array, word, static_cast<int>(kWordSize)) == 0;
}

// A real double scalar, any value (the variables hold whatever their type can).
bool any_scalar(Call &call, int index, const char *name, double &value)
{
    const mxArray *array = call.arguments[index];
    if (!is_real_double(array) || mxGetNumberOfElements(array) != 1) {
        refuse(call, "notScalar", "'%s': expected %s, the %s argument, as a real double scalar.",
               call.word, name, ordinal(index));
        return false;
    }
    value = mxGetPr(array)[0];
    return true;
}

// A real double scalar, finite.
bool finite_scalar(Call &call, int index, const char *name, double &value)
{
    if (!any_scalar(call, index, name, value))
        return false;
    if (!std::isfinite(value))
        return refuse(call, "notFinite", "'%s': expected %s, the %s argument, to be finite.",
                      call.word, name, ordinal(index));
    return true;
}

// A real double scalar holding a whole number from `low` to `high`.
bool whole_scalar(Call &call, int index, const char *name, double low, double high, double &value)
{
    if (!finite_scalar(call, index, name, value))
        return false;
    if (value != std::trunc(value) || value < low || value > high)
        return refuse(call, "outOfRange", "'%s': expected %s, the %s argument, as a whole number from %.17g to %.17g.",
                      call.word, name, ordinal(index), low, high);
    return true;
}

// A real double array of exactly `count` elements, its data into `values`.
bool real_values(Call &call, int index, const char *name, std::size_t count, const double *&values)
{
    const mxArray *array = call.arguments[index];
    if (!is_real_double(array) || mxGetNumberOfElements(array) != count ||
        (mxGetM(array) != 1 && mxGetN(array) != 1)) {
        refuse(call, "notVector", "'%s': expected %s, the %s argument, as a real double vector of %zu values.",
               call.word, name, ordinal(index), count);
        return false;
    }
    values = mxGetPr(array);
    return true;
}

// --- The commands ---------------------------------------------------------

bool reset(Call &call)
{
    call.board.Reset();
    return true;
}

// The three forms of 'gaze' and 'cursor': a rest at (x, y), a path N x 3
// of [t x y] rows, or 'default'.
struct Motion {
    decltype(&KivSim_SetGazeRest) rest;
    decltype(&KivSim_SetGazePath) path;
    decltype(&KivSim_SetGazeDefault) builtin;
};

bool set_path(Call &call, const Motion &motion)
{
    const mxArray *array = call.arguments[0];
    const std::size_t rows = mxGetM(array);
    if (!is_real_double(array) || mxGetN(array) != 3 || rows == 0)
        return refuse(call, "badPath", "'%s': expected the path as a real double matrix of N x 3 rows [t x y], N >= 1.",
                      call.word);
    const double *t = mxGetPr(array);
    const double *x = t + rows;
    const double *y = x + rows;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!std::isfinite(t[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i]))
            return refuse(call, "badPath", "'%s': expected every value of the path to be finite; row %zu is not.",
                          call.word, i + 1);
        if (i > 0 && !(t[i] > t[i - 1]))
            return refuse(call, "badPath", "'%s': expected the path's times (column 1) to increase; row %zu does not.",
                          call.word, i + 1);
    }
    const int done = motion.path(rows, t, x, y);
    if (done == -2)
        return refuse(call, "outOfMemory", "'%s': the board cannot hold a path of %zu rows.", call.word,
                      rows);
    if (done != 0)
        return refuse(call, "badPath", "'%s': the board refused the path.", call.word);
    return true;
}

bool motion(Call &call, const Motion &motion)
{
    if (call.argument_count == 2) {
        double x, y;
        if (!finite_scalar(call, 0, "x", x) || !finite_scalar(call, 1, "y", y))
            return false;
        motion.rest(x, y);
        return true;
    }
    char word[kWordSize];
    if (mxIsChar(call.arguments[0])) {
        if (!is_word(call.arguments[0], word) || std::strcmp(word, "default") != 0)
            return refuse(call, "badWord", "'%s': the only word it takes is 'default'.", call.word);
        motion.builtin();
        return true;
    }
    return set_path(call, motion);
}

bool gaze(Call &call)
{
    const Motion eye = {call.board.SetGazeRest, call.board.SetGazePath, call.board.SetGazeDefault};
    return motion(call, eye);
}

bool cursor(Call &call)
{
    const Motion mouse = {call.board.SetCursorRest, call.board.SetCursorPath, call.board.SetCursorDefault};
    return motion(call, mouse);
}

bool time(Call &call)
{
    call.outputs[0] = mxCreateDoubleScalar(static_cast<double>(call.board.Clock()));
    return true;
}

bool advance(Call &call)
{
    double ms;
    if (!whole_scalar(call, 0, "ms", 0, 9007199254740992.0, ms))  // 2^53: every whole double up to it
        return false;
    if (call.board.Advance(static_cast<int64_t>(ms)) != 0)
        return refuse(call, "outOfRange", "'advance': the clock cannot move on %.17g ms from %lld ms.", ms,
                      static_cast<long long>(call.board.Clock()));
    return true;
}

// The operations whose result reaches MATLAB through a gateway, and the
// form of that result.
enum class Form { integer, record, pair };
struct Operation {
    const char *name;
    Form form;
};
constexpr Operation kOperations[] = {
    {"Kiv_Clear", Form::integer}, {"DO_Word", Form::integer},    {"DO_Bit", Form::integer}, {"Anaout", Form::integer},
    {"ShiftOffset", Form::record}, {"SetZero", Form::record}, {"get_Noise", Form::pair},
};

bool result(Call &call)
{
    char word[kWordSize];
    const Operation *operation = nullptr;
    if (is_word(call.arguments[0], word))
        for (const Operation &known : kOperations)
            if (std::strcmp(word, known.name) == 0)
                operation = &known;
    if (operation == nullptr)
        return refuse(call, "unknownOperation",
                      "'result': expected the operation, the second argument, as one of Kiv_Clear, DO_Word, "
                      "DO_Bit, Anaout (r a whole number), ShiftOffset, SetZero (r four values) or get_Noise (r two "
                      "values).");
    const double *values = nullptr;
    switch (operation->form) {
    case Form::integer: {
        double r;
        if (!whole_scalar(call, 1, "r", -2147483648.0, 2147483647.0, r))
            return false;
        call.board.SetNextResultOf(operation->name, static_cast<int32_t>(r));
        return true;
    }
    case Form::record:
        // Single precision, as the library returns them; NaN and Inf allowed.
        if (!real_values(call, 1, "r", 4, values))
            return false;
        call.board.SetNextRecordOf(operation->name, kiv::to_single(values[0]), kiv::to_single(values[1]),
                                   kiv::to_single(values[2]), kiv::to_single(values[3]));
        return true;
    case Form::pair:
        if (!real_values(call, 1, "r", 2, values))
            return false;
        call.board.SetNextNoise(values[0], values[1]);
        return true;
    }
    return true;
}

bool noise(Call &call)
{
    char word[kWordSize];
    if (!is_word(call.arguments[0], word) || std::strcmp(word, "missing") != 0)
        return refuse(call, "badWord", "'noise': the only word it takes is 'missing'.");
    call.board.SetNextNoiseMissing();
    return true;
}

bool channels(Call &call)
{
    double n;
    if (!whole_scalar(call, 0, "n", -2147483648.0, 2147483647.0, n))
        return false;
    call.board.SetChannels(static_cast<int32_t>(n));
    return true;
}

bool status(Call &call)
{
    double index = 0, value = 0;  // Status holds doubles: NaN and Inf included
    if (!whole_scalar(call, 0, "index", 0, 6, index) || !any_scalar(call, 1, "value", value))
        return false;
    call.board.SetStatus(static_cast<int>(index), value);
    return true;
}

bool usemouse(Call &call)
{
    double value;
    if (!whole_scalar(call, 0, "value", 0, 255, value))
        return false;
    call.board.SetUsemouse(static_cast<unsigned char>(value));
    return true;
}

// A column cell of `count` char rows, entry(i) for each.
mxArray *text_column(std::size_t count, const char *(*entry)(std::size_t))
{
    mxArray *cell = mxCreateCellMatrix_700(static_cast<int>(count), 1);
    for (std::size_t i = 0; i < count; ++i) {
        const char *text = entry(i);
        mxSetCell_700(cell, static_cast<int>(i), mxCreateString(text != nullptr ? text : ""));
    }
    return cell;
}

bool journal(Call &call)
{
    call.outputs[0] = text_column(call.board.JournalSize(), call.board.JournalEntry);
    return true;
}

bool clear(Call &call)
{
    call.board.ClearJournal();
    return true;
}

bool outputs(Call &call)
{
    const char *fields[] = {"word", "analog", "log"};
    mxArray *out = mxCreateStructMatrix_700(1, 1, 3, fields);
    call.outputs[0] = out;
    mxSetField_700(out, 0, "word", mxCreateDoubleScalar(call.board.OutputWord()));
    mxSetField_700(out, 0, "analog", mxCreateDoubleScalar(call.board.AnalogOutput()));
    mxSetField_700(out, 0, "log", text_column(call.board.OutputLogSize(), call.board.OutputLogEntry));
    return true;
}

void hand_times(const Board &board, const mxArray *log);

// LOG.header.previous, the file of the session's part before this one
// ("" for a first part, or one too long to tell), as UTF-8 into `previous`.
void previous_part(const mxArray *log, char *previous, std::size_t size)
{
    previous[0] = '\0';
    const mxArray *header = mxGetField_700(log, 0, "header");
    const mxArray *field = header != nullptr && mxIsStruct(header) ? mxGetField_700(header, 0, "previous") : nullptr;
    if (field != nullptr)
        utf8_text(field, previous, size);
}

// A log file, read as kivtrace('read') reads it, then replayed. What
// could not be read at its end (a line cut by a crash) is left out, with
// a warning saying how much; zero bytes that end the file (a killed
// process's log, or one still written) get a warning of their own. The
// file alone is replayed: a later part of a session warns that it is one.
bool replay_file(Call &call, const mxArray *argument)
{
    // The name as UTF-8 in any letters: MATLAB's mxGetString would give
    // Windows' ANSI code page, which lacks most of them.
    char path[4096];
    if (mxGetM(argument) != 1 || !utf8_text(argument, path, sizeof path))
        return refuse(call, "notLog", "'replay': expected the log file's name as a char row of at most %zu bytes of UTF-8.",
                      sizeof path - 1);
    kivlog::Problem problem;
    kivlog::Outcome outcome;
    mxArray *log = kivlog::read(path, problem, outcome);
    if (log == nullptr)
        return refuse(call, problem.reason, "'replay': %s", problem.message);
    if (outcome.lost > 0)
        mexWarnMsgIdAndTxt("kiv:kivtrace:lostBytes",
                           "'replay': the last %.17g bytes of %s could not be read; the replay ends before them.",
                           outcome.lost, path);
    if (outcome.zeros > 0)
        mexWarnMsgIdAndTxt("kiv:kivtrace:zeroTail",
                           "'replay': %s ends in %.17g zero bytes (a log whose process was killed, or one still "
                           "written); the replay holds every call before them.",
                           path, outcome.zeros);
    kivsim_tool::Refusal refusal;
    const bool started = kivsim_tool::start_replay(call.board, log, kivsim_tool::Flags::logical_or_double, refusal);
    char previous[4096];
    previous_part(log, previous, sizeof previous);
    if (started)
        hand_times(call.board, log);
    mxDestroyArray(log);
    if (!started)
        return refuse(call, refusal.reason, "'replay': %s (%s)", refusal.message, path);
    if (previous[0] != '\0')
        mexWarnMsgIdAndTxt("kiv:kivsim:laterPart",
                           "'replay': %s is a later part of a session, after %s, and is replayed alone; "
                           "kivsim('replay', kivtrace('read', FILE)) replays the whole session.",
                           path, previous);
    return true;
}

// LOG.calls.time, a column of one time a call, for the report of the
// first difference; a LOG without it (start_replay needs none) leaves the
// times unknown.
void hand_times(const Board &board, const mxArray *log)
{
    const mxArray *calls = mxGetField_700(log, 0, "calls");
    const mxArray *time = calls != nullptr && mxIsStruct(calls) ? mxGetField_700(calls, 0, "time") : nullptr;
    if (time != nullptr && is_real_double(time) && mxGetN(time) == 1)
        board.ReplayTimes(mxGetM(time), mxGetPr(time));
}

// 'replay': a LOG struct, a log file's name, or 'off'. A file named off
// is given with its folder, e.g. './off'. After a LOG or file, 'stop'
// makes the first call that differs from the recording raise
// kiv:kivsim:diverged; without it that call warns, once, with that
// identifier.
bool replay(Call &call)
{
    const mxArray *argument = call.arguments[0];
    char word[kWordSize];
    if (is_word(argument, word) && std::strcmp(word, "off") == 0) {
        if (call.argument_count > 1)
            return refuse(call, "argumentCount", "'replay': 'off' takes nothing after it.");
        call.board.ReplayStop();
        return true;
    }
    bool stop = false;
    if (call.argument_count > 1) {
        if (!is_word(call.arguments[1], word) || std::strcmp(word, "stop") != 0)
            return refuse(call, "badWord", "'replay': the only word it takes after the LOG or file is 'stop'.");
        stop = true;
    }
    if (mxIsChar(argument)) {
        if (!replay_file(call, argument))
            return false;
    } else {
        kivsim_tool::Refusal refusal;
        if (!kivsim_tool::start_replay(call.board, argument, kivsim_tool::Flags::logical, refusal))
            return refuse(call, refusal.reason, "'replay': %s", refusal.message);
        hand_times(call.board, argument);
    }
    // The host's own warning function (in libmex, or Octave's own), which
    // outlives kivsim being cleared; matlab_tool_api.h declares it imported on
    // Windows so that this is its address in libmex.dll.
    call.board.ReplayOnDiverged(stop ? 1 : 0, &mexWarnMsgIdAndTxt);
    return true;
}

bool replayed(Call &call)
{
    KivSimReplayReport report;
    call.board.ReplayReport(&report);
    const char *fields[] = {"calls", "remaining", "diverged", "first", "ended"};
    mxArray *out = mxCreateStructMatrix_700(1, 1, 5, fields);
    call.outputs[0] = out;
    mxSetField_700(out, 0, "calls", mxCreateDoubleScalar(static_cast<double>(report.calls)));
    mxSetField_700(out, 0, "remaining", mxCreateDoubleScalar(static_cast<double>(report.remaining)));
    mxSetField_700(out, 0, "diverged", mxCreateLogicalScalar(report.diverged != 0));
    mxSetField_700(out, 0, "ended", mxCreateLogicalScalar(report.ended != 0));
    if (report.first == 0) {
        mxSetField_700(out, 0, "first", mxCreateDoubleMatrix_700(0, 0, mxREAL));
        return true;
    }
    const char *first_fields[] = {"index", "time", "recorded", "made"};
    mxArray *first = mxCreateStructMatrix_700(1, 1, 4, first_fields);
    mxSetField_700(out, 0, "first", first);
    mxSetField_700(first, 0, "index", mxCreateDoubleScalar(static_cast<double>(report.first)));
    mxSetField_700(first, 0, "time", mxCreateDoubleScalar(report.time));
    mxSetField_700(first, 0, "recorded", mxCreateString(report.recorded));
    mxSetField_700(first, 0, "made", mxCreateString(report.made));
    return true;
}

// --- The table ----------------------------------------------------------------

struct Command {
    const char *word;
    bool (*run)(Call &);
    int fewest, most;  // arguments after the word
    bool output;       // returns one value
    const char *usage;
};

constexpr Command kCommands[] = {
    {"reset", reset, 0, 0, false, "kivsim('reset')"},
    {"gaze", gaze, 1, 2, false, "kivsim('gaze', x, y), kivsim('gaze', path) or kivsim('gaze', 'default')"},
    {"cursor", cursor, 1, 2, false, "kivsim('cursor', x, y), kivsim('cursor', path) or kivsim('cursor', 'default')"},
    {"time", time, 0, 0, true, "t = kivsim('time')"},
    {"advance", advance, 1, 1, false, "kivsim('advance', ms)"},
    {"result", result, 2, 2, false, "kivsim('result', operation, r)"},
    {"noise", noise, 1, 1, false, "kivsim('noise', 'missing')"},
    {"channels", channels, 1, 1, false, "kivsim('channels', n)"},
    {"status", status, 2, 2, false, "kivsim('status', index, value)"},
    {"usemouse", usemouse, 1, 1, false, "kivsim('usemouse', value)"},
    {"journal", journal, 0, 0, true, "calls = kivsim('journal')"},
    {"clear", clear, 0, 0, false, "kivsim('clear')"},
    {"outputs", outputs, 0, 0, true, "out = kivsim('outputs')"},
    {"replay", replay, 1, 2, false,
     "kivsim('replay', LOG), kivsim('replay', file), either with 'stop' after it, or kivsim('replay', 'off')"},
    {"replayed", replayed, 0, 0, true, "R = kivsim('replayed')"},
};

// "reset, gaze, ..., outputs" into `list`.
void command_list(char *list, std::size_t size)
{
    std::size_t used = 0;
    list[0] = '\0';
    for (const Command &command : kCommands) {
        const int n = std::snprintf(list + used, size - used, "%s%s", used ? ", " : "", command.word);
        if (n < 0 || static_cast<std::size_t>(n) >= size - used)
            return;
        used += static_cast<std::size_t>(n);
    }
}

bool unknown_command(Call &call, const char *reason, const char *what)
{
    char list[256];
    command_list(list, sizeof list);
    return refuse(call, reason, "%s; the commands are %s.", what, list);
}

// Picks the command, finds the board, checks the counts, runs it.
void run(Call &call, int input_count, const mxArray **inputs)
{
    char word[kWordSize];
    if (input_count < 1 || !mxIsChar(inputs[0])) {
        unknown_command(call, "noCommand", "expected a command word as the first argument");
        return;
    }
    if (!is_word(inputs[0], word)) {
        unknown_command(call, "unknownCommand", "the first argument is no command word it knows");
        return;
    }
    const Command *found = nullptr;
    for (const Command &command : kCommands)
        if (std::strcmp(word, command.word) == 0)
            found = &command;
    if (found == nullptr) {
        char what[96];
        std::snprintf(what, sizeof what, "'%s': unknown command", word);
        unknown_command(call, "unknownCommand", what);
        return;
    }

    char where[4096];
    switch (kivsim_tool::find_board(call.board, where, sizeof where)) {
    case kivsim_tool::Found::simulated:
        break;
    case kivsim_tool::Found::notSimulated:
        refuse(call, "notSimulated", "only the simulated board can be driven; the KivControl in use is %s", where);
        return;
    case kivsim_tool::Found::noLibrary:
        refuse(call, "noKivControl", "no KivControl found: %s", where);
        return;
    }

    const Command &command = *found;
    call.word = command.word;
    call.argument_count = input_count - 1;
    call.arguments = inputs + 1;
    if (call.argument_count < command.fewest || call.argument_count > command.most) {
        refuse(call, "argumentCount", "'%s': wrong number of arguments; call it as %s.", command.word,
               command.usage);
        return;
    }
    if (call.output_count > (command.output ? 1 : 0)) {
        refuse(call, "outputCount", "'%s': too many outputs; call it as %s.", command.word, command.usage);
        return;
    }
    command.run(call);
}

}  // namespace

extern "C" KIV_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    Call call;
    std::memset(&call, 0, sizeof call);
    call.output_count = nlhs;
    call.outputs = plhs;
    run(call, nrhs, prhs);
    if (call.refused) {
        char identifier[64];
        std::snprintf(identifier, sizeof identifier, "kiv:kivsim:%s", call.refusal.reason);
        mexErrMsgIdAndTxt(identifier, "%s", call.refusal.message);
    }
}
