/*
 * Makes a named mutex or event under an access rule given as SDDL text, so that tests can occupy a
 * name beforehand. The constructor fills in the user's SID, turns the rule into a security
 * descriptor and creates the object; the handle keeps it in being until the destructor.
 */
#include "Squatter.h"

#include <sddl.h>

namespace
{
constexpr const char* sidPlaceholder = "{SID}";
}

juce::String Squatter::userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // Room for the structure and the longest SID, which Windows stores behind it and which
    // User.Sid points to.
    BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = sizeof(buffer);
    juce::String text;
    LPWSTR sid = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid))
    {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

juce::String Squatter::filled(const juce::String& text)
{
    return text.replace(sidPlaceholder, userSid());
}

Squatter::Squatter(Kind kind, const juce::String& name, const juce::String& rule)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(filled(rule).toWideCharPointer(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    {
        m_error = GetLastError();
        return;
    }
    SECURITY_ATTRIBUTES attributes { sizeof(attributes), descriptor, FALSE };
    const juce::String objectName = filled(name);
    m_handle = kind == Kind::mutex ? CreateMutexW(&attributes, FALSE, objectName.toWideCharPointer())
                                   : CreateEventW(&attributes, TRUE, FALSE, objectName.toWideCharPointer());
    // Read before LocalFree can change it. Where the name already existed, the handle is valid and
    // this is ERROR_ALREADY_EXISTS.
    m_error = GetLastError();
    LocalFree(descriptor);
}

Squatter::~Squatter()
{
    if (m_handle != nullptr)
        CloseHandle(m_handle);
}
