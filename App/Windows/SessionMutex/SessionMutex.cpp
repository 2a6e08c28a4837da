/*
 * Decides whether this process is the user's first running copy, by creating a named mutex and
 * inspecting it if it existed already. acquire() derives the name and the access rule from the
 * user's SID, then either listens for later copies or broadcasts to the running one. No thread
 * ever owns or waits for the mutex: its existence is the signal, so the handle is held until the
 * destructor.
 */
#include "SessionMutex.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace
{
// What a later copy broadcasts, after the program's name.
constexpr const char* anotherStartSuffix = "/another copy started";

// The process's user, as its token holds it; empty when the token cannot be read.
std::vector<BYTE> tokenUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // Asks for the size only. The SID that TOKEN_USER points to lies in the same buffer, behind
    // the structure.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    CloseHandle(token);
    return user;
}

juce::String sidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return {};
    const juce::String converted(text);
    LocalFree(text);
    return converted;
}

// Why an existing object of the name is not one the user made for this rule; empty when it is:
// owned by the user, and no one else allowed in.
juce::String distrust(HANDLE object, PSID user)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // owner and dacl point into the descriptor, so it is freed only after the last check.
    const DWORD error = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "its owner cannot be read (error " + juce::String(error) + ")";
    juce::String found;
    if (owner == nullptr || !EqualSid(owner, user))
        found = "another account owns it";
    else if (dacl == nullptr)
        found = "anyone may open it";
    // A null DACL, which admits everyone, was caught above; an empty one admits nobody and passes.
    // Deny entries only narrow access and are skipped. What remains must be a plain allow entry
    // for the user: one for Everyone, say, ends the loop with a finding.
    for (DWORD i = 0; found.isEmpty() && dacl != nullptr && i < dacl->AceCount; ++i)
    {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            found = "its access list cannot be read";
        else if (static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        else if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE
                 || !EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, user))
            found = "others may open it";
    }
    LocalFree(descriptor);
    return found;
}
} // namespace

SessionMutex::SessionMutex(const juce::String& name) : m_name(name) {}

SessionMutex::~SessionMutex()
{
    if (m_listening)
        juce::MessageManager::getInstance()->deregisterBroadcastListener(this);
    // Once the last handle is closed the mutex is gone, and the next copy to start is the first
    // again.
    if (m_mutex != nullptr)
        CloseHandle(m_mutex);
}

SessionMutex::Outcome SessionMutex::acquire(std::function<void()> onAnotherStart)
{
    auto user = tokenUser();
    // Points into `user`, which must therefore outlive the call to distrust() below.
    const PSID userSid = user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const juce::String sid = userSid != nullptr ? sidText(userSid) : juce::String();
    if (sid.isEmpty())
    {
        m_problem = "the user's SID cannot be read (error " + juce::String(GetLastError()) + ")";
        return Outcome::untrusted;
    }
    m_objectName = "Local\\" + m_name + "-" + sid;

    // Owned by the user, and open to the user alone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // For a SID S-1-5-21-7 this reads "O:S-1-5-21-7D:P(A;;GA;;;S-1-5-21-7)": that owner, and a
    // protected DACL whose single entry allows that SID full access.
    const juce::String rule = "O:" + sid + "D:P(A;;GA;;;" + sid + ")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rule.toWideCharPointer(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    {
        m_problem = "its access rule cannot be made (error " + juce::String(GetLastError()) + ")";
        return Outcome::untrusted;
    }
    SECURITY_ATTRIBUTES attributes { sizeof(attributes), descriptor, FALSE };
    // The attributes count only when the mutex is new. An existing one keeps its own owner and
    // DACL, which is why distrust() reads them back.
    m_mutex = CreateMutexW(&attributes, FALSE, m_objectName.toWideCharPointer());
    // Read at once, before LocalFree can change it: an existing mutex also gives a valid handle,
    // and this code alone tells the two cases apart.
    const DWORD error = GetLastError();
    LocalFree(descriptor);

    if (m_mutex == nullptr)
    {
        // Access denied: someone else's object; invalid handle: an object of another kind.
        m_problem = error == ERROR_ACCESS_DENIED  ? juce::String("this user may not open it")
                    : error == ERROR_INVALID_HANDLE ? juce::String("it is not a mutex")
                                                    : "it cannot be made (error " + juce::String(error) + ")";
        return Outcome::untrusted;
    }
    if (error == ERROR_ALREADY_EXISTS)
    {
        m_problem = distrust(m_mutex, userSid);
        if (m_problem.isNotEmpty())
            return Outcome::untrusted;
        juce::MessageManager::broadcastMessage(m_name + anotherStartSuffix);
        return Outcome::anotherRuns;
    }

    // Stored before registering, so a broadcast finds the call-back in place.
    m_onAnotherStart = std::move(onAnotherStart);
    juce::MessageManager::getInstance()->registerBroadcastListener(this);
    m_listening = true;
    return Outcome::first;
}

void SessionMutex::actionListenerCallback(const juce::String& message)
{
    // Broadcasts with other texts can arrive here too, so the whole message has to match.
    if (message == m_name + anotherStartSuffix && m_onAnotherStart)
        m_onAnotherStart();
}
