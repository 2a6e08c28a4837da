// Notes on Linux: one line on standard error each, which the program's name begins; a refusal
// the same way, since a desktop session keeps a program's standard error in its journal.
#include "Notes.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
TEST(NotesTest, EachNoteIsOneLineOnStandardErrorWithTheProgramsName)
{
    const struct
    {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        { "a note", [] { note("the controller %s is in use (%d)", "/dev/hidraw3", 5); } },
        { "a refusal", [] { refusalNote("the controller %s is in use (%d)", "/dev/hidraw3", 5); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        c.write();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), KRM_MESSAGE_PREFIX "the controller /dev/hidraw3 is in use (5)\n");
    }
}
} // namespace
