// libmex of the stand-in host: MATLAB's error and warning functions, the call of one
// MEX function, and the loader of MEX files.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "mx_internal.h"

namespace host {
namespace {

// The message of mexErrMsgIdAndTxt is formatted here, so that no object
// with a destructor is alive in the frame that jumps away.
std::string formatted;

void format(const char *format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0) {
        formatted.clear();
        return;
    }
    formatted.assign(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&formatted[0], formatted.size(), format, arguments);
    formatted.resize(static_cast<std::size_t>(length));
}

// The warnings raised and the text printed during the current call, for its Result.
std::vector<Warning> warnings;
std::string printed;

// Runs the function with a landing for MATLAB errors; false when one was
// raised. In the jump mode nothing here has a destructor, since a raised
// error jumps past the frames between the error function and this one;
// nothing set after setjmp is read after the jump.
bool run(MexFunction function, int nlhs, mxArray **outputs, int nrhs, const mxArray **inputs)
{
    if (error_mode() == ErrorMode::exception)
        return detail::call_catching(function, nlhs, outputs, nrhs, inputs);
    std::jmp_buf jump;
    detail::Landing landing{&jump};
    detail::Landing *const previous = detail::enter(&landing);
    if (setjmp(jump) != 0) {
        detail::leave(previous);
        return false;
    }
    try {
        function(nlhs, outputs, nrhs, inputs);
    } catch (...) {
        detail::leave(previous);  // an exception of another kind is the caller's
        throw;
    }
    detail::leave(previous);
    return true;
}

}  // namespace

Result call(MexFunction function, int nlhs, const std::vector<const mxArray *> &inputs)
{
    // Exactly as many slots as MATLAB gives: a read or write past them is
    // a read or write past a heap block.
    const std::size_t slot_count = static_cast<std::size_t>(std::max(1, nlhs));
    const std::unique_ptr<mxArray *[]> outputs(new mxArray *[slot_count]());
    const std::unique_ptr<const mxArray *[]> arguments(new const mxArray *[inputs.size()]);
    std::copy(inputs.begin(), inputs.end(), arguments.get());

    const std::uint64_t first = detail::next_serial();
    warnings.clear();
    printed.clear();
    Result result;
    const bool completed = run(function, nlhs, outputs.get(), static_cast<int>(inputs.size()), arguments.get());
    detail::free_call_memory();
    if (completed) {
        // What the call made and did not hand over is MATLAB's to free.
        detail::destroy_made_since(first, outputs.get(), slot_count);
        result.outputs.assign(outputs.get(), outputs.get() + slot_count);
    } else {
        detail::destroy_made_since(first, nullptr, 0);
        result.failed = true;
        result.identifier = detail::last_identifier();
        result.message = detail::last_message();
        result.outputs.assign(slot_count, nullptr);
    }
    result.warnings.swap(warnings);
    result.printed.swap(printed);
    return result;
}

#if !defined(_WIN32)
Module::Module(const std::string &path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)), function_(nullptr)
{
    if (handle_ == nullptr)
        throw std::runtime_error("cannot load " + path + ": " + dlerror());
    dlerror();
    void *symbol = dlsym(handle_, "mexFunction");
    if (symbol == nullptr) {
        const char *why = dlerror();
        const std::string message = "no mexFunction in " + path + ": " + (why != nullptr ? why : "null symbol");
        dlclose(handle_);
        throw std::runtime_error(message);
    }
    function_ = reinterpret_cast<MexFunction>(symbol);
}

Module::~Module()
{
    dlclose(handle_);
}
#else
namespace {

// The system's text for a loader error, after its number.
std::string system_error(DWORD error)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    std::string message = "error " + std::to_string(error);
    if (length > 0)
        message += std::string(" (") + text + ")";
    return message;
}

// Loads a MEX file by its absolute path, given in UTF-8 and written with
// backslashes, so that LOAD_WITH_ALTERED_SEARCH_PATH makes the loader look
// for the file's own imports (KivControl.dll) in its folder first, as
// $ORIGIN does on Linux. Wide characters throughout: a folder's name may
// hold letters of no code page.
HMODULE load(const std::string &path)
{
    std::wstring wide(path.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0],
                                           static_cast<int>(wide.size()));
    if (length <= 0)
        return nullptr;
    wide.resize(static_cast<std::size_t>(length) - 1);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    std::wstring full(32768, L'\0');
    const DWORD full_length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (full_length > 0 && full_length < full.size())
        wide.assign(full.c_str(), full_length);
    return LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

Module::Module(const std::string &path) : handle_(load(path)), function_(nullptr)
{
    if (handle_ == nullptr)
        throw std::runtime_error("cannot load " + path + ": " + system_error(GetLastError()));
    const FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle_), "mexFunction");
    if (symbol == nullptr) {
        const std::string message = "no mexFunction in " + path + ": " + system_error(GetLastError());
        FreeLibrary(static_cast<HMODULE>(handle_));
        throw std::runtime_error(message);
    }
    // FARPROC is the loader's generic function type; going through void (*)()
    // says the cast to the real signature is meant.
    function_ = reinterpret_cast<MexFunction>(reinterpret_cast<void (*)()>(symbol));
}

Module::~Module()
{
    FreeLibrary(static_cast<HMODULE>(handle_));
}
#endif

}  // namespace host

// ---- MATLAB's MEX error functions: neither returns ----

extern "C" KIV_MATLAB_EXPORT void mexErrMsgTxt(const char *message)
{
    host::detail::raise(nullptr, message);
}

extern "C" KIV_MATLAB_EXPORT void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    host::format(format, arguments);
    va_end(arguments);
    host::detail::raise(identifier, host::formatted.c_str());
}

extern "C" KIV_MATLAB_EXPORT int mexPrintf(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    host::format(format, arguments);
    va_end(arguments);
    host::printed += host::formatted;
    return static_cast<int>(host::formatted.size());
}

// MATLAB's evaluation of a command: here only what the tools give it to
// show what they printed at once (drawnow), which has nothing to do.
extern "C" KIV_MATLAB_EXPORT int mexEvalString(const char *)
{
    return 0;
}

extern "C" KIV_MATLAB_EXPORT void mexWarnMsgIdAndTxt(const char *identifier, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    host::format(format, arguments);
    va_end(arguments);
    host::warnings.push_back({identifier != nullptr ? identifier : "", host::formatted});
}
