// Reading a kivtrace log (logread.h): its parts, each the text lines of
// format 2 or the binary records of format 3 (record.h), into one struct.
// The file is read into memory once and walked twice: the first walk
// checks every line and record and counts the calls of each operation, so
// that the second can fill arrays made at their exact sizes, with no
// growing buffers in between. A MATLAB error (memory) can
// then only come from making those arrays, after every refusal, when the
// reader holds nothing that such an error could leak.
#include "logread.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "record.h"
#include "render.h"
#include "widepath.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivlog {
namespace {

// ---- The files, with nothing a MATLAB error could leak ----
//
// In MATLAB an error (a refusal raised, or memory running out while an
// array is made) leaves the MEX function by a jump that runs no
// destructor. So the reader holds its memory in mxMalloc's blocks, which
// MATLAB frees itself then, and has every file closed before it makes an
// array: files are opened, read and closed by the plain functions below,
// and refusals are raised after everything was given back.

#ifdef _WIN32
using Handle = HANDLE;
const Handle kNoFile = INVALID_HANDLE_VALUE;

void system_message(DWORD error, char *why, std::size_t size)
{
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, why,
                                  static_cast<DWORD>(size), nullptr);
    while (length > 0 && (why[length - 1] == '\r' || why[length - 1] == '\n' || why[length - 1] == '.'))
        why[--length] = '\0';
    if (length == 0)
        std::snprintf(why, size, "Windows error %lu", static_cast<unsigned long>(error));
}

// Opens a regular file for reading, with its size; false with the
// system's reason in `why`.
bool open_regular(const char *path, Handle &file, std::uint64_t &size, char *why, std::size_t why_size)
{
    file = kNoFile;
    std::wstring wide;
    if (!wide_path(path, wide)) {
        std::snprintf(why, why_size, "its name is no valid UTF-8");
        return false;
    }
    file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    if (file == kNoFile || !GetFileInformationByHandle(file, &information)) {
        system_message(GetLastError(), why, why_size);
        if (file != kNoFile)
            CloseHandle(file);
        file = kNoFile;
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::snprintf(why, why_size, "it is not a regular file");
        CloseHandle(file);
        file = kNoFile;
        return false;
    }
    size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return true;
}

// One read of at most `bytes` at `offset`: the bytes read, 0 at the
// file's end or on a failure.
std::size_t read_some(Handle file, std::uint64_t offset, char *out, std::size_t bytes)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = bytes > (std::size_t(1) << 30) ? DWORD(1) << 30 : static_cast<DWORD>(bytes);
    DWORD got = 0;
    return ReadFile(file, out, ask, &got, &at) ? got : 0;
}

void close_file(Handle file)
{
    if (file != kNoFile)
        CloseHandle(file);
}
#else
using Handle = int;
const Handle kNoFile = -1;

