// The Windows HID backend in a process of its own under Wine, driven by a test on Linux that owns
// the emulated bus (WineHidTest). One command a line on stdin, one answer or event a line on
// stdout:
//   start MODEL     -> "started held VERSION" | "started none"  (initialize, then the one scan)
//   initialize MODEL -> "initialized" | "refused"  (initialize alone: watching starts)
//   scan            -> "scanned held VERSION" | "scanned none"  (the one scan alone)
//   second MODEL    -> "second refused" | "second live": a second backend is initialized,
//                      finalized and destroyed while this one lives
//   send HEX        -> "sent ok" | "sent failed"    (from the thread that reads the commands,
//                                                    as the program's worker sends)
//   discard         -> "discarded"
//   version         -> "version N"
//   list            -> "device VID PID RELEASE LOCATION" for each HID interface, then "listed"
//   openwrite       -> "openwrite ok" | "openwrite error CODE": opens the first KRM-A5 for
//                      writing, sharing everything, as another program would, and keeps it open
//   watch           -> "watching" | "watch error CODE": opens the first KRM-A5 for reading, as
//                      another program would (Windows queues each report for every opening)
//   seen HEX        -> "seen": reads that opening until the report HEX (ID byte left out) comes;
//                      then every report sent before it has reached the backend's opening too
//   bus             -> "bus N": how many devices Wine's HID bus holds; one it removes counts
//                      until Wine has finished removing it
//   finalize        -> "finalized"
//   busy            -> "busy": the message thread stops taking messages until the next command
//                      comes, and runs that one first, as when the program is busy while
//                      reports arrive
// Events: "matched VERSION", "removed", "report HEX" (what deviceInput gives). The probe starts
// with "ready PREFIX" (the Unix folder of its Windows, for a second probe to join) and ends
// when its input ends.
#include "DeviceIds.h"
#include "HidBackend.h"
#include "WinHidInterface.h"

#include <juce_events/juce_events.h>

#include <windows.h>
#include <winternl.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned int inputBufferSize = 256; // more than any report, so none is cut here

std::mutex outputLock;

