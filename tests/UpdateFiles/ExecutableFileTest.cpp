#include "ExecutableFile.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <unistd.h>
#endif

#if JUCE_WINDOWS
TEST(ExecutableFile, IsTheRunningProgram)
{
    // Every test binary has a folder of its own, named as the binary.
    const juce::File file = getExecutableFile();
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getFileName(), "UpdateFilesTest.exe");
    EXPECT_EQ(file.getParentDirectory().getFileName(), "UpdateFilesTest");
}
#else
TEST(ExecutableFile, IsTheRunningProgram)
{
    char path[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
    EXPECT_EQ(getExecutableFile().getFullPathName(), juce::String(path));
}
#endif