// Opens a regular file for reading, with its size; false with the
// system's reason in `why`. Opened without waiting, so that a name that
// leads to a FIFO or a device is refused instead of holding the host in
// open() for good; a regular file then reads as usual.
bool open_regular(const char *path, Handle &file, std::uint64_t &size, char *why, std::size_t why_size)
{
    file = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status;
    const char *problem = nullptr;
    if (file < 0 || fstat(file, &status) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(status.st_mode))
        problem = "it is a folder";
    else if (!S_ISREG(status.st_mode))
        problem = "it is not a regular file";
    else if (fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = std::strerror(errno);
    if (problem != nullptr) {
        std::snprintf(why, why_size, "%s", problem);
        if (file >= 0)
            ::close(file);
        file = kNoFile;
        return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

std::size_t read_some(Handle file, std::uint64_t offset, char *out, std::size_t bytes)
{
    ssize_t got;
    do
        got = pread(file, out, bytes, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void close_file(Handle file)
{
    if (file >= 0)
        ::close(file);
}
#endif

// Reads up to `bytes` at `offset` into `out`; the bytes read, fewer when
// the file has since been cut.
std::size_t read_at(Handle file, std::uint64_t offset, void *out, std::size_t bytes)
{
    std::size_t done = 0;
    while (done < bytes) {
        const std::size_t got = read_some(file, offset + done, static_cast<char *>(out) + done, bytes - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The size of the regular file at `path` (opened and closed again).
bool regular_size(const char *path, std::uint64_t &size, char *why, std::size_t why_size)
{
    Handle file;
    if (!open_regular(path, file, size, why, why_size))
        return false;
    close_file(file);
    return true;
}

// mxMalloc's block of `count` objects; MATLAB frees it on an error.
template <typename T>
T *taken(std::size_t count)
{
    return static_cast<T *>(mxMalloc(count * sizeof(T)));
}

void give_back(void *block)
{
    if (block != nullptr)
        mxFree(block);
}

// ---- What a log holds ----

enum class Result { integer, pair, record };  // the pair of get_Noise, or NULL; an offset record
enum class Values { none, two, list, block };  // what a call writes into the caller's area

struct Operation {
    const char *arguments;  // one letter each: i integer, r float, b bool, a area, w the windows
    Result result;
    Values values;
};

// In the order and numbering of kivrender::kOperationNames.
constexpr int kOperationCount = kivrender::kOperationCount;
const Operation kOperations[kOperationCount] = {
    {"ii", Result::integer, Values::none},     // Kiv_Init
    {"", Result::integer, Values::none},       // Kiv_Clear
    {"i", Result::integer, Values::none},      // Reset_Status
    {"i", Result::integer, Values::none},      // Check
    {"a", Result::integer, Values::block},     // get_Rawtrace
    {"a", Result::integer, Values::list},      // get_Level
    {"iwirr", Result::integer, Values::none},  // Set_Window
    {"b", Result::integer, Values::none},      // set_Noise
    {"", Result::pair, Values::none},          // get_Noise
    {"rr", Result::record, Values::none},      // ShiftOffset
    {"", Result::record, Values::none},        // SetZero
    {"ia", Result::integer, Values::two},      // Use_Mouse
    {"a", Result::integer, Values::two},       // get_Cursor_Pos
    {"a", Result::integer, Values::two},       // get_Eye
    {"i", Result::integer, Values::none},      // DO_Word
    {"ii", Result::integer, Values::none},     // DO_Bit
    {"ii", Result::integer, Values::none},     // Pulse
    {"r", Result::integer, Values::none},      // Anaout
};
constexpr int kSetWindow = 6;
constexpr int kGetNoise = 8;

// The columns of an operation's `arguments` (Set_Window: its cell's).
int argument_columns(const Operation &operation)
{
    int count = 0;
    for (const char *kind = operation.arguments; *kind; ++kind)
        count += *kind != 'a';
    return count;
}

// The columns of an operation's `values`; 0 for none and for the cell columns.
int value_columns(const Operation &operation)
{
    if (operation.result == Result::pair || operation.values == Values::two)
        return 2;
    return operation.result == Result::record ? 4 : 0;
}

const char *const kVariables[] = {"nChans", "Status", "Usemouse"};
constexpr int kVariableCount = 3;
constexpr int kStatusCount = 7;

// A list of numbers in the log: in the text, "[a b c]" (where its first
// number starts, and how many); in a binary record, little-endian doubles
// or floats.
enum class Encoding { text, doubles, floats };
struct Span {
    const char *begin = nullptr;
    int count = 0;
    Encoding encoding = Encoding::text;
};

struct Variable {
    int name;
    int count;  // values: 1, or 7 for Status
    double value[kStatusCount];
};

// One line of the log, as read.
struct Line {
    int operation;
    std::int64_t time;  // microseconds since its part opened (a text line)
    std::uint64_t start, end;  // the clock's ticks when it started and returned (a binary record)
    bool threw;
    bool wrote;  // the line shows what the call wrote into the caller's area
    double result;
    double duration;  // seconds
    double arguments[5];
    Span windows;
    bool none;  // get_Noise returned NULL
    double values[4];
    Span list;
    std::int64_t block_offset;
    int block_rows;
    int block_columns;
    int variable_count;
    Variable variables[kVariableCount];
    bool inner;   // a call the real library made itself
    bool binary;  // read from a binary record: its times are in ticks
};

// ---- Reading text ----

struct Cursor {
    const char *p;
    const char *end;

    bool at_end() const { return p == end; }
    bool peek(char c) const { return p < end && *p == c; }
    bool spaces()  // at least one
    {
        const char *start = p;
        while (p < end && *p == ' ')
            ++p;
        return p > start;
    }
    bool literal(const char *text)
    {
        const std::size_t length = std::strlen(text);
        if (static_cast<std::size_t>(end - p) < length || std::memcmp(p, text, length) != 0)
            return false;
        p += length;
        return true;
    }
    bool integer(std::int64_t &value)
    {
        const std::from_chars_result r = std::from_chars(p, end, value);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        return true;
    }
    // A double as the log writes it: its shortest round-trip form, NaN, Inf, -Inf.
    bool real(double &value)
    {
        if (literal("NaN")) {
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (literal("Inf")) {
            value = std::numeric_limits<double>::infinity();
            return true;
        }
        if (literal("-Inf")) {
            value = -std::numeric_limits<double>::infinity();
            return true;
        }
        const std::from_chars_result r = std::from_chars(p, end, value);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        return true;
    }
    // A float argument: its 9 digits give back the float itself.
    bool single(double &value)
    {
        if (peek('N') || peek('I') || (peek('-') && p + 1 < end && p[1] == 'I'))
            return real(value);
        float parsed;
        const std::from_chars_result r = std::from_chars(p, end, parsed);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        value = parsed;
        return true;
    }
    // "[a b ...]": checks it and notes where its numbers are; `floats`
    // checks each as the float it is read as later.
    bool list(Span &span, bool floats = false)
    {
        if (!literal("["))
            return false;
        span.begin = p;
        span.count = 0;
        double value;
        while (!peek(']')) {
            // Set_Window's floats as far as a record held them, as kivtrace('text') writes it.
            if (floats && span.count > 0 && literal(" ...]"))
                return true;
            if ((span.count > 0 && !literal(" ")) || !(floats ? single(value) : real(value)))
                return false;
            ++span.count;
        }
        ++p;
        return true;
    }
    // "[a b ...]" of exactly `count` numbers, into `values`.
    bool numbers(double *values, int count)
    {
        if (!literal("["))
            return false;
        for (int i = 0; i < count; ++i)
            if ((i > 0 && !literal(" ")) || !real(values[i]))
                return false;
        return literal("]");
    }
};

// The numbers of a checked span, into `values`; a text span's as floats when `single`.
void fill(const Span &span, const char *end, double *values, bool single)
{
    if (span.encoding == Encoding::doubles) {
        if (span.count > 0)  // an empty array has no data
            std::memcpy(values, span.begin, sizeof(double) * static_cast<std::size_t>(span.count));
        return;
    }
    if (span.encoding == Encoding::floats) {
        for (int i = 0; i < span.count; ++i) {
            float value;
            std::memcpy(&value, span.begin + sizeof(float) * static_cast<std::size_t>(i), sizeof value);
            values[i] = value;
        }
        return;
    }
    Cursor c{span.begin, end};
    for (int i = 0; i < span.count; ++i) {
        c.literal(" ");
        if (single)
            c.single(values[i]);
        else
            c.real(values[i]);
    }
}

int find_operation(const char *name, std::size_t length)
{
    for (int o = 0; o < kOperationCount; ++o)
        if (std::strlen(kivrender::kOperationNames[o]) == length &&
            std::memcmp(kivrender::kOperationNames[o], name, length) == 0)
            return o;
    return -1;
}

bool call_arguments(Cursor &c, const Operation &operation, Line &line)
{
    int column = 0;
    for (const char *kind = operation.arguments; *kind; ++kind) {
        if (kind != operation.arguments && !c.literal(", "))
            return false;
        std::int64_t integer;
        switch (*kind) {
        case 'i':
            if (!c.integer(integer))
                return false;
            line.arguments[column++] = static_cast<double>(integer);
            break;
        case 'r':
            if (!c.single(line.arguments[column++]))
                return false;
            break;
        case 'b':
            if (c.literal("true"))
                line.arguments[column++] = 1;
            else if (c.literal("false"))
                line.arguments[column++] = 0;
            else
                return false;
            break;
        case 'a':
            if (!c.literal("area"))
                return false;
            break;
        case 'w':
            line.windows = Span{};
            if (!c.literal("NULL") && !c.list(line.windows, true))
                return false;
            line.arguments[column++] = 0;  // the windows go to a cell of their own
            break;
        }
    }
    return c.literal(")");
}

bool call_result(Cursor &c, const Operation &operation, Line &line)
{
    line.result = std::numeric_limits<double>::quiet_NaN();
    line.none = false;
    if (c.literal("exception")) {
        line.threw = true;
        return true;
    }
    std::int64_t integer;
    switch (operation.result) {
    case Result::integer:
        if (!c.integer(integer))
            return false;
        line.result = static_cast<double>(integer);
        return true;
    case Result::pair:
        if (c.literal("NULL")) {
            line.none = true;
            line.values[0] = line.values[1] = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        return c.numbers(line.values, 2);
    case Result::record:
        return c.numbers(line.values, 4);
    }
    return false;
}

bool call_values(Cursor &c, const Operation &operation, Line &line)
{
    line.list = Span{};
    line.wrote = false;
    if (operation.values == Values::none || line.threw)
        return true;
    // A caller's area of no elements (a null pointer) shows no values.
    const char *before = c.p;
    if (!c.spaces() || !c.literal("=")) {
        c.p = before;
        line.values[0] = line.values[1] = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    line.wrote = true;
    if (!c.spaces())
        return false;
    std::int64_t rows = 0, columns = 0;
    switch (operation.values) {
    case Values::two:
        return c.numbers(line.values, 2);
    case Values::list:
        return c.list(line.list);
    case Values::block:
        if (!c.literal("block ") || !c.integer(line.block_offset) || !c.spaces() || !c.integer(rows) ||
            !c.literal("x") || !c.integer(columns))
            return false;
        if (line.block_offset < 0 || rows < 0 || columns < 0 || rows > INT32_MAX || columns > INT32_MAX)
            return false;
        line.block_rows = static_cast<int>(rows);
        line.block_columns = static_cast<int>(columns);
        return true;
    case Values::none:
        break;
    }
    return true;
}

// " | <name> <value>" ..., after a call or "# at open".
bool variables(Cursor &c, Line &line)
{
    line.variable_count = 0;
    for (;;) {
        const char *before = c.p;
        if (!c.spaces() || !c.literal("|")) {
            c.p = before;
            return true;
        }
        if (!c.spaces() || line.variable_count == kVariableCount)
            return false;
        Variable &variable = line.variables[line.variable_count++];
        variable.name = -1;
        for (int v = 0; v < kVariableCount && variable.name < 0; ++v) {
            const char *name = c.p;
            if (c.literal(kVariables[v]) && c.literal(" "))
                variable.name = v;
            else
                c.p = name;
        }
        if (variable.name < 0)
            return false;
        variable.count = variable.name == 1 ? kStatusCount : 1;
        if (variable.name == 1 ? !c.numbers(variable.value, kStatusCount) : !c.real(variable.value[0]))
            return false;
    }
}

// A call line: "<time>  <call> -> <result>  [<duration> us]  = <values>  | <variables>  (inner)".
bool parse_call(const char *begin, const char *end, Line &line)
{
    Cursor c{begin, end};
    c.spaces();
    if (!c.integer(line.time) || !c.spaces())
        return false;
    const char *name = c.p;
    while (c.p < end && *c.p != '(')
        ++c.p;
    line.operation = find_operation(name, static_cast<std::size_t>(c.p - name));
    if (line.operation < 0 || !c.literal("("))
        return false;
    const Operation &operation = kOperations[line.operation];
    line.threw = false;
    if (!call_arguments(c, operation, line) || !c.spaces() || !c.literal("->") || !c.spaces() ||
        !call_result(c, operation, line))
        return false;
    double microseconds;
    if (!c.spaces() || !c.literal("[") || !c.real(microseconds) || !c.literal(" us]"))
        return false;
    line.duration = microseconds / 1e6;
    if (!call_values(c, operation, line) || !variables(c, line))
        return false;
    // "(inner)": a call the real library made itself, as kivtrace('text') marks it.
    const char *before = c.p;
    line.inner = c.spaces() && c.literal("(inner)");
    if (!line.inner)
        c.p = before;
    c.spaces();
    return c.at_end();
}

// Text in the log's copy: a header's value.
struct Text {
    const char *begin = nullptr;
    std::size_t length = 0;
};

// The value after a header line's key, up to the line's end.
bool header_value(const char *begin, const char *end, const char *key, Text &value)
{
    const std::size_t length = std::strlen(key);
    if (static_cast<std::size_t>(end - begin) < length || std::memcmp(begin, key, length) != 0)
        return false;
    value = Text{begin + length, static_cast<std::size_t>(end - begin) - length};
    return true;
}

constexpr char kFormatLine[] = "# kivtrace log, format ";
constexpr char kFormatOneLine[] = "# kivtrace: each call that reached KivControl";
constexpr int kFormat = 2;

bool starts_with(const char *begin, const char *end, const char *prefix)
{
    const std::size_t length = std::strlen(prefix);
    return static_cast<std::size_t>(end - begin) >= length && std::memcmp(begin, prefix, length) == 0;
}

bool is_magic(const char *at, const char *end);

// The first binary part that starts in [begin, end): its magic, at a
// multiple of kPartAlign of the file that starts at `file`.
const char *next_binary_part(const char *file, const char *begin, const char *end)
{
    const std::uint64_t align = kivtrace::log3::kPartAlign;
    const std::uint64_t from = (static_cast<std::uint64_t>(begin - file) + align - 1) / align * align;
    for (std::uint64_t at = from; at < static_cast<std::uint64_t>(end - file); at += align)
        if (is_magic(file + at, end))
            return file + at;
    return end;
}

// The first part that starts in [begin, end) of the file at `file`: a
// binary part's magic, or a text part's first line at the start of a line
// or after a zero byte (only before the first binary part: text parts
// never follow one); `end` when none does.
const char *next_part(const char *file, const char *begin, const char *end)
{
    end = next_binary_part(file, begin, end);
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    for (std::size_t at = text.find(kFormatLine); at != std::string_view::npos; at = text.find(kFormatLine, at + 1))
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\0')
            return begin + at;
    return end;
}

std::ptrdiff_t nonzero_bytes(const char *begin, const char *end)
{
    return end - begin - std::count(begin, end, '\0');
}

// ---- Reading binary records ----

// a - b, in a double, also where the difference overflows 64 bits (a
// damaged record's clock): exact while it is within 2^53.
double minus(std::int64_t a, std::int64_t b)
{
    const bool overflows = (b < 0 && a > INT64_MAX + b) || (b > 0 && a < INT64_MIN + b);
    return overflows ? static_cast<double>(a) - static_cast<double>(b) : static_cast<double>(a - b);
}

// A monotonic clock's reading in ns, as a signed count.
std::int64_t nanoseconds(std::uint64_t monotonic)
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(monotonic, INT64_MAX));
}

namespace log3 = kivtrace::log3;

// A record's fixed part, copied out of the log (records are aligned, but a
// copy needs no cast).
template <typename T>
T record_at(const char *at)
{
    T record;
    std::memcpy(&record, at, sizeof record);
    return record;
}

bool is_magic(const char *at, const char *end)
{
    return end - at >= 16 && std::memcmp(at, log3::kMagic, 16) == 0;
}

// The variables of a record whose `changed` bits say which are shown.
void binary_variables(const log3::Variables &variables, Line &line)
{
    line.variable_count = 0;
    if (variables.changed & log3::kHasNChans)
        line.variables[line.variable_count++] = Variable{0, 1, {static_cast<double>(variables.nChans)}};
    if (variables.changed & log3::kHasStatus) {
        Variable &status = line.variables[line.variable_count++];
        status.name = 1;
        status.count = kStatusCount;
        std::memcpy(status.value, variables.Status, sizeof variables.Status);
    }
    if (variables.changed & log3::kHasUsemouse)
        line.variables[line.variable_count++] = Variable{2, 1, {static_cast<double>(variables.Usemouse)}};
}

// A call record of `size` bytes at `at` into `line`; false when it does
// not hold together (an operation of none, a payload past its size).
bool decode_call(const char *at, std::uint32_t size, Line &line)
{
    if (size < sizeof(log3::CallRecord))
        return false;
    const log3::CallRecord call = record_at<log3::CallRecord>(at);
    if (call.head.operation < 1 || call.head.operation > kOperationCount)
        return false;
    const std::uint16_t flags = call.head.flags;
    line.operation = call.head.operation - 1;
    line.start = call.start;
    line.end = call.end;
    line.threw = (flags & log3::kThrew) != 0;
    line.inner = (flags & log3::kInner) != 0;
    const bool null_area = (flags & log3::kNullArea) != 0;
    line.wrote = !line.threw && !null_area;
    line.none = false;
    line.windows = Span{};
    line.list = Span{};
    line.block_offset = 0;
    line.block_rows = line.block_columns = 0;
    line.variable_count = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Operation &operation = kOperations[line.operation];
    line.result = line.threw || operation.result != Result::integer ? nan : static_cast<double>(call.result);
    line.values[0] = line.values[1] = line.values[2] = line.values[3] = nan;

    const log3::Arguments &a = call.arguments;
    double *arguments = line.arguments;
    switch (line.operation) {
    case 0: arguments[0] = a.Kiv_Init.board; arguments[1] = a.Kiv_Init.channels; break;
    case 2: arguments[0] = a.Reset_Status.value; break;
    case 3: arguments[0] = static_cast<double>(a.Check.value); break;
    case kSetWindow:
        arguments[0] = a.Set_Window.count;
        arguments[1] = 0;  // the windows go to a cell of their own
        arguments[2] = a.Set_Window.shape;
        arguments[3] = a.Set_Window.scalex;
        arguments[4] = a.Set_Window.scaley;
        break;
    case 7: arguments[0] = a.set_Noise.on ? 1 : 0; break;
    case 9: arguments[0] = a.ShiftOffset.a; arguments[1] = a.ShiftOffset.b; break;
    case 11: arguments[0] = static_cast<double>(a.Use_Mouse.mode); break;
    case 14: arguments[0] = a.DO_Word.word; break;
    case 15: arguments[0] = a.DO_Bit.bit; arguments[1] = a.DO_Bit.value; break;
    case 16: arguments[0] = a.Pulse.a; arguments[1] = static_cast<double>(a.Pulse.b); break;
    case 17: arguments[0] = a.Anaout.value; break;
    default: break;
    }

    // The payload: get_Level's doubles or Set_Window's floats, then the variables.
    std::uint64_t payload = 0;
    const char *after = at + sizeof(log3::CallRecord);
    const std::uint64_t room = size - sizeof(log3::CallRecord);
    const log3::Values &v = call.values;
    if (!line.threw) {
        if (operation.result == Result::pair) {
            line.none = (flags & log3::kNoPair) != 0;
            if (!line.none) {
                line.values[0] = v.pair[0];
                line.values[1] = v.pair[1];
            }
        } else if (operation.result == Result::record) {
            for (int i = 0; i < 4; ++i)
                line.values[i] = v.record[i];
        }
        if (line.operation == kSetWindow && !null_area) {
            if (v.span.count > room / sizeof(float))
                return false;
            line.windows = Span{after, static_cast<int>(v.span.count), Encoding::floats};
            payload = log3::padded(v.span.count * sizeof(float));
        }
        if (line.wrote) {
            switch (operation.values) {
            case Values::two:
                line.values[0] = v.pair[0];
                line.values[1] = v.pair[1];
                break;
            case Values::list:
                if (v.span.count > room / sizeof(double))
                    return false;
                line.list = Span{after, static_cast<int>(v.span.count), Encoding::doubles};
                payload = v.span.count * sizeof(double);
                break;
            case Values::block:
                // 1024 x nChans, as the gateway returns it.
                if (v.span.count % 1024 != 0 || v.span.count / 1024 > INT32_MAX || v.span.offset > INT64_MAX)
                    return false;
                line.block_offset = static_cast<std::int64_t>(v.span.offset);
                line.block_rows = 1024;
                line.block_columns = static_cast<int>(v.span.count / 1024);
                break;
            case Values::none:
                break;
            }
        }
    }
    if (flags & log3::kChanged) {
        if (line.threw || payload + sizeof(log3::Variables) > room)
            return false;
        binary_variables(record_at<log3::Variables>(after + payload), line);
        payload += sizeof(log3::Variables);
    }
    return payload <= room;
}

// ---- Progress ----

// A read that takes more than kProgressSeconds prints how far it is every
// kProgressSeconds, as a lab expects of a long job, and nothing when it is
// quick. KIVTRACE_PROGRESS_SECONDS sets another interval (tests).
constexpr double kProgressSeconds = 2;

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    void start(const char *path, double total)
    {
        path_ = path;
        total_ = total > 0 ? total : 1;
        const char *given = std::getenv("KIVTRACE_PROGRESS_SECONDS");
        interval_ = given != nullptr && std::strtod(given, nullptr) > 0 ? std::strtod(given, nullptr) : kProgressSeconds;
        started_ = Clock::now();
        next_ = started_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_));
    }
    // The raw blocks to read as well, once the log says how many.
    void more(double units) { total_ += units; }
    // A line is due: the caller closes any file it has open (the flush
    // may raise an error, an interrupt) and calls report().
    bool due() const { return Clock::now() >= next_; }
    // `done` of the total: a line, when one is due.
    void report(double done)
    {
        const Clock::time_point now = Clock::now();
        if (now < next_)
            return;
        mexPrintf("kivtrace: reading %s: %.0f %% after %.1f s\n", path_, 100 * std::min(done / total_, 1.0),
                  seconds(now));
        show();
        printed_ = true;
        next_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_));
    }
    // The last line, when any was printed.
    void finish()
    {
        if (printed_) {
            mexPrintf("kivtrace: read %s in %.1f s\n", path_, seconds(Clock::now()));
            show();
        }
    }

private:
    double seconds(Clock::time_point now) const { return std::chrono::duration<double>(now - started_).count(); }
    static void show()
    {
#ifdef KIV_FLAVOUR_OCTAVE
        mexEvalString("fflush(stdout);");
#else
        mexEvalString("drawnow;");
#endif
    }
    const char *path_ = "";
    double total_ = 1;
    double interval_ = kProgressSeconds;
    Clock::time_point started_, next_ = Clock::time_point::max();
    bool printed_ = false;
};

// ---- The reader ----

// The arrays of the struct, made after the first walk, filled by the second.
struct Columns {
    double *time, *operation, *result, *duration;
    double *threw, *inner;  // 0 or 1: kivtrace('read') makes the flags logical
    struct PerOperation {
        mxArray *record;  // the operation's struct, or nullptr when never called
        double *call;
        double *arguments;   // n x k, or nullptr for Set_Window
        mxArray *cells;      // Set_Window's arguments, get_Level's and get_Rawtrace's values
        double *values;      // n x 2 or n x 4
        double *none;        // get_Noise, 0 or 1 as threw
    } operations[kOperationCount];
    double *variable_call;
    mxArray *variable_name;
    mxArray *variable_value;
};

// A blocks file that the log names: its name in the log's copy, its size
// when first opened, and the bytes of blocks the log's calls name in it.
// A block is named by one call only, so those bytes never exceed the
// file's: a log cannot make the struct larger than its two files.
struct BlocksFile {
    Text name;
    std::uint64_t size;
    std::uint64_t named;
};

// A block that a call's array waits for, read once every array is made.
struct WaitingBlock {
    double *data;
    std::uint64_t offset;
    std::size_t bytes;
    int file;
};

constexpr std::size_t kPathSize = 4096 + 512;

class Reader {
public:
    Reader(const char *path, Problem &problem) : path_(path), problem_(problem) {}
    // The struct, or nullptr with the problem set. Either way all the
    // reader took is given back and no file is open.
    mxArray *read(Outcome &outcome);

private:
    bool refuse(const char *reason, const char *format, ...)
#if defined(__MINGW32__)
        __attribute__((format(gnu_printf, 3, 4)))
#elif defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    bool copy_log();
    bool first_line();
    bool walk(bool store);
    bool header(const char *begin, const char *end, bool store);
    bool count(const Line &line, bool last);
    void store(const Line &line);
    void store_variables(const Line &line, double call);
    bool open_blocks(const Text &name);
    // Where the walk is, for a refusal: a line's number, or a binary record's byte.
    const char *where()
    {
        if (record_ != nullptr)
            std::snprintf(where_, sizeof where_, "the record at byte %.0f", static_cast<double>(record_ - log_));
        else
            std::snprintf(where_, sizeof where_, "line %zu", line_number_);
        return where_;
    }
    const char *record_ = nullptr;  // the binary record being read, nullptr in text
    char where_[48] = "";
    void blocks_path(const Text &name, char *out) const;
    // 1 the block is whole in its file, 0 it is not (the call in flight:
    // a text part's last line, or any binary record), -1 refused.
    int check_block(const Line &line);
    // A call whose block is not whole in its blocks file: the call in
    // flight, which the first walk counted as lost.
    bool in_flight(const Line &line) const;
    void lose(bool store, std::ptrdiff_t bytes)
    {
        if (!store)  // counted once, in the first walk
            lost_ += static_cast<double>(bytes);
    }
    mxArray *make();
    void read_blocks();
    void give_everything_back();
    bool part_start(const char *at) const
    {
        return static_cast<std::uint64_t>(at - log_) % kivtrace::log3::kPartAlign == 0 && is_magic(at, log_ + log_size_);
    }
    // Walks the binary part at `at`; where the next part starts (or the
    // file's end), nullptr when refused.
    const char *binary_part(const char *at, bool store);
    // Where the walk goes on after a binary part ended or was damaged at
    // `at`: the next part, the bytes between lost.
    const char *part_ends(const char *at, bool store);
    // Turns the ticks of the rows since the last calibration into seconds,
    // along `slope` (ns per tick) from the calibration (ticks, monotonic).
    void settle(double slope);
    void calibrate(std::uint64_t ticks, std::int64_t monotonic, bool store);

    const char *path_;
    Problem &problem_;
    Progress progress_;
    // How far the read is, in bytes: the copy, both walks of the log, then the blocks.
    double done_before_walk() const { return static_cast<double>(log_size_) * (walks_ + 1); }
    int walks_ = 0;
    std::size_t records_walked_ = 0;
    double blocks_read_ = 0;
    char *log_ = nullptr;  // the log's bytes as read, mxMalloc's
    std::size_t log_size_ = 0;
    const char *content_end_ = nullptr;  // before the zero tail
    double lost_ = 0;
    std::size_t line_number_ = 0;

    const char *start_ = nullptr;  // where the first part starts
    std::size_t data_end_ = 0;     // past the last record read, from the file's start

    // The part being walked.
    int parts_ = 0;
    int first_format_ = 0;
    std::int64_t first_clock_ = 0;  // the monotonic clock (ns) when the first part opened
    bool clock_known_ = false;      // a header of the first part gave it
    double part_offset_ = 0;  // s from the first part's opening to this part's
    int blocks_ = -1;         // its blocks file, in blocks_files_
    // A binary part's clock: its ticks at open, the latest calibration
    // (ticks and monotonic ns), the ns per tick since, and the first row
    // whose times are still ticks.
    std::uint64_t part_ticks_ = 0;
    std::uint64_t pair_ticks_ = 0;
    std::int64_t pair_monotonic_ = 0;
    double slope_ = 1;
    std::size_t segment_row_ = 0;

    // The blocks files, few: a part names one, and the parts of one
    // file mostly the same.
    BlocksFile first_blocks_files_[8];
    BlocksFile *blocks_files_ = first_blocks_files_;
    int blocks_file_count_ = 0;
    int blocks_file_room_ = 8;
    WaitingBlock *waiting_ = nullptr;
    std::size_t waiting_count_ = 0;

    // What the first walk found.
    Text date_, library_, previous_;
    char first_blocks_path_[kPathSize] = "";
    double process_ = 0;
    std::size_t calls_ = 0;
    std::size_t blocks_named_ = 0;
    std::size_t per_operation_[kOperationCount] = {};
    std::size_t variable_rows_ = 0;

    // Where the second walk is.
    Columns columns_{};
    double *lost_value_ = nullptr;
    std::size_t call_row_ = 0;
    std::size_t operation_row_[kOperationCount] = {};
    std::size_t variable_row_ = 0;
};

bool Reader::refuse(const char *reason, const char *format, ...)
{
    std::snprintf(problem_.reason, sizeof problem_.reason, "%s", reason);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(problem_.message, sizeof problem_.message, format, arguments);
    va_end(arguments);
    return false;
}

void Reader::give_everything_back()
{
    give_back(log_);
    log_ = nullptr;
    if (blocks_files_ != first_blocks_files_)
        give_back(blocks_files_);
    blocks_files_ = first_blocks_files_;
    give_back(waiting_);
    waiting_ = nullptr;
}

// The log's bytes, as many as it held when first opened (fewer when it
// was cut since). A log may be read while it is still written, by this
// process's proxy or another's, and a log is cut to its written length
// when it closes. So the log is read into memory once: both walks see the
// same bytes, and no access can land past an end that a cut has moved (in
// a mapping, a read there kills the host with SIGBUS).
bool Reader::copy_log()
{
    char why[256];
    std::uint64_t size = 0;
    if (!regular_size(path_, size, why, sizeof why))
        return refuse("cannotOpen", "cannot open %s: %s.", path_, why);
    if (size > std::numeric_limits<std::size_t>::max() / 2)
        return refuse("tooLarge", "%s is too large to read (%.0f bytes).", path_, static_cast<double>(size));
    if (size == 0)
        return true;
    log_ = taken<char>(static_cast<std::size_t>(size));  // with no file open
    progress_.start(path_, 3.0 * static_cast<double>(size));
    // In pieces, the file closed whenever a progress line is printed.
    constexpr std::size_t kPiece = std::size_t(64) << 20;
    Handle file = kNoFile;
    std::uint64_t now = 0;
    while (log_size_ < size) {
        if (file == kNoFile && !open_regular(path_, file, now, why, sizeof why))
            return refuse("cannotOpen", "cannot open %s: %s.", path_, why);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(size, now) - log_size_, kPiece));
        const std::size_t got = want > 0 ? read_at(file, log_size_, log_ + log_size_, want) : 0;
        log_size_ += got;
        if (got < want || got == 0)
            break;  // cut since it was measured
        if (progress_.due()) {
            close_file(file);
            file = kNoFile;
            progress_.report(static_cast<double>(log_size_));
        }
    }
    close_file(file);
    return true;
}

// Where the first part starts: at the file's start, or, past a first part
// whose header was not stored whole (a process killed as it opened the
// log: a cut first line, or zeros where a binary header's magic goes),
// at the next part, the bytes before it lost.
bool Reader::first_line()
{
    const char *begin = log_;
    const char *newline = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(content_end_ - begin)));
    const char *end = newline != nullptr ? newline : content_end_;
    start_ = log_;
    if (starts_with(begin, end, kFormatLine) || part_start(begin))
        return true;
    if (starts_with(begin, end, kFormatOneLine))
        return refuse("format", "%s is a kivtrace log of format 1; this kivtrace reads formats 2 and 3.", path_);
    const char *zero = static_cast<const char *>(std::memchr(begin, '\0', static_cast<std::size_t>(end - begin)));
    const char *cut = zero != nullptr ? zero : end;
    const std::size_t text = static_cast<std::size_t>(cut - begin);
    const bool cut_start = (zero != nullptr && text < std::strlen(kFormatLine) &&
                            std::memcmp(begin, kFormatLine, text) == 0) ||
                           (text < 16 && std::memcmp(begin, kivtrace::log3::kMagic, text) == 0);
    start_ = cut_start ? next_part(log_, cut, content_end_) : content_end_;
    if (start_ == content_end_)
        return refuse("notALog", "%s is not a kivtrace log: it starts with no part of format 2 (\"%s2\") or 3.", path_,
                      kFormatLine);
    lost_ += static_cast<double>(nonzero_bytes(log_, start_));
    return true;
}

