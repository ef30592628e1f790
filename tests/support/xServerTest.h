// A test suite under a private X server of its own (see xSession.h): the
// server starts before the suite's first test and stops after its last.
#pragma once

#include "tests/support/xSession.h"

#include <gtest/gtest.h>

namespace cindervault::testsupport
{

class XServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new XServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static bool serverRunning() { return server != nullptr && server->running(); }

private:
    inline static XServer* server = nullptr;
};

} // namespace cindervault::testsupport
