// The kivtrace log, format 3 (docs/kivtrace-log.md): the binary layout the
// proxy's writer stores and the reader reads. Plain structs and constants
// only. Every field is little-endian, every record starts on an 8-byte
// boundary of the file and its size is a multiple of 8.
//
// A part starts at a multiple of kPartAlign with kMagic. After the part
// header come records, one after the other, each starting with a Head. A
// record is stored field by field and its Head last, as one 8-byte store:
// a Head of zero is a record not (yet) stored, and what follows it is not
// read as part of the part. A damaged part is passed over by looking for
// kMagic at the next multiples of kPartAlign.
#ifndef KIVTRACE_RECORD_H
#define KIVTRACE_RECORD_H

#include <cstddef>
#include <cstdint>

namespace kivtrace::log3 {

constexpr uint32_t kFormat = 3;
constexpr uint64_t kPartAlign = 4096;
constexpr uint32_t kRecordAlign = 8;
// The first 16 bytes of a part. The first byte is not text, so a format-2
// reader never takes a format-3 part for its own lines.
constexpr unsigned char kMagic[16] = {0x89, 'k', 'i', 'v', 't', 'r', 'a', 'c', 'e', ' ', 'l', 'o', 'g', '\r', '\n', 0x1a};

// The largest record a writer stores (a Set_Window of many windows is cut
// to fit, with kCut); a reader refuses a larger size.
constexpr uint32_t kMaxRecord = uint32_t{4} << 20;

enum Kind : uint8_t {
    kPart = 1,         // PartHeader, the first record of a part
    kCall = 2,         // CallRecord
    kVariables = 3,    // VariablesRecord: the variables when the part opened
    kNote = 4,         // NoteRecord
    kCalibration = 5,  // CalibrationRecord
    kClosing = 6,      // ClosingRecord, the last record of a part that ended
};

// The first 8 bytes of every record, stored last. `size` counts the whole
// record, this head included, payload and padding too.
struct Head {
    uint32_t size;
    uint8_t kind;
    uint8_t operation;  // kCall: 1..18, as kivrender::kOperationNames; kNote: NoteKind; kClosing: Stop
    uint16_t flags;     // kCall: Flag bits
};
static_assert(sizeof(Head) == 8);

// How the ticks of CallRecord::start and ::end, and CalibrationRecord, count.
enum Clock : uint8_t {
    kClockTsc = 1,        // the processor's invariant time-stamp counter (rdtsc)
    kClockMonotonic = 2,  // CLOCK_MONOTONIC in nanoseconds
    kClockQpc = 3,        // QueryPerformanceCounter, at ticksPerSecond
};

// Which variables a library exports (PartHeader::variables), and which
// changed (Variables::changed).
enum VariableBit : uint8_t {
    kHasNChans = 1,
    kHasStatus = 2,
    kHasUsemouse = 4,
};

// The part header. The texts follow it, UTF-8 without terminating zeros,
// in this order and of the lengths in `text`: the local date and time
// the part opened ("2026-12-18 12:45:43"), the real library's path, the
// blocks file's name (a file in the log's folder, no folder in it), the
// previous part's file ("" when none). Then zero padding to 8 bytes.
struct PartHeader {
    unsigned char magic[16];  // kMagic, stored after everything else
    Head head;                // kind kPart
    uint32_t format;          // kFormat
    uint8_t clock;            // Clock
    uint8_t variables;        // VariableBit: the ones the real library exports
    uint16_t unused;
    uint64_t process;         // the process id
    uint64_t ticks;           // the clock when the part opened: time 0 of the part
    uint64_t monotonic;       // the monotonic clock then, ns, to line parts up
    double ticksPerSecond;    // the clock's rate as measured at open
    int64_t unixTime;         // seconds since 1970 UTC when the part opened
    uint64_t blocksStart;     // where this part's blocks start in the blocks file
    uint32_t text[4];         // the texts' lengths in bytes
};
static_assert(sizeof(PartHeader) == 96);

enum Flag : uint16_t {
    kInner = 1,     // a call the real library made itself (inside a call, or before the first from outside)
    kThrew = 2,     // the call threw: result and values mean nothing, no payload
    kNullArea = 4,  // the caller's area (or Set_Window's windows) was null: no values
    kChanged = 8,   // a Variables payload ends the record
    kCut = 16,      // Set_Window: fewer floats stored than 5 x count (Values::span.count says how many)
    kNoPair = 32,   // get_Noise returned a null pointer: no pair
};

// The arguments as the library received them; unused bytes are zero.
union Arguments {
    unsigned char bytes[16];
    struct { int32_t board, channels; } Kiv_Init;
    struct { int32_t value; } Reset_Status;
    struct { int64_t value; } Check;
    struct { int32_t count; uint16_t shape; uint16_t unused; float scalex, scaley; } Set_Window;
    struct { uint8_t on; } set_Noise;
    struct { float a, b; } ShiftOffset;
    struct { int64_t mode; } Use_Mouse;
    struct { uint16_t word; } DO_Word;
    struct { int32_t bit; uint16_t value; } DO_Bit;
    struct { uint16_t a; uint16_t unused[3]; int64_t b; } Pulse;
    struct { float value; } Anaout;
};
static_assert(sizeof(Arguments) == 16);

// What the call handed back beyond its integer result.
union Values {
    unsigned char bytes[16];
    double pair[2];   // get_Eye, get_Cursor_Pos, Use_Mouse (the area), get_Noise (the pair)
    float record[4];  // ShiftOffset, SetZero (the returned record)
    struct {
        uint64_t offset;  // get_Rawtrace: the block's byte offset in the blocks file; else 0
        uint64_t count;   // get_Rawtrace: doubles in the block (1024 x channels);
                          // get_Level: doubles in the payload; Set_Window: floats in the payload
    } span;
};
static_assert(sizeof(Values) == 16);

// One call. Payload after it, in this order: get_Level's doubles or
// Set_Window's floats (padded with zeros to 8 bytes), then, with kChanged,
// a Variables.
struct CallRecord {
    Head head;        // kind kCall
    uint64_t start;   // the clock when the call started
    uint64_t end;     // the clock when it returned
    int64_t result;   // the integer result, sign-extended; 0 for get_Noise, ShiftOffset, SetZero
    Arguments arguments;
    Values values;
};
static_assert(sizeof(CallRecord) == 64);

// The variables at a call's return, when one of them changed since the
// last record showed them; `changed` says which did (the others hold the
// values shown last). Status holds its first seven values.
struct Variables {
    int32_t nChans;
    uint8_t Usemouse;
    uint8_t changed;  // VariableBit
    uint16_t unused;
    double Status[7];
};
static_assert(sizeof(Variables) == 64);

// The variables when the part opened (those the library exports), before
// any call of it.
struct VariablesRecord {
    Head head;  // kind kVariables
    Variables variables;
};
static_assert(sizeof(VariablesRecord) == 72);

enum NoteKind : uint8_t {
    kNoteOther = 0,
    kNoteMissing = 1,  // an operation the real library does not export
    kNoteRefused = 2,  // a file that could not be the log (busy, refused), and why
    kNoteInner = 3,    // about the library's own calls
};

// A note: `length` bytes of UTF-8 text follow, then zero padding to 8 bytes.
struct NoteRecord {
    Head head;  // kind kNote, operation NoteKind
    uint32_t length;
    uint32_t unused;
};
static_assert(sizeof(NoteRecord) == 16);

// The clock and the monotonic clock read together. A reader turns ticks
// into time by the line through the two calibrations around them (the
// header's at open counts as the first); past the last, by the last line,
// or by ticksPerSecond when there is only one.
struct CalibrationRecord {
    Head head;           // kind kCalibration
    uint64_t ticks;
    uint64_t monotonic;  // ns
};
static_assert(sizeof(CalibrationRecord) == 24);

// Why a part ended.
enum Stop : uint8_t {
    kStopClosed = 1,    // the library was unloaded or the process exited
    kStopLimit = 2,     // KIVTRACE_LIMIT_MB reached
    kStopDisk = 3,      // the disk's free space would have gone below what the log leaves free
    kStopFailed = 4,    // the files could not grow (an error of the file system)
};

constexpr uint64_t kClosingTrailer = 0x3364656e65646e65;  // "endende3": the last word of a closed part

struct ClosingRecord {
    Head head;             // kind kClosing, operation Stop
    uint64_t calls;        // call records in the part
    uint64_t logBytes;     // the log file's length with this record
    uint64_t blocksBytes;  // the blocks file's length
    uint64_t trailer;      // kClosingTrailer
};
static_assert(sizeof(ClosingRecord) == 40);

// The size of a record of `payload` bytes after its fixed part, padded.
constexpr uint32_t padded(uint64_t bytes) { return static_cast<uint32_t>((bytes + kRecordAlign - 1) / kRecordAlign * kRecordAlign); }

}  // namespace kivtrace::log3

#endif
