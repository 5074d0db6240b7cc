// Reading a kivtrace log (logread.h). The file is read into memory once and
// walked twice: the first walk checks every line and counts the calls of
// each operation, so that the second can fill arrays made at their exact
// sizes, with no growing buffers in between. A MATLAB error (memory) can
// then only come from making those arrays, after every refusal.
#include "logread.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "render.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kivlog {
namespace {

// ---- The files, read as they were when opened ----

#ifdef _WIN32
std::string system_message(DWORD error)
{
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.'))
        text[--length] = '\0';
    return length > 0 ? std::string(text) : "Windows error " + std::to_string(error);
}
#endif

// An open file, its size when opened, and reads at an offset.
class File {
public:
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { close(); }

    // Opens a regular file for reading; false with the system's reason in `why`.
    bool open(const char *path, std::string &why);
    std::size_t size() const { return size_; }
    // Reads up to `bytes` at `offset` into `out`; the bytes read, fewer
    // when the file has since been cut.
    std::size_t read(std::uint64_t offset, void *out, std::size_t bytes) const;

private:
    // One read of at most `bytes` at `offset`: the bytes read, 0 at the
    // file's end or on a failure.
    std::size_t read_some(std::uint64_t offset, char *out, std::size_t bytes) const;
    void close();
    std::size_t size_ = 0;
#ifdef _WIN32
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    int file_ = -1;
#endif
};

#ifdef _WIN32
bool File::open(const char *path, std::string &why)
{
    file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size;
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) {
        why = system_message(GetLastError());
        return false;
    }
    if (GetFileType(file_) != FILE_TYPE_DISK || (GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "it is not a regular file";
        return false;
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
    return true;
}

std::size_t File::read_some(std::uint64_t offset, char *out, std::size_t bytes) const
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD ask = bytes > (std::size_t(1) << 30) ? DWORD(1) << 30 : static_cast<DWORD>(bytes);
    DWORD got = 0;
    return ReadFile(file_, out, ask, &got, &at) ? got : 0;
}

void File::close()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}
#else
bool File::open(const char *path, std::string &why)
{
    file_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status;
    const bool stated = fstat(file_, &status) == 0;
    if (!stated || !S_ISREG(status.st_mode)) {
        why = !stated                   ? std::strerror(errno)
              : S_ISDIR(status.st_mode) ? "it is a folder"
                                        : "it is not a regular file";
        return false;
    }
    size_ = static_cast<std::size_t>(status.st_size);
    return true;
}