// ---- Binary parts ----

const char *Reader::part_ends(const char *at, bool store)
{
    if (store)
        settle(slope_);
    const char *const end = log_ + log_size_;
    const char *next = next_binary_part(log_, at < end ? at + 1 : end, end);  // not this part again
    lose(store, nonzero_bytes(at, next));
    return next < content_end_ ? next : content_end_;
}

void Reader::settle(double slope)
{
    const double from = static_cast<double>(pair_ticks_ - part_ticks_);
    const double base = minus(pair_monotonic_, first_clock_);
    for (std::size_t row = segment_row_; row < call_row_; ++row) {
        columns_.time[row] = (base + (columns_.time[row] - from) * slope) / 1e9;
        columns_.duration[row] = columns_.duration[row] * slope / 1e9;
    }
    segment_row_ = call_row_;
}

void Reader::calibrate(std::uint64_t ticks, std::int64_t monotonic, bool store)
{
    if (ticks <= pair_ticks_ || monotonic < pair_monotonic_)
        return;  // no line forward: the times go on along the last one
    const double slope = minus(monotonic, pair_monotonic_) / static_cast<double>(ticks - pair_ticks_);
    if (store)
        settle(slope);
    slope_ = slope;
    pair_ticks_ = ticks;
    pair_monotonic_ = monotonic;
}

