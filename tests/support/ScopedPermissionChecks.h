#pragma once

// While it lives, file permissions hold for the calling thread even when the test runs as
// root: it drops the thread's right to override them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH)
// and gives it back at the end. Without root it changes nothing.
class ScopedPermissionChecks
{
public:
    ScopedPermissionChecks();
    ~ScopedPermissionChecks();
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

private:
    unsigned int m_dropped; // the overriding capabilities the thread had
};