std::size_t File::read_some(std::uint64_t offset, char *out, std::size_t bytes) const
{
    ssize_t got;
    do
        got = pread(file_, out, bytes, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void File::close()
{
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
}
#endif

std::size_t File::read(std::uint64_t offset, void *out, std::size_t bytes) const
{
    std::size_t done = 0;
    while (done < bytes) {
        const std::size_t got = read_some(offset + done, static_cast<char *>(out) + done, bytes - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The bytes of a file as they were when it was read: at most its size
// when opened, fewer when it was cut on the way. A log may be read while it
// is still written, by this process's proxy or another's, and a log is cut
// to its written length when it closes. So the log is read into memory
// once: both walks see the same bytes, and no access can land past an end
// that a cut has moved (in a mapping, a read there kills the host with
// SIGBUS).
class Snapshot {
public:
    bool open(const char *path, std::string &why)
    {
        File file;
        if (!file.open(path, why))
            return false;
        if (file.size() == 0)
            return true;
        data_.reset(new (std::nothrow) char[file.size()]);
        if (!data_) {
            why = "there is not enough memory to read it";
            return false;
        }
        size_ = file.read(0, data_.get(), file.size());
        return true;
    }
    const char *data() const { return data_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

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

// A list of numbers in the text, "[a b c]": where its first number starts, and how many.
struct Span {
    const char *begin = nullptr;
    int count = 0;
};

struct Variable {
    int name;
    int count;  // values: 1, or 7 for Status
    double value[kStatusCount];
};

// One line of the log, as read.
struct Line {
    int operation;
    std::int64_t time;  // microseconds since its part opened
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

// The numbers of a checked span, into `values`; as floats when `single`.
void fill(const Span &span, const char *end, double *values, bool single)
{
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

// A call line: "<time>  <call> -> <result>  [<duration> us]  = <values>  | <variables>".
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
    c.spaces();
    return c.at_end();
}

// The value after a header line's key, up to the line's end.
bool header_value(const char *begin, const char *end, const char *key, std::string &value)
{
    const std::size_t length = std::strlen(key);
    if (static_cast<std::size_t>(end - begin) < length || std::memcmp(begin, key, length) != 0)
        return false;
    value.assign(begin + length, end);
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

// The first part that starts in [begin, end): its first line, at the start
// of a line or after a zero byte; `end` when none does.
const char *next_part(const char *begin, const char *end)
{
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

// ---- The reader ----

// The arrays of the struct, made after the first walk, filled by the second.
struct Columns {
    double *time, *operation, *result, *duration;
    double *threw;  // 0 or 1: kivtrace('read') makes the flags logical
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

class Reader {
public:
    Reader(const char *path, Problem &problem) : path_(path), problem_(problem) {}
    mxArray *read(Outcome &outcome);

private:
    bool refuse(const char *reason, const char *format, ...)
#if defined(__MINGW32__)
        __attribute__((format(gnu_printf, 3, 4)))
#elif defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    bool first_line();
    bool walk(bool store);
    bool header(const char *begin, const char *end, bool store);
    bool count(const Line &line);
    void store(const Line &line);
    void store_variables(const Line &line, double call);
    bool open_blocks(const std::string &name);
    bool check_block(const Line &line);
    void lose(bool store, std::ptrdiff_t bytes)
    {
        if (!store)  // counted once, in the first walk
            lost_ += static_cast<double>(bytes);
    }
    mxArray *make();

    const char *path_;
    Problem &problem_;
    Snapshot log_;
    const char *content_end_ = nullptr;  // before the zero tail
    double lost_ = 0;
    std::size_t line_number_ = 0;

    // The part being walked.
    int parts_ = 0;
    std::int64_t first_clock_ = 0;
    double part_offset_ = 0;  // s from the first part's opening to this part's
    const File *blocks_ = nullptr;
    std::vector<std::pair<std::string, std::unique_ptr<File>>> blocks_files_;

    // What the first walk found.
    std::string date_, library_, previous_, blocks_path_;
    double process_ = 0;
    std::size_t calls_ = 0;
    std::size_t per_operation_[kOperationCount] = {};
    std::size_t variable_rows_ = 0;

    // Where the second walk is.
    Columns columns_{};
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

bool Reader::first_line()
{
    const char *begin = log_.data();
    const char *newline = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(content_end_ - begin)));
    const char *end = newline != nullptr ? newline : content_end_;
    if (starts_with(begin, end, kFormatOneLine))
        return refuse("format", "%s is a kivtrace log of format 1; this kivtrace reads format %d only.", path_, kFormat);
    if (!starts_with(begin, end, kFormatLine))
        return refuse("notALog", "%s is not a kivtrace log: its first line is not \"%s%d\".", path_, kFormatLine, kFormat);
    return true;
}

bool Reader::open_blocks(const std::string &name)
{
    // The proxy writes the blocks file beside the log; a name that leads
    // elsewhere would have a log from anywhere read any file into the struct.
#ifdef _WIN32
    const char *const separators = "/\\:";
#else
    const char *const separators = "/";
#endif
    if (name.empty() || name == "." || name == ".." || name.find_first_of(separators) != std::string::npos)
        return refuse("blocks", "line %zu of %s names its blocks file \"%.200s\", which is no file name in the log's "
                      "folder.", line_number_, path_, name.c_str());
    std::string folder(path_);
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    const std::string path = folder + name;
    if (blocks_path_.empty())
        blocks_path_ = path;
    for (const auto &file : blocks_files_) {
        if (file.first == path) {
            blocks_ = file.second.get();
            return true;
        }
    }
    blocks_files_.emplace_back(path, std::unique_ptr<File>(new File));
    File &file = *blocks_files_.back().second;
    std::string why;
    if (!file.open(path.c_str(), why))
        return refuse("blocks", "cannot open %s, the blocks file of %s: %s.", path.c_str(), path_, why.c_str());
    blocks_ = &file;
    return true;
}

bool Reader::header(const char *begin, const char *end, bool store)
{
    std::string value;
    if (starts_with(begin, end, kFormatLine)) {
        std::int64_t format = 0;
        Cursor c{begin + std::strlen(kFormatLine), end};
        if (!c.integer(format) || !c.at_end() || format != kFormat)
            return refuse("format", "%s holds a part of kivtrace log format %.*s; this kivtrace reads format %d only.",
                          path_, static_cast<int>(end - begin - std::strlen(kFormatLine)),
                          begin + std::strlen(kFormatLine), kFormat);
        ++parts_;
        part_offset_ = 0;
        blocks_ = nullptr;
        return true;
    }
    const bool first = parts_ == 1;
    if (header_value(begin, end, "# clock ", value)) {
        Cursor c{begin + 8, end};
        std::int64_t clock = 0;
        if (!c.integer(clock))
            return true;  // a note, then
        if (first)
            first_clock_ = clock;
        part_offset_ = (static_cast<double>(clock) - static_cast<double>(first_clock_)) / 1e9;
    } else if (header_value(begin, end, "# blocks ", value)) {
        return open_blocks(value);
    } else if (header_value(begin, end, "# at open", value)) {
        Line line;
        Cursor c{begin + 9, end};
        if (!variables(c, line) || (c.spaces(), !c.at_end()))
            return refuse("damaged", "line %zu of %s, the variables at a part's opening, cannot be read.",
                          line_number_, path_);
        if (store)
            store_variables(line, 0);
        else
            variable_rows_ += static_cast<std::size_t>(line.variable_count);
    } else if (first && !store) {
        if (header_value(begin, end, "# opened ", value))
            date_ = value.substr(0, value.rfind(" (local time)"));
        else if (header_value(begin, end, "# real library ", value))
            library_ = value;
        else if (header_value(begin, end, "# process ", value))
            process_ = std::strtod(value.c_str(), nullptr);
        else if (header_value(begin, end, "# previous part ", value))
            previous_ = value;
    }
    return true;
}

bool Reader::check_block(const Line &line)
{
    if (line.block_rows == 0 || line.block_columns == 0)
        return true;  // nothing to read
    if (blocks_ == nullptr)
        return refuse("blocks", "line %zu of %s reads a block, but its part names no blocks file.", line_number_, path_);
    const double bytes = 8.0 * line.block_rows * line.block_columns;
    if (static_cast<double>(line.block_offset) + bytes > static_cast<double>(blocks_->size()))
        return refuse("blocks", "line %zu of %s reads a block at byte %lld of %d x %d doubles, past the end of its "
                      "blocks file (%zu bytes).", line_number_, path_, static_cast<long long>(line.block_offset),
                      line.block_rows, line.block_columns, blocks_->size());
    return true;
}

bool Reader::count(const Line &line)
{
    if (kOperations[line.operation].values == Values::block && line.wrote && !check_block(line))
        return false;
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

    // us / 1e6 is correctly rounded: the first part's times are the nearest doubles.
    columns_.time[row] = part_offset_ + static_cast<double>(line.time) / 1e6;
    columns_.operation[row] = line.operation + 1;
    columns_.result[row] = line.result;
    columns_.duration[row] = line.duration;
    columns_.threw[row] = line.threw;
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
        // Little-endian, as the file. Only a cut made since the first
        // walk measured the file leaves bytes unread: they are NaN, and lost.
        // An empty block needs no blocks file.
        double *block = mxGetPr(cell);
        const std::size_t got = bytes > 0 ? blocks_->read(static_cast<std::uint64_t>(line.block_offset), block, bytes) : 0;
        if (got < bytes) {
            std::fill(block + got / 8, block + bytes / 8, std::numeric_limits<double>::quiet_NaN());
            lost_ += static_cast<double>(bytes - got);
        }
        mxSetCell_700(out.cells, static_cast<int>(k), cell);
    } else if (operation.values == Values::list || operation.values == Values::block) {
        mxSetCell_700(out.cells, static_cast<int>(k), mxCreateDoubleMatrix_700(0, 0, mxREAL));
    }
    store_variables(line, static_cast<double>(row + 1));
}

// Walks every line. A line that cannot be read, or was not written whole,
// is skipped and counted as lost when it is the last of its part: the end
// of the file, zero bytes (a killed process's tail) or the next part's
// first line follows it. Anywhere else it is damage.
bool Reader::walk(bool store)
{
    const char *p = log_.data();
    const char *const end = content_end_;
    line_number_ = 0;
    parts_ = 0;
    Line line;
    while (p < end) {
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
            p = next_part(zero, end);
            lose(store, nonzero_bytes(zero, p));
            continue;
        }
        if (newline == nullptr) {  // a line is written whole, its newline last
            lose(store, end - p);
            break;
        }
        const char *next = newline + 1;
        if (p == line_end) {
        } else if (*p == '#') {
            if (!header(p, line_end, store))
                return false;
        } else if (parse_call(p, line_end, line)) {
            if (store)
                this->store(line);
            else if (!count(line))
                return false;
        } else if (next == end || *next == '\0' || starts_with(next, end, kFormatLine)) {
            lose(store, next - p);
        } else {
            return refuse("damaged", "line %zu of %s cannot be read as a call: \"%.60s%s\".", line_number_, path_,
                          std::string(p, line_end).c_str(), line_end - p > 60 ? "..." : "");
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
    static const char *const call_fields[] = {"time", "operation", "result", "duration", "threw"};
    mxArray *const call_columns[] = {column(calls_, columns_.time), column(calls_, columns_.operation),
                                     column(calls_, columns_.result), column(calls_, columns_.duration),
                                     column(calls_, columns_.threw)};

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

    static const char *const header_fields[] = {"date", "library", "process", "file", "blocks", "previous", "parts"};
    mxArray *const header_values[] = {mxCreateString(date_.c_str()),       mxCreateString(library_.c_str()),
                                      mxCreateDoubleScalar(process_),      mxCreateString(path_),
                                      mxCreateString(blocks_path_.c_str()), mxCreateString(previous_.c_str()),
                                      mxCreateDoubleScalar(parts_)};

    std::vector<const char *> names = {"format", "header", "names", "calls"};
    std::vector<mxArray *> values = {mxCreateDoubleScalar(kFormat), structure(header_fields, 7, header_values),
                                     nullptr, structure(call_fields, 5, call_columns)};
    values[2] = string_cell(kivrender::kOperationNames, kOperationCount);
    for (int o = 0; o < kOperationCount; ++o) {
        if (columns_.operations[o].record != nullptr) {
            names.push_back(kivrender::kOperationNames[o]);
            values.push_back(columns_.operations[o].record);
        }
    }
    names.push_back("variables");
    values.push_back(structure(variable_fields, 3, variable_columns));
    names.push_back("lost");
    values.push_back(mxCreateDoubleScalar(lost_));
    return structure(names.data(), static_cast<int>(names.size()), values.data());
}

mxArray *Reader::read(Outcome &outcome)
{
    std::string why;
    if (!log_.open(path_, why)) {
        refuse("cannotOpen", "cannot open %s: %s.", path_, why.c_str());
        return nullptr;
    }
    content_end_ = log_.data() + log_.size();
    while (content_end_ > log_.data() && content_end_[-1] == '\0')
        --content_end_;
    outcome.zeros = static_cast<double>(log_.data() + log_.size() - content_end_);
    if (content_end_ == log_.data()) {
        refuse("empty", "%s is empty: it holds no kivtrace log.", path_);
        return nullptr;
    }
    if (!first_line() || !walk(false))
        return nullptr;
    mxArray *log = make();
    walk(true);
    outcome.lost = lost_;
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