const char *Reader::binary_part(const char *at, bool store)
{
    namespace log3 = kivtrace::log3;
    const char *const end = log_ + log_size_;
    if (end - at < static_cast<std::ptrdiff_t>(sizeof(log3::PartHeader)))
        return part_ends(at, store);
    const log3::PartHeader header = record_at<log3::PartHeader>(at);
    std::uint64_t texts = 0;
    for (std::uint32_t length : header.text)
        texts += length;
    const std::uint32_t size = header.head.size;
    if (header.head.kind != log3::kPart || size % 8 != 0 || size > log3::kMaxRecord ||
        size > static_cast<std::size_t>(end - at) || sizeof header + texts > size)
        return part_ends(at, store);
    if (header.format != log3::kFormat)
        return refuse("format", "%s holds a part of kivtrace log format %u at byte %.0f; this kivtrace reads formats 2 "
                      "and 3.", path_, header.format, static_cast<double>(at - log_)),
               nullptr;
    const char *text = at + sizeof header;
    Text texts_of[4];
    for (int t = 0; t < 4; ++t) {
        texts_of[t] = Text{text, header.text[t]};
        text += header.text[t];
    }
    if (++parts_ == 1) {
        first_format_ = static_cast<int>(log3::kFormat);
        first_clock_ = nanoseconds(header.monotonic);
        clock_known_ = true;
        if (!store) {
            date_ = texts_of[0];
            library_ = texts_of[1];
            previous_ = texts_of[3];
            process_ = static_cast<double>(header.process);
        }
    }
    blocks_ = -1;
    record_ = at;
    if (texts_of[2].length > 0 && !open_blocks(texts_of[2]) && !store)
        return nullptr;
    part_ticks_ = pair_ticks_ = header.ticks;
    pair_monotonic_ = nanoseconds(header.monotonic);
    slope_ = header.clock == log3::kClockMonotonic || !(header.ticksPerSecond > 0 && header.ticksPerSecond < 1e300)
                 ? 1.0
                 : 1e9 / header.ticksPerSecond;
    segment_row_ = call_row_;

    Line line;
    for (const char *record = at + size;; ++records_walked_) {
        if ((records_walked_ & 4095) == 0)
            progress_.report(done_before_walk() + static_cast<double>(record - log_));
        if (record >= end || part_start(record)) {
            if (store)
                settle(slope_);
            return record < content_end_ ? record : content_end_;
        }
        if (end - record < 8)
            return part_ends(record, store);
        const log3::Head head = record_at<log3::Head>(record);
        record_ = record;
        if (head.size == 0 && head.kind == 0 && head.operation == 0 && head.flags == 0)
            return part_ends(record, store);  // not stored: the part ends here
        if (head.size < sizeof head || head.size % 8 != 0 || head.size > log3::kMaxRecord ||
            head.size > static_cast<std::size_t>(end - record))
            return part_ends(record, store);
        bool whole = true;
        switch (head.kind) {
        case log3::kCall:
            whole = decode_call(record, head.size, line);
            line.binary = true;
            if (!whole)
                break;
            if (store) {
                if (!in_flight(line))
                    this->store(line);
            } else if (!count(line, true)) {
                if (problem_.reason[0] != '\0')
                    return nullptr;
                lose(store, head.size);  // the call in flight, its block not stored whole
            }
            break;
        case log3::kVariables:
            whole = head.size >= sizeof(log3::VariablesRecord);
            if (whole) {
                binary_variables(record_at<log3::VariablesRecord>(record).variables, line);
                if (store)
                    store_variables(line, 0);
                else
                    variable_rows_ += static_cast<std::size_t>(line.variable_count);
            }
            break;
        case log3::kNote:
            whole = head.size >= sizeof(log3::NoteRecord) &&
                    record_at<log3::NoteRecord>(record).length <= head.size - sizeof(log3::NoteRecord);
            break;
        case log3::kCalibration:
            whole = head.size >= sizeof(log3::CalibrationRecord);
            if (whole) {
                const log3::CalibrationRecord pair = record_at<log3::CalibrationRecord>(record);
                calibrate(pair.ticks, nanoseconds(pair.monotonic), store);
            }
            break;
        case log3::kClosing:
            whole = head.size >= sizeof(log3::ClosingRecord);
            if (whole) {
                data_end_ = std::max(data_end_, static_cast<std::size_t>(record + head.size - log_));
                return part_ends(record + head.size, store);
            }
            break;
        default:
            whole = false;
        }
        if (!whole)
            return part_ends(record, store);  // damaged: the part's later records are lost
        data_end_ = std::max(data_end_, static_cast<std::size_t>(record + head.size - log_));
        record += head.size;
    }
}

