#include "Notes.h"

#include <windows.h>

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
} // namespace

void platformNote(const std::string& text, NoteKind kind)
{
    // The line on standard error and on the debugger's output.
    const std::string line = KRM_MESSAGE_PREFIX + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringW(wide(line).c_str());
    // Foremost, as the program has no window yet that it could belong to.
    if (kind == NoteKind::refusal)
        MessageBoxW(nullptr, wide(text).c_str(), boxCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}
