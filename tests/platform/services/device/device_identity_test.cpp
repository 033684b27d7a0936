/*
 * Checks that a device id is repeatable for one machine and app, and that a stored random id takes
 * over when no machine id can be read. Each test points the sources at its own temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/log.h"
#include "platform/services/device/device_identity.h"
#include "support/temp_dir.h"

using namespace ludo;

TEST(DeviceIdentity, StablePerMachineAndAppAndNeverTheRawMachineId) {
    test::TempDir dir;
    Log log;
    const std::string machine = "0123456789abcdef0123456789abcdef";
    std::ofstream(dir.path() / "machine-id") << machine << "\n";
    // The first path does not exist, so the lookup has to go on to the second.
    DeviceIdentitySources sources{{dir.path() / "missing", dir.path() / "machine-id"}, dir.path()};
    const auto a = deviceUniqueIdentifier("oru-ludo", sources, log);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a, deviceUniqueIdentifier("oru-ludo", sources, log));
    EXPECT_NE(a, deviceUniqueIdentifier("other-app", sources, log));
    EXPECT_EQ(a.find(machine.substr(0, 8)), std::string::npos);
    std::ofstream(dir.path() / "machine-id", std::ios::trunc) << "fedcba9876543210fedcba9876543210\n";
    // The file now holds another id, so a result remembered from the earlier calls would fail
    // here.
    EXPECT_NE(a, deviceUniqueIdentifier("oru-ludo", sources, log));
}

TEST(DeviceIdentity, WithoutAMachineIdARandomIdIsKeptAcrossRuns) {
    test::TempDir dir;
    Log log;
    // The test never creates "data", so the call has to.
    DeviceIdentitySources sources{{dir.path() / "none"}, dir.path() / "data"};
    const auto first = deviceUniqueIdentifier("oru-ludo", sources, log);
    EXPECT_EQ(first, deviceUniqueIdentifier("oru-ludo", sources, log));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "device_id"));
}