// The blocks file's path: the log's folder and the name.
void Reader::blocks_path(const Text &name, char *out) const
{
    const char *slash = std::strrchr(path_, '/');
#ifdef _WIN32
    const char *backslash = std::strrchr(path_, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash))
        slash = backslash;
#endif
    const int folder = slash == nullptr ? 0 : static_cast<int>(slash - path_ + 1);
    std::snprintf(out, kPathSize, "%.*s%.*s", folder, path_, static_cast<int>(name.length), name.begin);
}

bool Reader::open_blocks(const Text &name)
{
    // The proxy writes the blocks file beside the log; a name that leads
    // elsewhere would have a log from anywhere read any file into the struct.
#ifdef _WIN32
    const char *const separators = "/\\:";
#else
    const char *const separators = "/";
#endif
    const std::string_view text(name.begin, name.length);
    if (text.empty() || text == "." || text == ".." || text.find_first_of(separators) != std::string_view::npos ||
        text.find('\0') != std::string_view::npos || text.size() > 1024)
        return refuse("blocks", "%s of %s names its blocks file \"%.*s\", which is no file name in the log's folder.",
                      where(), path_, static_cast<int>(std::min<std::size_t>(text.size(), 200)), text.data());
    for (int f = 0; f < blocks_file_count_; ++f) {
        if (std::string_view(blocks_files_[f].name.begin, blocks_files_[f].name.length) == text) {
            blocks_ = f;
            return true;
        }
    }
    char path[kPathSize];
    blocks_path(name, path);
    if (first_blocks_path_[0] == '\0')
        std::snprintf(first_blocks_path_, sizeof first_blocks_path_, "%s", path);
    char why[256];
    std::uint64_t size = 0;
    if (!regular_size(path, size, why, sizeof why))
        return refuse("blocks", "cannot open %s, the blocks file of %s: %s.", path, path_, why);
    if (blocks_file_count_ == blocks_file_room_) {
        BlocksFile *more = taken<BlocksFile>(2 * static_cast<std::size_t>(blocks_file_room_));
        std::copy(blocks_files_, blocks_files_ + blocks_file_count_, more);
        if (blocks_files_ != first_blocks_files_)
            give_back(blocks_files_);
        blocks_files_ = more;
        blocks_file_room_ *= 2;
    }
    blocks_ = blocks_file_count_++;
    blocks_files_[blocks_] = BlocksFile{name, size, 0};
    return true;
}

