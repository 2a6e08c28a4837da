#include "ScopedPermissionChecks.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
constexpr unsigned int overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Capabilities belong to each thread; the raw system calls act on the calling thread alone
// (the C library has no wrapper without libcap). Returns the effective set before the change.
unsigned int changeEffective(unsigned int drop, unsigned int add)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return 0;
    const unsigned int before = data[0].effective;
    data[0].effective = (before & ~drop) | add;
    syscall(SYS_capset, &header, data);
    return before;
}
}

ScopedPermissionChecks::ScopedPermissionChecks() : m_dropped(changeEffective(overrides, 0) & overrides) {}

ScopedPermissionChecks::~ScopedPermissionChecks()
{
    changeEffective(0, m_dropped);
}
