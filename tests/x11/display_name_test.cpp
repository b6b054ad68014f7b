/*
 * Runs X11Handshake::ParseDisplayName over a table of display names and checks, for each, whether
 * it is accepted and, when it is, the local flag, host, socket path and display number it fills
 * in. Rejected rows stop after the return value, so their expected fields are never compared.
 */
#include <gtest/gtest.h>

#include "platform/x11/X11Handshake.h"

using plat::X11Handshake;

namespace {

TEST(DisplayName, WhereEachFormSaysToConnect) {
    const struct {
        const char* name;
        bool valid, local;
        const char* host;
        const char* socketPath;
        // Only the display number is compared, so in ":12.1" the screen after the dot must parse
        // but its value is not checked.
        int number;
    } cases[] = {
        {":0", true, true, "", "", 0},
        {":12.1", true, true, "", "", 12},
        {"unix:3", true, true, "", "", 3},
        {"unix/:3", true, true, "", "", 3},
        {"localhost:10.0", true, false, "localhost", "", 10},
        {"tcp/example.org:1", true, false, "example.org", "", 1},
        {"inet6/[::1]:2", true, false, "::1", "", 2},
        {"tcp/:4", true, false, "localhost", "", 4},
        {"/tmp/launch-x/org.x:0", true, true, "", "/tmp/launch-x/org.x", 0},
        {"", false, false, "", "", 0},
        {"0", false, false, "", "", 0},
        {":", false, false, "", "", 0},
        {":x", false, false, "", "", 0},
        {":1.x", false, false, "", "", 0},
        {":1.", false, false, "", "", 0},
        {"host::0", false, false, "", "", 0},
        {"decnet/host:0", false, false, "", "", 0},
        {"unix/host:0", false, false, "", "", 0},
        {":99999999", false, false, "", "", 0},
    };
    for (const auto& c : cases) {
        X11Handshake::Address a;
        // ASSERT ends the whole test at the first wrong verdict; the streamed name tells which row
        // it was.
        ASSERT_EQ(X11Handshake::ParseDisplayName(c.name, a), c.valid) << c.name;
        if (!c.valid) continue;
        EXPECT_EQ(a.local, c.local) << c.name;
        EXPECT_EQ(a.host, c.host) << c.name;
        EXPECT_EQ(a.socketPath, c.socketPath) << c.name;
        EXPECT_EQ(a.number, c.number) << c.name;
    }
}

}  // namespace
