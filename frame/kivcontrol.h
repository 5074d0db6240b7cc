/* KivControl, the acquisition board's control library, as the gateways
 * import it: eighteen operations and three variables, C linkage, plain
 * names. Any library that exports these can stand in for the board. */
#ifndef KIVCONTROL_H
#define KIVCONTROL_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* Windows needs data imported from a DLL marked as such; the library
 * itself defines KIVCONTROL_BUILD to export instead. */
#if defined(_WIN32) && defined(KIVCONTROL_BUILD)
#define KIVCONTROL_API __declspec(dllexport)
#elif defined(_WIN32)
#define KIVCONTROL_API __declspec(dllimport)
#else
#define KIVCONTROL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Four single-precision values, returned by value by ShiftOffset and SetZero. */
struct OffsetRecord {
    float v[4];
};

KIVCONTROL_API int Kiv_Init(int32_t board, int32_t channels);   /* opens the board */
KIVCONTROL_API int32_t Kiv_Clear(void);                         /* closes it */
KIVCONTROL_API int Reset_Status(int32_t value);                 /* clears Status */
KIVCONTROL_API int Check(int64_t value);                        /* the run check; updates Status */
KIVCONTROL_API int get_Rawtrace(double *area);                  /* fills 1024 * nChans doubles */
KIVCONTROL_API int get_Level(double *area);                     /* fills nChans - 2 doubles */
KIVCONTROL_API int Set_Window(int32_t count, float *windows,    /* 5 * count floats */
                              uint16_t shape, float scalex, float scaley);
KIVCONTROL_API int set_Noise(bool on);                          /* one byte */
KIVCONTROL_API double *get_Noise(void);                         /* the library's own two doubles */
KIVCONTROL_API struct OffsetRecord ShiftOffset(float a, float b);
KIVCONTROL_API struct OffsetRecord SetZero(void);
KIVCONTROL_API int Use_Mouse(int64_t mode, double *area);       /* area of 2 doubles */
KIVCONTROL_API int get_Cursor_Pos(double *area);                /* fills 2 doubles */
KIVCONTROL_API int get_Eye(double *area);                       /* fills 2 doubles */
KIVCONTROL_API int32_t DO_Word(uint16_t word);                  /* digital output word */
KIVCONTROL_API int32_t DO_Bit(int32_t bit, uint16_t value);     /* one digital output bit */
KIVCONTROL_API int Pulse(uint16_t a, int64_t b);
KIVCONTROL_API int32_t Anaout(float value);                     /* analog output */

KIVCONTROL_API extern int32_t nChans;          /* channel count */
KIVCONTROL_API extern double Status[];         /* at least seven values */
KIVCONTROL_API extern unsigned char Usemouse;  /* nonzero: mouse mode */

#ifdef __cplusplus
}
#endif

#endif
