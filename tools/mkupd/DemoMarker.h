#pragma once

// The text that opens the body of every demo update file, so that nobody takes a demo file for
// firmware: scripts/run.sh looks for it, and a maker's build refuses a file that carries it.
namespace DemoFirmware
{
constexpr char marker[] = "KRM UPDATER DEMO FIRMWARE - NOT FOR A REAL CONTROLLER";
} // namespace DemoFirmware
