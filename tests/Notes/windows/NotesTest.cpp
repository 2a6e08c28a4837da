// Notes under Windows (here Wine): each line on standard error and on the debugger's output, as
// a debug-output monitor receives it (the shared DBWIN_BUFFER that such tools read); a refusal
// in a message box as well, which is read and closed here as the user would close it.
#include "Notes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <windows.h>

#include <thread>

namespace
{
constexpr DWORD monitorBufferSize = 4096; // the buffer's size in the monitors' protocol
constexpr DWORD patienceMs = 10000;       // a safety net for a lost line, not a timing check
constexpr DWORD lookIntervalMs = 50;
constexpr const wchar_t* boxCaption = L"" KRM_APP_NAME;

// The reading side of the debugger's output: one line at a time, from any process of the session.
class DebugOutputMonitor
{
public:
    DebugOutputMonitor()
    {
        m_bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        m_dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, monitorBufferSize,
                                       L"DBWIN_BUFFER");
        m_view = static_cast<const char*>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, monitorBufferSize));
    }
    ~DebugOutputMonitor()
    {
        UnmapViewOfFile(m_view);
        CloseHandle(m_mapping);
        CloseHandle(m_dataReady);
        CloseHandle(m_bufferReady);
    }

    bool ready() const { return m_bufferReady && m_dataReady && m_view; }

    // Lets one line in, which `write` sends, and returns it: the buffer holds the writer's
    // process id, then the text.
    std::string receive(const std::function<void()>& write)
    {
        SetEvent(m_bufferReady);
        std::string line;
        std::thread writer(write);
        if (WaitForSingleObject(m_dataReady, patienceMs) == WAIT_OBJECT_0)
            line = m_view + sizeof(DWORD);
        writer.join();
        return line;
    }

private:
    HANDLE m_bufferReady = nullptr;
    HANDLE m_dataReady = nullptr;
    HANDLE m_mapping = nullptr;
    const char* m_view = nullptr;
};

// The texts of a window's controls.
juce::StringArray childTexts(HWND window)
{
    juce::StringArray texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM found) {
            wchar_t text[512] {};
            GetWindowTextW(child, text, static_cast<int>(std::size(text)));
            reinterpret_cast<juce::StringArray*>(found)->add(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

TEST(NotesTest, ANoteGoesToStandardErrorAndToTheDebuggersOutputWithTheProgramsName)
{
    DebugOutputMonitor monitor;
    ASSERT_TRUE(monitor.ready());
    testing::internal::CaptureStderr();
    const std::string seen = monitor.receive([] { note("the controller %s is in use (%d)", "HID#1", 5); });
    const std::string written = testing::internal::GetCapturedStderr();
    const std::string line = KRM_MESSAGE_PREFIX "the controller HID#1 is in use (5)\n";
    EXPECT_EQ(written, line);
    EXPECT_EQ(seen, line);
}

TEST(NotesTest, ARefusalIsAlsoShownInAMessageBoxAndReturnsOnceTheUserHasClosedIt)
{
    DebugOutputMonitor monitor;
    ASSERT_TRUE(monitor.ready());
    juce::StringArray shown;
    std::thread user([&shown] {
        for (DWORD waited = 0; waited < patienceMs; waited += lookIntervalMs)
        {
            if (HWND box = FindWindowW(L"#32770", boxCaption))
            {
                shown = childTexts(box);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(lookIntervalMs);
        }
    });
    testing::internal::CaptureStderr();
    const std::string seen = monitor.receive([] { refusalNote("not started: %s", "the rule cannot be kept"); });
    const std::string written = testing::internal::GetCapturedStderr();
    user.join();
    const std::string line = KRM_MESSAGE_PREFIX "not started: the rule cannot be kept\n";
    EXPECT_EQ(written, line);
    EXPECT_EQ(seen, line);
    EXPECT_TRUE(shown.contains("not started: the rule cannot be kept")) << shown.joinIntoString(" | ");
}
} // namespace