void say(const char* format, ...)
{
    const std::lock_guard<std::mutex> lock(outputLock);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hexOf(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Native calls that Windows' headers leave out; the void function type in between is the cast
// the compiler takes for "any function".
template <typename Function>
Function ntdllFunction(const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

std::vector<unsigned char> bytesOf(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

class Probe : public HidHandler
{
public:
    void removalCallBack() override { say("removed"); }
    void matchingCallBack() override { say("matched %d", m_backend->deviceVersion()); }
    void inputCallBack() override
    {
        unsigned char report[inputBufferSize];
        const unsigned int length = m_backend->deviceInput(report, inputBufferSize);
        say("report %s", hexOf(report, length).c_str());
    }

    // Runs on the message thread.
    void command(const std::string& word, const std::string& argument)
    {
        if (word == "start")
        {
            m_backend->initialize(this, std::stoi(argument), m_replies);
            if (m_backend->deviceMatching())
                say("started held %d", m_backend->deviceVersion());
            else
                say("started none");
        }
        else if (word == "initialize")
            say(m_backend->initialize(this, std::stoi(argument), m_replies) ? "initialized" : "refused");
        else if (word == "scan")
        {
            if (m_backend->deviceMatching())
                say("scanned held %d", m_backend->deviceVersion());
            else
                say("scanned none");
        }
        else if (word == "second")
        {
            ReplyMailbox replies;
            const auto second = createPlatformHidBackend();
            say(second->initialize(this, std::stoi(argument), replies) ? "second live" : "second refused");
            second->finalize();
        }
        else if (word == "discard")
        {
            m_backend->deviceDiscardInput();
            say("discarded");
        }
        else if (word == "version")
            say("version %d", m_backend->deviceVersion());
        else if (word == "list")
            list();
        else if (word == "openwrite")
            openForWriting();
        else if (word == "busy")
            waitForCommand();
        else if (word == "finalize")
        {
            m_backend->finalize();
            say("finalized");
        }
        else
            say("unknown %s", word.c_str());
    }

    // Runs on the thread that reads the commands: the message thread's command, or false when
    // that thread is not waiting for one.
    bool handOver(const std::string& word, const std::string& argument)
    {
        const std::lock_guard<std::mutex> lock(m_handOverLock);
        if (!m_waiting)
            return false;
        m_waiting = false;
        m_handedOver = { word, argument };
        m_handedOverReady.notify_one();
        return true;
    }

    // Runs on the thread that reads the commands.
    void send(const std::string& hex)
    {
        const auto data = bytesOf(hex);
        say("sent %s", m_backend->deviceOutput(data.data(), static_cast<unsigned int>(data.size())) ? "ok" : "failed");
    }

    // Run on the thread that reads the commands: they do not need the message thread.
    void watch()
    {
        const std::wstring path = firstA5Path();
        m_watcher = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
        if (m_watcher == INVALID_HANDLE_VALUE)
            say("watch error %lu", GetLastError());
        else
            say("watching");
    }

    void seen(const std::string& hex)
    {
        unsigned char report[inputBufferSize];
        DWORD length = 0;
        while (ReadFile(m_watcher, report, inputBufferSize, &length, nullptr) && length > 0)
            if (hexOf(report + 1, length - 1) == hex)
            {
                say("seen");
                return;
            }
        say("seen error %lu", GetLastError());
    }

    // Wine's HID bus names its device objects \Device\WINEBUS#<id>, and deletes one at the very
    // end of its removal.
    static void countBusDevices()
    {
        using OpenDirectory = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
        using QueryDirectory = NTSTATUS(NTAPI*)(HANDLE, void*, ULONG, BOOLEAN, BOOLEAN, ULONG*, ULONG*);
        struct DirectoryEntry
        {
            UNICODE_STRING name;
            UNICODE_STRING typeName;
        };
        constexpr ACCESS_MASK directoryQuery = 0x0001;
        const auto openDirectory = ntdllFunction<OpenDirectory>("NtOpenDirectoryObject");
        const auto queryDirectory = ntdllFunction<QueryDirectory>("NtQueryDirectoryObject");
        wchar_t devices[] = L"\\Device";
        UNICODE_STRING name { static_cast<USHORT>(wcslen(devices) * sizeof(wchar_t)), sizeof(devices), devices };
        OBJECT_ATTRIBUTES attributes {};
        attributes.Length = sizeof(attributes);
        attributes.ObjectName = &name;
        HANDLE directory = nullptr;
        if (openDirectory == nullptr || queryDirectory == nullptr
            || openDirectory(&directory, directoryQuery, &attributes) != 0)
        {
            say("bus error");
            return;
        }
        const std::wstring prefix = L"WINEBUS#";
        alignas(DirectoryEntry) unsigned char entry[4096];
        ULONG context = 0, length = 0;
        int count = 0;
        const BOOLEAN oneEntry = TRUE;
        for (BOOLEAN first = TRUE; queryDirectory(directory, entry, sizeof(entry), oneEntry, first, &context, &length) == 0;
             first = FALSE)
        {
            const auto& found = *reinterpret_cast<const DirectoryEntry*>(entry);
            const std::wstring objectName(found.name.Buffer, found.name.Length / sizeof(wchar_t));
            count += objectName.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        CloseHandle(directory);
        say("bus %d", count);
    }

    void finalize() { m_backend->finalize(); }

private:
    static void list()
    {
        for (const auto& present : WinHidInterface::listPresent())
            say("device %04x %04x %04x %s", present.info.vendorId, present.info.productId, present.info.release,
                present.locationPath.empty() ? "-" : juce::String(present.locationPath.c_str()).toRawUTF8());
        say("listed");
    }

    void waitForCommand()
    {
        std::unique_lock<std::mutex> lock(m_handOverLock);
        m_waiting = true;
        say("busy");
        m_handedOverReady.wait(lock, [this] { return !m_waiting; });
        const auto handed = m_handedOver;
        lock.unlock();
        command(handed.first, handed.second);
    }

    // The first KRM-A5 Windows lists; empty if there is none.
    static std::wstring firstA5Path()
    {
        for (const auto& present : WinHidInterface::listPresent())
            if (present.info.vendorId == DeviceIds::vendorId && present.info.productId == DeviceIds::productA5)
                return WinHidInterface::pathOf(present.info);
        return {};
    }

    void openForWriting()
    {
        const std::wstring path = firstA5Path();
        if (path.empty())
        {
            say("openwrite error %lu", static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
            return;
        }
        m_writer = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (m_writer == INVALID_HANDLE_VALUE)
            say("openwrite error %lu", GetLastError());
        else
            say("openwrite ok");
    }

    ReplyMailbox m_replies;
    std::unique_ptr<HidBackend> m_backend = createPlatformHidBackend();
    HANDLE m_writer = INVALID_HANDLE_VALUE;  // kept open for the probe's life
    HANDLE m_watcher = INVALID_HANDLE_VALUE; // likewise
    std::mutex m_handOverLock;
    std::condition_variable m_handedOverReady;
    bool m_waiting = false; // the message thread waits for a command
    std::pair<std::string, std::string> m_handedOver;
};
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI messageManager;
    Probe probe;
    std::thread reader([&probe] {
        std::string line;
        while (std::getline(std::cin, line))
        {
            std::istringstream words(line);
            std::string word, argument;
            words >> word >> argument;
            if (word == "send")
                probe.send(argument);
            else if (word == "watch")
                probe.watch();
            else if (word == "seen")
                probe.seen(argument);
            else if (word == "bus")
                Probe::countBusDevices();
            else if (!probe.handOver(word, argument))
                juce::MessageManager::callAsync([&probe, word, argument] { probe.command(word, argument); });
        }
        juce::MessageManager::callAsync([&probe] {
            probe.finalize();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    });
    const char* prefix = std::getenv("WINEPREFIX");
    say("ready %s", prefix != nullptr ? prefix : "-");
    juce::MessageManager::getInstance()->runDispatchLoop();
    reader.join();
    return 0;
}
