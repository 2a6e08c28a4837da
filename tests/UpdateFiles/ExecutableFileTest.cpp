#include "ExecutableFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ExecutableFile, IsTheRunningProgram)
{
    char path[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof(path) - 1), 0);
    EXPECT_EQ(getExecutableFile().getFullPathName(), juce::String(path));
}
