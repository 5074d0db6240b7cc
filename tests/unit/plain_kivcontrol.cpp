// A KivControl without the simulated board's interface, as a lab's real
// library is: the eighteen operations and three variables, and nothing of
// kivsim.h. Each operation counts its calls in PlainBoardCalls, so a test
// can tell that nothing reached it.
#include "kivcontrol.h"

int32_t nChans = 3;
double Status[7] = {1, 2, 3, 4, 5, 6, 7};
unsigned char Usemouse = 0;
extern "C" KIVCONTROL_API int PlainBoardCalls;
int PlainBoardCalls = 0;

namespace {
int counted()
{
    ++PlainBoardCalls;
    return 0;
}
double noisePair[2] = {0, 0};
}  // namespace

int Kiv_Init(int32_t, int32_t) { return counted(); }
int32_t Kiv_Clear(void) { return counted(); }
int Reset_Status(int32_t) { return counted(); }
int Check(int64_t) { return counted(); }
int get_Rawtrace(double *) { return counted(); }
int get_Level(double *) { return counted(); }
int Set_Window(int32_t, float *, uint16_t, float, float) { return counted(); }
int set_Noise(bool) { return counted(); }
double *get_Noise(void)
{
    counted();
    return noisePair;
}
OffsetRecord ShiftOffset(float, float)
{
    counted();
    return OffsetRecord{{0, 0, 0, 0}};
}
OffsetRecord SetZero(void)
{
    counted();
    return OffsetRecord{{0, 0, 0, 0}};
}
int Use_Mouse(int64_t, double *) { return counted(); }
int get_Cursor_Pos(double *) { return counted(); }
int get_Eye(double *) { return counted(); }
int32_t DO_Word(uint16_t) { return counted(); }
int32_t DO_Bit(int32_t, uint16_t) { return counted(); }
int Pulse(uint16_t, int64_t) { return counted(); }
int32_t Anaout(float) { return counted(); }
