// KIV_PRINTF_FORMAT(format_index, first_argument): a printf-style
// function's format checked as C99's (%zu, %lld). MinGW's compiler would
// check it against the old Microsoft runtime's printf unless told
// otherwise; the formatting itself is MinGW's C99 one, which libstdc++
// selects (and __USE_MINGW_ANSI_STDIO where a file calls printf itself).
#ifndef KIV_PRINTF_FORMAT_H
#define KIV_PRINTF_FORMAT_H

#if defined(__MINGW32__)
#define KIV_PRINTF_FORMAT(format_index, first_argument) __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define KIV_PRINTF_FORMAT(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#endif

#endif
