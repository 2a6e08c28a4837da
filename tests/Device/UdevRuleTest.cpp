// The udev rule that `cmake --install` puts in place: it opens the hidraw nodes of exactly the
// configured controllers to the user at the seat, and to nobody else.
#include "DeviceIds.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace
{
// Picks an unused path in the system's temporary directory and deletes it with all its contents on
// destruction, so a failed ASSERT that leaves the test early cleans up too.
struct TemporaryFolder
{
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("krm-udev-rule", "");
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

// Pads to four lower-case hex digits, the form the rule pattern captures: 0x1a2 gives "01a2".
std::string udevId(int id)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04x", id);
    return text;
}

TEST(UdevRuleTest, InstalledRuleGrantsSeatAccessToTheConfiguredControllersOnly)
{
    const TemporaryFolder prefix;
    const auto command = juce::String("\"") + CMAKE_COMMAND_PATH + "\" --install \"" + BUILD_DIR
        + "\" --component udev --prefix \"" + prefix.folder.getFullPathName() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0) << command;

    const auto rules = prefix.folder.getChildFile("lib/udev/rules.d").findChildFiles(juce::File::findFiles, false);
    ASSERT_EQ(rules.size(), 1);
    // udev takes rule files in name order, and systemd acts on the uaccess tag in
    // 73-seat-late.rules; a file sorted after that would set the tag too late.
    EXPECT_TRUE(rules[0].getFileName().matchesWildcard("70-*.rules", false)) << rules[0].getFileName();

    // regex_match needs the whole line to fit, so an extra key or a trailing space fails the test.
    const std::regex rule(R"re(KERNEL=="hidraw\*", ATTRS\{idVendor\}=="([0-9a-f]{4})", )re"
                          R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
    std::set<std::pair<std::string, std::string>> granted;
    juce::StringArray lines;
    rules[0].readLines(lines);
    for (const auto& line : lines)
    {
        if (line.trim().isEmpty() || line.startsWith("#"))
            continue;
        EXPECT_FALSE(line.contains("MODE")) << line;
        std::smatch match;
        // A named string, because match keeps iterators into it.
        const std::string text = line.toStdString();
        ASSERT_TRUE(std::regex_match(text, match, rule)) << text;
        granted.insert({ match[1], match[2] });
    }

    const auto vendor = udevId(DeviceIds::vendorId);
    // Comparing sets fails on a missing controller as well as an additional one, while line order
    // and duplicates don't matter.
    EXPECT_EQ(granted, (std::set<std::pair<std::string, std::string>> { { vendor, udevId(DeviceIds::productA5) },
                                                                         { vendor, udevId(DeviceIds::productB5) },
                                                                         { vendor, udevId(DeviceIds::productTide) } }));
}
}
