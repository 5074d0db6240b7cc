// File names in any letters. MATLAB's char arrays hold UTF-16; the tools
// pass names on as UTF-8 (in messages, in logs), and on Windows hand them
// to the wide-character calls (CreateFileW, LoadLibraryExW, ...) as UTF-16:
// a name in the ANSI code page loses every letter outside it. Plain
// buffers only, nothing with a destructor, so a MATLAB error may jump past
// any caller. Each function writes a terminated text and returns false
// when the input is not valid or the text does not fit whole (the buffer
// then holds an empty text).
#ifndef KIV_WIDE_PATH_H
#define KIV_WIDE_PATH_H

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kiv_text {

// `count` UTF-16 code units (as mxGetChars gives them) as UTF-8. A lone
// surrogate, which no letter is, becomes U+FFFD.
inline bool utf16_to_utf8(const char16_t *units, std::size_t count, char *utf8, std::size_t size)
{
    if (size == 0)
        return false;
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        const std::size_t length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + length >= size) {
            utf8[0] = '\0';
            return false;
        }
        static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (std::size_t k = length; k-- > 1; code >>= 6)
            utf8[used + k] = static_cast<char>(0x80 | (code & 0x3F));
        utf8[used] = static_cast<char>(length == 1 ? code : (lead[length] | code));
        used += length;
    }
    utf8[used] = '\0';
    return true;
}

#if defined(_WIN32)
// A UTF-8 text as UTF-16, for the wide-character calls; false also for
// bytes that are not UTF-8.
inline bool utf8_to_wide(const char *utf8, wchar_t *wide, std::size_t size)
{
    if (size == 0)
        return false;
    wide[0] = L'\0';
    if (utf8[0] == '\0')
        return true;
    const int room = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    const int written = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, room);
    if (written <= 0) {
        wide[0] = L'\0';
        return false;
    }
    return true;
}

// A UTF-16 text from Windows (a module's path, say) as UTF-8; a lone
// surrogate becomes U+FFFD.
inline bool wide_to_utf8(const wchar_t *wide, char *utf8, std::size_t size)
{
    if (size == 0)
        return false;
    utf8[0] = '\0';
    if (wide[0] == L'\0')
        return true;
    const int room = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, room, nullptr, nullptr);
    if (written <= 0) {
        utf8[0] = '\0';
        return false;
    }
    return true;
}
#endif

}  // namespace kiv_text

#endif
