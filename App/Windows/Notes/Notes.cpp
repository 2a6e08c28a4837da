#include "Notes.h"

#include "PrintfString.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{
constexpr const wchar_t* boxCaption = L"" KRM_APP_NAME;

std::wstring wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
    return converted;
}

std::string writeLine(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The line on standard error and on the debugger's output; the text without the program's name.
std::string writeLine(const char* format, va_list args)
{
    const std::string text = vprintfString(format, args);
    const std::string line = KRM_MESSAGE_PREFIX + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringW(wide(line).c_str());
    return text;
}
} // namespace

void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

void refusalNote(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = writeLine(format, args);
    va_end(args);
    // Foremost, as the program has no window yet that it could belong to.
    MessageBoxW(nullptr, wide(text).c_str(), boxCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}
