#include "JackTestServer.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Parallel test processes must never start more JACK servers than the
// machine-wide server table holds: each takes a place first, and a place
// stays taken until its holder lets go (or dies).
TEST(JackTestServer, PlacesForServersAreLimitedAndFreedWhenReleased)
{
    const std::string prefix = "/tmp/tandor-slot-test-" + std::to_string(getpid()) + "-";
    {
        MachineSlot first(prefix, 2, false);
        MachineSlot second(prefix, 2, false);
        ASSERT_TRUE(first.held());
        ASSERT_TRUE(second.held());
        {
            MachineSlot third(prefix, 2, false);
            EXPECT_FALSE(third.held());
        }
    }
    MachineSlot again(prefix, 2, false);
    EXPECT_TRUE(again.held());
    for (int i = 0; i < 2; ++i)
        std::remove((prefix + std::to_string(i) + ".lock").c_str());
}

// The CI machine runs one default server beside the test servers, and
// developers run a few named ones.
static_assert(JackTestServer::kMaxRunning + 1 <= 4, "JACK's server table holds eight servers");

}  // namespace