bool Reader::header(const char *begin, const char *end, bool store)
{
    Text value;
    if (starts_with(begin, end, kFormatLine)) {
        std::int64_t format = 0;
        Cursor c{begin + std::strlen(kFormatLine), end};
        if (!c.integer(format) || !c.at_end() || format != kFormat)
            return refuse("format", "%s holds a part of kivtrace log format %.*s; this kivtrace reads format %d only.",
                          path_, static_cast<int>(end - begin - std::strlen(kFormatLine)),
                          begin + std::strlen(kFormatLine), kFormat);
        if (++parts_ == 1)
            first_format_ = kFormat;
        part_offset_ = 0;
        blocks_ = -1;
        return true;
    }
    const bool first = parts_ == 1;
    if (header_value(begin, end, "# clock ", value)) {
        Cursor c{value.begin, end};
        std::int64_t clock = 0;
        if (!c.integer(clock))
            return true;  // a note, then
        if (first) {
            first_clock_ = clock;
            clock_known_ = true;
        }
        part_offset_ = (static_cast<double>(clock) - static_cast<double>(first_clock_)) / 1e9;
    } else if (header_value(begin, end, "# blocks ", value)) {
        return store ? (open_blocks(value), true) : open_blocks(value);
    } else if (header_value(begin, end, "# at open", value)) {
        Line line;
        Cursor c{value.begin, end};
        if (!variables(c, line) || (c.spaces(), !c.at_end()))
            return refuse("damaged", "line %zu of %s, the variables at a part's opening, cannot be read.",
                          line_number_, path_);
        if (store)
            store_variables(line, 0);
        else
            variable_rows_ += static_cast<std::size_t>(line.variable_count);
    } else if (first && !store) {
        if (header_value(begin, end, "# opened ", value)) {
            const std::string_view date(value.begin, value.length);
            const std::size_t local = date.rfind(" (local time)");
            date_ = Text{value.begin, local == std::string_view::npos ? value.length : local};
        } else if (header_value(begin, end, "# real library ", value)) {
            library_ = value;
        } else if (header_value(begin, end, "# process ", value)) {
            Cursor c{value.begin, end};
            std::int64_t process = 0;
            process_ = c.integer(process) ? static_cast<double>(process) : 0;
        } else if (header_value(begin, end, "# previous part ", value)) {
            previous_ = value;
        }
    }
    return true;
}

std::uint64_t block_bytes(const Line &line)
{
    return 8 * static_cast<std::uint64_t>(line.block_rows) * static_cast<std::uint64_t>(line.block_columns);
}

bool Reader::in_flight(const Line &line) const
{
    if (kOperations[line.operation].values != Values::block || !line.wrote || block_bytes(line) == 0 || blocks_ < 0)
        return false;
    const BlocksFile &file = blocks_files_[blocks_];
    const std::uint64_t offset = static_cast<std::uint64_t>(line.block_offset);
    return offset > file.size || block_bytes(line) > file.size - offset;
}

