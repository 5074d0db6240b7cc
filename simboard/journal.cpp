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
constexpr size_t kWindowFloats = 5 * KIVSIM_WINDOWS_KEPT;

struct Journal {
    char entries[KIVSIM_JOURNAL_KEPT][kEntryChars];
    size_t oldest;
    size_t size;
    uint64_t calls;
};

struct Overrides {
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
    overrides.fault = 0;
    switch (kind) {
    case 1: throw std::bad_alloc();
    case 2: throw std::runtime_error("simulated board fault");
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
    char *slot = journal.entries[journal.oldest];
    journal.oldest = (journal.oldest + 1) % KIVSIM_JOURNAL_KEPT;
    return slot;
}

}  // namespace

// --- Hooks the board calls -------------------------------------------------

kivrender::Text kivsim::journal_entry() { return kivrender::Text(new_entry(), kEntryChars); }

void kivsim::noted() { raise_fault(); }

void kivsim::keep_windows(const float *windows, size_t floats)
{
    lastWindowCount = floats < kWindowFloats ? floats : kWindowFloats;
    if (lastWindowCount)
        std::memcpy(lastWindows, windows, lastWindowCount * sizeof(float));
}

bool kivsim::take_next_result(int32_t &result)
{
    if (!overrides.hasResult)
        return false;
    overrides.hasResult = false;
    result = overrides.result;
    return true;
}

bool kivsim::take_next_record(OffsetRecord &record)
{
    if (!overrides.hasRecord)
        return false;
    overrides.hasRecord = false;
    record = overrides.record;
    return true;
}

kivsim::NoiseOverride kivsim::take_next_noise(double pair[2])
{
    const NoiseOverride taken = overrides.noise;
    if (taken == NoiseOverride::pair) {
        pair[0] = overrides.noisePair[0];
        pair[1] = overrides.noisePair[1];
    }
    overrides.noise = NoiseOverride::none;
    return taken;
}

bool kivsim::fill_pattern(double &base)
{
    base = overrides.patternBase;
    return overrides.patternOn;
}

// --- The test interface ------------------------------------------------------

void KivSim_Reset(void)
{
    kivsim::board_power_on();
    KivSim_ClearJournal();
    journal.calls = 0;
    overrides = Overrides();
    lastWindowCount = 0;
}

size_t KivSim_JournalSize(void) { return journal.size; }

const char *KivSim_JournalEntry(size_t index)
{
    if (index >= journal.size)
        return nullptr;
    return journal.entries[(journal.oldest + index) % KIVSIM_JOURNAL_KEPT];
}

uint64_t KivSim_CallCount(void) { return journal.calls; }

void KivSim_ClearJournal(void)
{
    journal.oldest = 0;
    journal.size = 0;
}

void KivSim_SetChannels(int32_t channels) { nChans = channels; }

void KivSim_SetStatus(int index, double value)
{
    if (index >= 0 && index < 7)
        Status[index] = value;
}

void KivSim_SetUsemouse(unsigned char value) { Usemouse = value; }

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

void KivSim_SetNextNoise(double first, double second)
{
    overrides.noise = kivsim::NoiseOverride::pair;
    overrides.noisePair[0] = first;
    overrides.noisePair[1] = second;
}

void KivSim_SetNextNoiseMissing(void) { overrides.noise = kivsim::NoiseOverride::missing; }

void KivSim_SetNextFault(int kind)
{
    overrides.fault = kind;
}

void KivSim_SetFillPattern(double base)
{
    overrides.patternOn = !std::isnan(base);
    overrides.patternBase = base;
}

size_t KivSim_LastWindows(float *out, size_t capacity)
{
    const size_t n = capacity < lastWindowCount ? capacity : lastWindowCount;
    if (n)
        std::memcpy(out, lastWindows, n * sizeof(float));
    return lastWindowCount;
}
