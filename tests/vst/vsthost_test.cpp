// The host library's load errors: each case gives no plug-in and one line
// that says what went wrong.
#include "tools/vsthost/VstHost.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using cindervault::vsthost::LoadOptions;
using cindervault::vsthost::Plugin;

TEST(Load, FailuresAreReportedInOneLine)
{
    struct Case
    {
        const char* path;
        const char* entryName;
        const char* expected;
    };
    // The library whose entry returns null appears twice: asked for "main", which it does not
    // export, it fails at the lookup and the message names just that symbol; with a null name its
    // VSTPluginMain is found and called, so the failure comes one stage later.
    const Case cases[] = {
        {"no-such-directory/no-such-plugin.so", nullptr, "cannot load"},
        {FAKE_NO_ENTRY_PATH, nullptr, "has no VST entry (VSTPluginMain or main)"},
        {FAKE_NULL_ENTRY_PATH, "main", "has no VST entry (main)"},
        {FAKE_NULL_ENTRY_PATH, nullptr, "returned no effect"},
        {FAKE_BAD_MAGIC_PATH, nullptr, "is not a VST 2.4 effect"},
    };
    for (const Case& c : cases)
    {
        LoadOptions options;
        options.entryName = c.entryName;
        // Fresh for each case, so text left by an earlier failure cannot satisfy the search below.
        std::string error;
        EXPECT_EQ(Plugin::load(c.path, error, options), nullptr) << c.path;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace
