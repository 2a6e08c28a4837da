#include "HandleFileStream.h"

#include "RegularFile.h"

#include <windows.h>

namespace
{
// Others may go on reading, writing, renaming or deleting the file while it is open, as on
// Linux: whoever reads it checks that it is still the file that was validated.
constexpr DWORD shareWithOthers = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int highPartShift = 32;

// A file on a disk, not a folder: a pipe, a console or a device has another file type, and a
// folder opens only when asked for with backup semantics, which is not asked for here.
bool isRegularFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information)
{
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information)
           && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

std::unique_ptr<juce::InputStream> openRegularFile(const juce::File& file)
{
    return HandleFileStream::open(file);
}

std::unique_ptr<HandleFileStream> HandleFileStream::open(const juce::File& file)
{
    const HANDLE handle = CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_READ, shareWithOthers,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION information {};
    if (!isRegularFile(handle, information))
    {
        CloseHandle(handle);
        return nullptr;
    }
    const juce::int64 length = (static_cast<juce::int64>(information.nFileSizeHigh) << highPartShift)
                               | information.nFileSizeLow;
    return std::unique_ptr<HandleFileStream>(new HandleFileStream(handle, length));
}

HandleFileStream::~HandleFileStream()
{
    CloseHandle(m_handle);
}

int HandleFileStream::read(void* destBuffer, int maxBytesToRead)
{
    auto* bytes = static_cast<char*>(destBuffer);
    int done = 0;
    while (done < maxBytesToRead)
    {
        DWORD got = 0;
        if (!ReadFile(m_handle, bytes + done, static_cast<DWORD>(maxBytesToRead - done), &got, nullptr) || got == 0)
            break;
        done += static_cast<int>(got);
    }
    m_position += done;
    return done;
}

bool HandleFileStream::setPosition(juce::int64 newPosition)
{
    LARGE_INTEGER distance {};
    distance.QuadPart = newPosition;
    if (newPosition < 0 || !SetFilePointerEx(m_handle, distance, nullptr, FILE_BEGIN))
        return false;
    m_position = newPosition;
    return true;
}
