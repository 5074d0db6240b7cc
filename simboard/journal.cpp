// The simulated board's test interface: the journal of calls, the
// overrides of next results, the fill pattern and the windows last given.
// Fixed-size storage throughout, so a million calls use no more memory
// than one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "kivsim.h"
#include "simhooks.h"

namespace {

constexpr size_t kEntryChars = 1024;  // fits 40 window values at full width
// Each window is five floats: centre x and y, half-width, half-height and code.
constexpr size_t kWindowFloats = 5 * KIVSIM_WINDOWS_KEPT;

// A ring: the live entries are the `size` slots from `oldest` on, wrapping at KIVSIM_JOURNAL_KEPT.
struct Journal {
    char entries[KIVSIM_JOURNAL_KEPT][kEntryChars];
    size_t oldest;
    size_t size;
    // Counts on after the ring is full, and KivSim_ClearJournal leaves it alone.
    uint64_t calls;
};

// The operations whose result can be set for their next call alone.
constexpr const char *kResultOperations[] = {"Kiv_Clear", "DO_Word", "DO_Bit", "Anaout"};
constexpr const char *kRecordOperations[] = {"ShiftOffset", "SetZero"};
constexpr int kResultOperationCount = sizeof kResultOperations / sizeof kResultOperations[0];
constexpr int kRecordOperationCount = sizeof kRecordOperations / sizeof kRecordOperations[0];

// Index of `operation` in `names`, or -1.
int find_operation(const char *operation, const char *const *names, int count)
{
    // A null name ends the loop at once and so gives -1, never reaching strcmp.
    for (int i = 0; operation && i < count; ++i)
        if (std::strcmp(operation, names[i]) == 0)
            return i;
    return -1;
}

// What the next calls are to give back. The arrays are indexed by position in the two name tables
// above; the single result and record go to whichever listed operation asks first without an entry
// of its own.
struct Overrides {
    bool hasResultOf[kResultOperationCount];
    int32_t resultOf[kResultOperationCount];
    bool hasRecordOf[kRecordOperationCount];
    OffsetRecord recordOf[kRecordOperationCount];
    bool hasResult;
    int32_t result;
    bool hasRecord;
    OffsetRecord record;
    kivsim::NoiseOverride noise;
    double noisePair[2];
    bool patternOn;
    double patternBase;
    int fault;
};

Journal journal;
Overrides overrides;
float lastWindows[kWindowFloats];
size_t lastWindowCount;

// Throws the pending fault, once.
void raise_fault()
{
    const int kind = overrides.fault;
    // Cleared before the throw, since nothing after it would run and the fault would come back on
    // each later call.
    overrides.fault = 0;
    switch (kind) {
    case 1: throw std::bad_alloc();
    case 2: throw std::runtime_error("simulated board fault");
    // Throws a plain int, which a handler for std::exception does not catch.
    case 3: throw kind;
    default: break;
    }
}

// The slot for a new entry; the oldest goes when the ring is full.
char *new_entry()
{
    ++journal.calls;
    if (journal.size < KIVSIM_JOURNAL_KEPT)
        return journal.entries[(journal.oldest + journal.size++) % KIVSIM_JOURNAL_KEPT];
    // When full, the oldest slot becomes the newest. With `oldest` at 0, slot 0 is reused and
    // `oldest` moves to 1; the last index, size - 1, then wraps round to slot 0.
    char *slot = journal.entries[journal.oldest];
    journal.oldest = (journal.oldest + 1) % KIVSIM_JOURNAL_KEPT;
    return slot;
}

}  // namespace

// --- Hooks the board calls -------------------------------------------------

kivrender::Text kivsim::journal_entry() { return kivrender::Text(new_entry(), kEntryChars); }

void kivsim::noted() { raise_fault(); }

const char *kivsim::newest_entry()
{
    // On an empty journal size - 1 wraps to the largest size_t, which KivSim_JournalEntry turns
    // down with null, so the result is "".
    const char *entry = KivSim_JournalEntry(journal.size - 1);
    return entry != nullptr ? entry : "";
}

void kivsim::keep_windows(const float *windows, size_t floats)
{
    lastWindowCount = floats < kWindowFloats ? floats : kWindowFloats;
    // set_windows passes null with a count of 0, and memcpy must not be given a null pointer.
    if (lastWindowCount)
        std::memcpy(lastWindows, windows, lastWindowCount * sizeof(float));
}

