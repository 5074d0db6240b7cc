/* A stand-in KivControl for kivcheck's tests, built by the tests with gcc
 * or MinGW-w64. It exports the eighteen operations and three variables,
 * less those named by -DOMIT_<name>. -DUSEMOUSE_AS_FUNCTION and
 * -DNCHANS_AS_FUNCTION export Usemouse or nChans as a function instead of
 * data, -DKIV_INIT_AS_DATA Kiv_Init as data instead of a function.
 * -DKIVTRACE_PROXY adds the kivtrace proxy's marker, KivTrace_Proxy; on
 * Linux the proxy then reads the three variables from the library it needs
 * (leave them out with OMIT_ and link it against that library), on Windows
 * a .def file forwards them. The operations do nothing: kivcheck never calls them. */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

#define OPERATION(name) EXPORT int name(void) { return 0; }

#if defined(KIV_INIT_AS_DATA)
EXPORT int Kiv_Init = 0;
#elif !defined(OMIT_Kiv_Init)
OPERATION(Kiv_Init)
#endif
#ifndef OMIT_Kiv_Clear
OPERATION(Kiv_Clear)
#endif
#ifndef OMIT_Reset_Status
OPERATION(Reset_Status)
#endif
#ifndef OMIT_Check
OPERATION(Check)
#endif
#ifndef OMIT_get_Rawtrace
OPERATION(get_Rawtrace)
#endif
#ifndef OMIT_get_Level
OPERATION(get_Level)
#endif
#ifndef OMIT_Set_Window
OPERATION(Set_Window)
#endif
#ifndef OMIT_set_Noise
OPERATION(set_Noise)
#endif
#ifndef OMIT_get_Noise
OPERATION(get_Noise)
#endif
#ifndef OMIT_ShiftOffset
OPERATION(ShiftOffset)
#endif
#ifndef OMIT_SetZero
OPERATION(SetZero)
#endif
#ifndef OMIT_Use_Mouse
OPERATION(Use_Mouse)
#endif
#ifndef OMIT_get_Cursor_Pos
OPERATION(get_Cursor_Pos)
#endif
#ifndef OMIT_get_Eye
OPERATION(get_Eye)
#endif
#ifndef OMIT_DO_Word
OPERATION(DO_Word)
#endif
#ifndef OMIT_DO_Bit
OPERATION(DO_Bit)
#endif
#ifndef OMIT_Pulse
OPERATION(Pulse)
#endif
#ifndef OMIT_Anaout
OPERATION(Anaout)
#endif

#if defined(NCHANS_AS_FUNCTION)
OPERATION(nChans)
#elif !defined(OMIT_nChans)
EXPORT int nChans = 6;
#endif
#ifndef OMIT_Status
EXPORT double Status[7];
#endif
#if defined(USEMOUSE_AS_FUNCTION)
OPERATION(Usemouse)
#elif !defined(OMIT_Usemouse)
EXPORT unsigned char Usemouse;
#endif

#ifdef KIVTRACE_PROXY
EXPORT const int KivTrace_Proxy = 1;
#ifndef _WIN32
/* The variables live in the real library; reading them here makes the
 * proxy need them from it, as the kivtrace proxy does. */
extern int nChans;
extern double Status[];
extern unsigned char Usemouse;
EXPORT int kivtrace_fixture_read(void) { return nChans + (int)Status[0] + Usemouse; }
#endif
#endif
