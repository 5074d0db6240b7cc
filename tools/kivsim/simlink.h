// How kivsim finds the simulated board's own interface (kivsim.h) at run
// time, by name, in the KivControl that the gateways use: the one already
// in the process, or else the one beside kivsim's own file. kivsim has no
// load-time dependency on KivControl, so it loads beside a real KivControl
// too, and then finds no KivSim_* functions.
#ifndef KIV_SIMLINK_H
#define KIV_SIMLINK_H

#include <cstddef>

#include "kivsim.h"

namespace kivsim_tool {

// The KivSim_* functions that kivsim calls, each bound by name.
struct Board {
    decltype(&KivSim_Reset) Reset;
    decltype(&KivSim_JournalSize) JournalSize;
    decltype(&KivSim_JournalEntry) JournalEntry;
    decltype(&KivSim_ClearJournal) ClearJournal;
    decltype(&KivSim_SetChannels) SetChannels;
    decltype(&KivSim_SetStatus) SetStatus;
    decltype(&KivSim_SetUsemouse) SetUsemouse;
    decltype(&KivSim_SetNextResultOf) SetNextResultOf;
    decltype(&KivSim_SetNextRecordOf) SetNextRecordOf;
    decltype(&KivSim_SetNextNoise) SetNextNoise;
    decltype(&KivSim_SetNextNoiseMissing) SetNextNoiseMissing;
    decltype(&KivSim_SetGazeRest) SetGazeRest;
    decltype(&KivSim_SetGazePath) SetGazePath;
    decltype(&KivSim_SetGazeDefault) SetGazeDefault;
    decltype(&KivSim_SetCursorRest) SetCursorRest;
    decltype(&KivSim_SetCursorPath) SetCursorPath;
    decltype(&KivSim_SetCursorDefault) SetCursorDefault;
    decltype(&KivSim_Clock) Clock;
    decltype(&KivSim_Advance) Advance;
    decltype(&KivSim_OutputWord) OutputWord;
    decltype(&KivSim_AnalogOutput) AnalogOutput;
    decltype(&KivSim_OutputLogSize) OutputLogSize;
    decltype(&KivSim_OutputLogEntry) OutputLogEntry;
    decltype(&KivSim_ReplayNew) ReplayNew;
    decltype(&KivSim_ReplayColumns) ReplayColumns;
    decltype(&KivSim_ReplayReserve) ReplayReserve;
    decltype(&KivSim_ReplayArguments) ReplayArguments;
    decltype(&KivSim_ReplayValues) ReplayValues;
    decltype(&KivSim_ReplayVariable) ReplayVariable;
    decltype(&KivSim_ReplayStart) ReplayStart;
    decltype(&KivSim_ReplayStop) ReplayStop;
    decltype(&KivSim_ReplayReport) ReplayReport;
    decltype(&KivSim_ReplayTimes) ReplayTimes;
    decltype(&KivSim_ReplayOnDiverged) ReplayOnDiverged;
};

enum class Found {
    simulated,     // every function of Board is bound
    notSimulated,  // a KivControl, but without the simulated board's interface
    noLibrary,     // no KivControl in the process nor beside kivsim
};

// Finds KivControl and binds Board from it. `where` receives the path of
// the KivControl in use (or, with noLibrary, the path tried and the
// loader's reason). Keeps one reference to the library, never given back,
// so that the board's state outlives each call (and kivsim itself being
// cleared) even before any gateway has loaded it. Plain buffers only:
// nothing here has a destructor, and nothing raises a MATLAB error.
Found find_board(Board &board, char *where, std::size_t where_size);

}  // namespace kivsim_tool

#endif