bool kivsim::take_next_result(const char *operation, int32_t &result)
{
    // An override set for this operation by name goes first and leaves the general one waiting for
    // a later call. A name outside the table gives -1 and can take only the general one.
    const int own = find_operation(operation, kResultOperations, kResultOperationCount);
    if (own >= 0 && overrides.hasResultOf[own]) {
        overrides.hasResultOf[own] = false;
        result = overrides.resultOf[own];
        return true;
    }
    if (!overrides.hasResult)
        return false;
    overrides.hasResult = false;
    result = overrides.result;
    return true;
}

bool kivsim::take_next_record(const char *operation, OffsetRecord &record)
{
    const int own = find_operation(operation, kRecordOperations, kRecordOperationCount);
    if (own >= 0 && overrides.hasRecordOf[own]) {
        overrides.hasRecordOf[own] = false;
        record = overrides.recordOf[own];
        return true;
    }
    if (!overrides.hasRecord)
        return false;
    overrides.hasRecord = false;
    record = overrides.record;
    return true;
}

kivsim::NoiseOverride kivsim::take_next_noise(double pair[2])
{
    const NoiseOverride taken = overrides.noise;
    // `pair` is written in this case alone; otherwise get_Noise keeps the values it put there
    // beforehand.
    if (taken == NoiseOverride::pair) {
        pair[0] = overrides.noisePair[0];
        pair[1] = overrides.noisePair[1];
    }
    overrides.noise = NoiseOverride::none;
    return taken;
}

bool kivsim::fill_pattern(double &base)
{
    // Written even when the pattern is off, so callers must go by the return value. Reading does
    // not use the pattern up: it stays on until changed.
    base = overrides.patternBase;
    return overrides.patternOn;
}

void kivsim::journal_power_on()
{
    KivSim_ClearJournal();
    // Needed besides KivSim_ClearJournal, which keeps the call count.
    journal.calls = 0;
    overrides = Overrides();
    lastWindowCount = 0;
}

// --- The test interface ------------------------------------------------------

size_t KivSim_JournalSize(void) { return journal.size; }

const char *KivSim_JournalEntry(size_t index)
{
    if (index >= journal.size)
        return nullptr;
    // Index 0 is the oldest entry. The pointer leads into the ring itself, so its text changes
    // once that slot is reused.
    return journal.entries[(journal.oldest + index) % KIVSIM_JOURNAL_KEPT];
}

uint64_t KivSim_CallCount(void) { return journal.calls; }

void KivSim_ClearJournal(void)
{
    journal.oldest = 0;
    journal.size = 0;
}

void KivSim_SetNextResult(int32_t result)
{
    overrides.hasResult = true;
    overrides.result = result;
}

void KivSim_SetNextRecord(float a, float b, float c, float d)
{
    overrides.hasRecord = true;
    overrides.record = OffsetRecord{{a, b, c, d}};
}

int KivSim_SetNextResultOf(const char *operation, int32_t result)
{
    const int own = find_operation(operation, kResultOperations, kResultOperationCount);
    if (own < 0)
        return -1;
    overrides.hasResultOf[own] = true;
    overrides.resultOf[own] = result;
    return 0;
}

int KivSim_SetNextRecordOf(const char *operation, float a, float b, float c, float d)
{
    const int own = find_operation(operation, kRecordOperations, kRecordOperationCount);
    if (own < 0)
        return -1;
    overrides.hasRecordOf[own] = true;
    overrides.recordOf[own] = OffsetRecord{{a, b, c, d}};
    return 0;
}

void KivSim_SetNextNoise(double first, double second)
{
    overrides.noise = kivsim::NoiseOverride::pair;
    overrides.noisePair[0] = first;
    overrides.noisePair[1] = second;
}

void KivSim_SetNextNoiseMissing(void) { overrides.noise = kivsim::NoiseOverride::missing; }

void KivSim_SetNextFault(int kind)
{
    // Replaces a fault still pending; 0 cancels it.
    overrides.fault = kind;
}

void KivSim_SetFillPattern(double base)
{
    // NaN switches the pattern off; other values switch it on.
    overrides.patternOn = !std::isnan(base);
    overrides.patternBase = base;
}

size_t KivSim_LastWindows(float *out, size_t capacity)
{
    const size_t n = capacity < lastWindowCount ? capacity : lastWindowCount;
    if (n)
        std::memcpy(out, lastWindows, n * sizeof(float));
    // The full count in floats, even if less was copied: with two windows held and a capacity of
    // 5, the first window is copied and 10 returned. A capacity of 0 just asks for the size.
    return lastWindowCount;
}