int Reader::check_block(const Line &line)
{
    if (block_bytes(line) == 0)
        return 1;  // nothing to read
    if (blocks_ < 0)
        return refuse("blocks", "%s of %s reads a block, but its part names no blocks file.", where(), path_),
               -1;
    if (in_flight(line))
        return 0;
    BlocksFile &file = blocks_files_[blocks_];
    const std::uint64_t bytes = block_bytes(line);
    if (bytes > file.size - file.named)
        return refuse("blocks", "%s of %s reads a block of %d x %d doubles, but the calls up to it name more "
                      "blocks than its blocks file holds (%.0f bytes): two calls name one block.",
                      where(), path_, line.block_rows, line.block_columns, static_cast<double>(file.size)),
               -1;
    file.named += bytes;
    ++blocks_named_;
    return 1;
}

// Counts a call line; `last`: it is its part's last line.
bool Reader::count(const Line &line, bool last)
{
    if (kOperations[line.operation].values == Values::block && line.wrote) {
        const int whole = check_block(line);
        if (whole < 0)
            return false;
        if (whole == 0 && !last) {
            const BlocksFile &file = blocks_files_[blocks_];
            return refuse("blocks", "line %zu of %s reads a block at byte %lld of %d x %d doubles, past the end of "
                          "its blocks file (%.0f bytes).", line_number_, path_,
                          static_cast<long long>(line.block_offset), line.block_rows, line.block_columns,
                          static_cast<double>(file.size));
        }
        if (whole == 0)
            return false;  // the call in flight: its block was being stored
    }
    ++calls_;
    ++per_operation_[line.operation];
    variable_rows_ += static_cast<std::size_t>(line.variable_count);
    if (calls_ > static_cast<std::size_t>(INT32_MAX) || variable_rows_ > static_cast<std::size_t>(INT32_MAX))
        return refuse("tooLarge", "%s holds more than %d calls or variable changes, the most one column holds.", path_,
                      INT32_MAX);
    return true;
}

void Reader::store_variables(const Line &line, double call)
{
    for (int v = 0; v < line.variable_count; ++v) {
        const Variable &variable = line.variables[v];
        const int row = static_cast<int>(variable_row_++);
        columns_.variable_call[row] = call;
        mxSetCell_700(columns_.variable_name, row, mxCreateString(kVariables[variable.name]));
        mxArray *value = mxCreateDoubleMatrix_700(variable.count, 1, mxREAL);
        std::memcpy(mxGetPr(value), variable.value, sizeof(double) * static_cast<std::size_t>(variable.count));
        mxSetCell_700(columns_.variable_value, row, value);
    }
}

void Reader::store(const Line &line)
{
    const std::size_t row = call_row_++;
    const Operation &operation = kOperations[line.operation];
    Columns::PerOperation &out = columns_.operations[line.operation];
    const std::size_t n = per_operation_[line.operation];
    const std::size_t k = operation_row_[line.operation]++;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    if (line.binary) {
        // Ticks, until the calibrations around them turn them into seconds (settle).
        columns_.time[row] = static_cast<double>(static_cast<std::int64_t>(line.start - part_ticks_));
        columns_.duration[row] = static_cast<double>(static_cast<std::int64_t>(line.end - line.start));
    } else {
        // us / 1e6 is correctly rounded: the first part's times are the nearest doubles.
        columns_.time[row] = part_offset_ + static_cast<double>(line.time) / 1e6;
        columns_.duration[row] = line.duration;
    }
    columns_.operation[row] = line.operation + 1;
    columns_.result[row] = line.result;
    columns_.threw[row] = line.threw;
    columns_.inner[row] = line.inner;
    out.call[k] = static_cast<double>(row + 1);

    const int arguments = argument_columns(operation);
    if (line.operation == kSetWindow) {
        // {count, windows, shape, scalex, scaley}
        for (int j = 0; j < arguments; ++j) {
            mxArray *cell;
            if (j == 1) {
                cell = mxCreateDoubleMatrix_700(1, line.windows.count, mxREAL);
                fill(line.windows, content_end_, mxGetPr(cell), true);
            } else {
                cell = mxCreateDoubleScalar(line.arguments[j]);
            }
            mxSetCell_700(out.cells, static_cast<int>(static_cast<std::size_t>(j) * n + k), cell);
        }
    } else {
        for (int j = 0; j < arguments; ++j)
            out.arguments[static_cast<std::size_t>(j) * n + k] = line.arguments[j];
    }

    const int width = value_columns(operation);
    for (int j = 0; j < width; ++j)
        out.values[static_cast<std::size_t>(j) * n + k] = line.threw ? nan : line.values[j];
    if (out.none != nullptr)
        out.none[k] = line.none;
    if (line.wrote && operation.values == Values::list) {
        mxArray *cell = mxCreateDoubleMatrix_700(line.list.count, 1, mxREAL);
        fill(line.list, content_end_, mxGetPr(cell), false);
        mxSetCell_700(out.cells, static_cast<int>(k), cell);
    } else if (line.wrote && operation.values == Values::block) {
        mxArray *cell = mxCreateDoubleMatrix_700(line.block_rows, line.block_columns, mxREAL);
        const std::size_t bytes = 8 * static_cast<std::size_t>(line.block_rows) * static_cast<std::size_t>(line.block_columns);
        if (bytes > 0)  // read once every array is made; an empty block needs no blocks file
            waiting_[waiting_count_++] = WaitingBlock{mxGetPr(cell), static_cast<std::uint64_t>(line.block_offset),
                                                      bytes, blocks_};
        mxSetCell_700(out.cells, static_cast<int>(k), cell);
    } else if (operation.values == Values::list || operation.values == Values::block) {
        mxSetCell_700(out.cells, static_cast<int>(k), mxCreateDoubleMatrix_700(0, 0, mxREAL));
    }
    store_variables(line, static_cast<double>(row + 1));
}

// Walks every line. A line that cannot be read, or was not written whole,
// is skipped and counted as lost when it is the last of its part: the end
// of the file, zero bytes (a killed process's tail) or the next part's
// first line follows it. So is a last line whose block is not whole in the
// blocks file: the call in flight. Anywhere else it is damage.
bool Reader::walk(bool store)
{
    const char *p = start_;
    const char *const end = content_end_;
    line_number_ = 0;
    parts_ = 0;
    blocks_ = -1;
    Line line;
    line.inner = false;
    line.binary = false;
    for (std::size_t lines = 0; p < end; ++lines) {
        if ((lines & 4095) == 0)
            progress_.report(done_before_walk() + static_cast<double>(p - log_));
        if (part_start(p)) {
            p = binary_part(p, store);
            record_ = nullptr;
            if (p == nullptr)
                return false;
            continue;
        }
        ++line_number_;
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char *line_end = newline != nullptr ? newline : end;
        // A zero byte ends what was written of a part; the next part, if
        // any, starts after the zeros.
        const char *zero = static_cast<const char *>(std::memchr(p, '\0', static_cast<std::size_t>(line_end - p)));
        if (zero != nullptr) {
            lose(store, zero - p);
            while (zero < end && *zero == '\0')
                ++zero;
            // Past the zeros, only a part of its own is read: bytes there up
            // to the next part were stored after the room the zeros are (lines
            // a live log's writer added while it was read, or past a hole a
            // power cut left), so the calls between are missing. They are
            // lost, and the read stays what the log held up to a moment.
            p = next_part(log_, zero, end);
            lose(store, nonzero_bytes(zero, p));
            continue;
        }
        if (newline == nullptr) {  // a line is written whole, its newline last
            lose(store, end - p);
            break;
        }
        const char *next = newline + 1;
        const bool last = next == end || *next == '\0' || starts_with(next, end, kFormatLine) || part_start(next);
        if (p == line_end) {
        } else if (*p == '#') {
            if (!header(p, line_end, store))
                return false;
        } else if (parse_call(p, line_end, line)) {
            if (store) {
                if (!in_flight(line))
                    this->store(line);
            } else if (!count(line, last)) {
                if (problem_.reason[0] != '\0')
                    return false;
                lose(store, next - p);
            }
        } else if (last) {
            lose(store, next - p);
        } else {
            return refuse("damaged", "line %zu of %s cannot be read as a call: \"%.*s%s\".", line_number_, path_,
                          static_cast<int>(std::min<std::ptrdiff_t>(line_end - p, 60)), p, line_end - p > 60 ? "..." : "");
        }
        p = next;
    }
    return true;
}

