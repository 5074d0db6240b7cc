// tools/kivtrace/widepath.h
// Windows file names from UTF-8: MATLAB, Octave and the logs hand names
// over as UTF-8, and Windows' own calls (the W forms) take UTF-16, so that
// a folder of any letters opens, whatever the system's code page.
#ifndef KIV_WIDEPATH_H
#define KIV_WIDEPATH_H

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace kivlog {

// `utf8` as UTF-16 in `wide`; false when it is no valid UTF-8.
inline bool wide_path(const char *utf8, std::wstring &wide)
{
    wide.clear();
    if (*utf8 == '\0')
        return true;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], length) != length)
        return false;
    wide.resize(static_cast<std::size_t>(length - 1));  // without the terminating NUL
    return true;
}

}  // namespace kivlog
#endif

#endif
