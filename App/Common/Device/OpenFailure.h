#pragma once

// Why the controller of the chosen model that is plugged in is not held: the not-connected
// screen says what the user can do about it, which without a reason it could not.
enum class OpenFailure
{
    none,       // a controller is held, or none of the model is plugged in
    permission, // the system does not let this user open it (on Linux: no udev rule for it)
    inUse,      // another program holds it; it is taken once that program lets go
    other       // it could not be opened for another reason, which stderr names
};