mxArray *string_cell(const char *const *names, int count)
{
    mxArray *cell = mxCreateCellMatrix_700(1, count);
    for (int i = 0; i < count; ++i)
        mxSetCell_700(cell, i, mxCreateString(names[i]));
    return cell;
}

mxArray *string_of(const Text &text)
{
    char copy[kPathSize];
    std::snprintf(copy, sizeof copy, "%.*s", static_cast<int>(std::min<std::size_t>(text.length, kPathSize - 1)),
                  text.begin != nullptr ? text.begin : "");
    return mxCreateString(copy);
}

mxArray *column(std::size_t rows, double *&data)
{
    mxArray *array = mxCreateDoubleMatrix_700(static_cast<int>(rows), 1, mxREAL);
    data = mxGetPr(array);
    return array;
}

mxArray *structure(const char *const *names, int count, mxArray *const *values)
{
    mxArray *record = mxCreateStructMatrix_700(1, 1, count, const_cast<const char **>(names));
    for (int f = 0; f < count; ++f)
        mxSetFieldByNumber_700(record, 0, f, values[f]);
    return record;
}

mxArray *Reader::make()
{
    static const char *const call_fields[] = {"time", "operation", "result", "duration", "threw", "inner"};
    mxArray *const call_columns[] = {column(calls_, columns_.time),   column(calls_, columns_.operation),
                                     column(calls_, columns_.result), column(calls_, columns_.duration),
                                     column(calls_, columns_.threw),  column(calls_, columns_.inner)};

    for (int o = 0; o < kOperationCount; ++o) {
        const std::size_t count = per_operation_[o];
        if (count == 0)
            continue;
        const int rows = static_cast<int>(count);
        const Operation &operation = kOperations[o];
        Columns::PerOperation &out = columns_.operations[o];
        mxArray *call = column(count, out.call);
        mxArray *arguments;
        if (o == kSetWindow) {
            arguments = out.cells = mxCreateCellMatrix_700(rows, argument_columns(operation));
        } else {
            arguments = mxCreateDoubleMatrix_700(rows, argument_columns(operation), mxREAL);
            out.arguments = mxGetPr(arguments);
        }
        mxArray *values;
        if (operation.values == Values::list || operation.values == Values::block) {
            values = out.cells = mxCreateCellMatrix_700(rows, 1);
        } else {
            values = mxCreateDoubleMatrix_700(rows, value_columns(operation), mxREAL);
            out.values = mxGetPr(values);
        }
        static const char *const fields[] = {"call", "arguments", "values", "none"};
        if (o == kGetNoise) {
            mxArray *const record[] = {call, arguments, values, column(count, out.none)};
            out.record = structure(fields, 4, record);
        } else {
            mxArray *const record[] = {call, arguments, values};
            out.record = structure(fields, 3, record);
        }
    }

    columns_.variable_name = mxCreateCellMatrix_700(static_cast<int>(variable_rows_), 1);
    columns_.variable_value = mxCreateCellMatrix_700(static_cast<int>(variable_rows_), 1);
    static const char *const variable_fields[] = {"call", "name", "value"};
    mxArray *const variable_columns[] = {column(variable_rows_, columns_.variable_call), columns_.variable_name,
                                         columns_.variable_value};

    static const char *const header_fields[] = {"date", "library", "process", "file", "blocks", "previous", "parts",
                                                "clock"};
    mxArray *const header_values[] = {string_of(date_),          string_of(library_),
                                      mxCreateDoubleScalar(process_), mxCreateString(path_),
                                      mxCreateString(first_blocks_path_), string_of(previous_),
                                      mxCreateDoubleScalar(parts_),
                                      mxCreateDoubleScalar(clock_known_ ? static_cast<double>(first_clock_)
                                                                        : std::numeric_limits<double>::quiet_NaN())};

    constexpr int kMostFields = 4 + kOperationCount + 2;
    const char *names[kMostFields] = {"format", "header", "names", "calls"};
    mxArray *values[kMostFields] = {mxCreateDoubleScalar(first_format_), structure(header_fields, 8, header_values),
                                    string_cell(kivrender::kOperationNames, kOperationCount),
                                    structure(call_fields, 6, call_columns)};
    int fields = 4;
    for (int o = 0; o < kOperationCount; ++o) {
        if (columns_.operations[o].record != nullptr) {
            names[fields] = kivrender::kOperationNames[o];
            values[fields++] = columns_.operations[o].record;
        }
    }
    names[fields] = "variables";
    values[fields++] = structure(variable_fields, 3, variable_columns);
    names[fields] = "lost";
    values[fields++] = column(1, lost_value_);
    return structure(names, fields, values);
}

// The blocks, into their arrays, a blocks file at a time. Only a cut made
// since the first walk measured the file leaves bytes unread: they are
// NaN, and lost. Nothing here can raise a MATLAB error, so a file may be
// open.
void Reader::read_blocks()
{
    for (int f = 0; f < blocks_file_count_; ++f) {
        char path[kPathSize];
        blocks_path(blocks_files_[f].name, path);
        Handle file = kNoFile;
        std::uint64_t size = 0;
        char why[256];
        if (!open_regular(path, file, size, why, sizeof why))
            file = kNoFile;
        for (std::size_t b = 0; b < waiting_count_; ++b) {
            const WaitingBlock &block = waiting_[b];
            if (block.file != f)
                continue;
            if (progress_.due()) {  // the file closed while the line is printed
                close_file(file);
                progress_.report(done_before_walk() + blocks_read_);
                if (!open_regular(path, file, size, why, sizeof why))
                    file = kNoFile;
            }
            blocks_read_ += static_cast<double>(block.bytes);
            const std::size_t got = file != kNoFile ? read_at(file, block.offset, block.data, block.bytes) : 0;
            if (got < block.bytes) {
                std::fill(block.data + got / 8, block.data + block.bytes / 8, std::numeric_limits<double>::quiet_NaN());
                lost_ += static_cast<double>(block.bytes - got);
            }
        }
        close_file(file);
    }
}

mxArray *Reader::read(Outcome &outcome)
{
    if (!copy_log()) {
        give_everything_back();
        return nullptr;
    }
    content_end_ = log_ + log_size_;
    while (content_end_ > log_ && content_end_[-1] == '\0')
        --content_end_;
    if (content_end_ == log_) {
        give_everything_back();
        refuse("empty", "%s is empty: it holds no kivtrace log.", path_);
        return nullptr;
    }
    if (!first_line() || !walk(false)) {
        give_everything_back();
        return nullptr;
    }
    ++walks_;
    // Zero bytes past everything read: a binary record may end in zeros of its own.
    outcome.zeros = static_cast<double>(log_size_ - std::max(data_end_, static_cast<std::size_t>(content_end_ - log_)));
    if (blocks_named_ > 0)
        waiting_ = taken<WaitingBlock>(blocks_named_);
    for (int f = 0; f < blocks_file_count_; ++f)
        progress_.more(static_cast<double>(blocks_files_[f].named));
    mxArray *log = make();
    walk(true);
    ++walks_;
    read_blocks();
    progress_.finish();
    *lost_value_ = lost_;  // once the blocks are read
    outcome.lost = lost_;
    give_everything_back();
    return log;
}

}  // namespace

mxArray *read(const char *path, Problem &problem, Outcome &outcome)
{
    problem.reason[0] = '\0';
    problem.message[0] = '\0';
    outcome = Outcome{};
    Reader reader(path, problem);
    return reader.read(outcome);
}

}  // namespace kivlog
