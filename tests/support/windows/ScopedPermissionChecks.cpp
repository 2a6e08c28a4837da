#include "ScopedPermissionChecks.h"

// Windows lets an administrator read past a file's access rights only when the opening asks
// for it (backup semantics), which the program never does: the checks hold already.
ScopedPermissionChecks::ScopedPermissionChecks() : m_dropped(0) {}

ScopedPermissionChecks::~ScopedPermissionChecks() = default;
