// The one admission table of every ENet host: caps per address and in total, counted from the
// first CONNECT, and given back when a slot is freed.
#include "server/realtime/connect_admission.h"

#include <gtest/gtest.h>

namespace ludo::server::realtime {
namespace {

TEST(ConnectAdmission, HandshakesAndSlotsAreCappedPerAddressAndInTotal) {
    RealtimeLimits limits;
    limits.maxSessions = 6;
    limits.maxConnectionsPerAddress = 3;
    limits.maxHandshakesPerAddress = 2;
    limits.maxHandshakes = 3;
    ConnectAdmission admission(limits);
    const std::uint32_t a = 1, b = 2, c = 3;

    admission.opened(a);
    admission.opened(a);
    EXPECT_FALSE(admission.mayOpen(a)) << "two handshakes from a at once";
    EXPECT_TRUE(admission.mayOpen(b));
    admission.opened(b);
    EXPECT_FALSE(admission.mayOpen(c)) << "three handshakes in total";

    // Finished hellos free their handshake but keep their slot: a may hold its session cap plus
    // its handshakes, no more.
    admission.finished(a);
    admission.finished(a);
    admission.opened(a);
    admission.finished(a);
    EXPECT_TRUE(admission.mayOpen(a));
    admission.opened(a);
    admission.opened(a);
    EXPECT_FALSE(admission.mayOpen(a));
    EXPECT_EQ(admission.slots(), 6u);
    EXPECT_EQ(admission.handshakes(), 3u);

    admission.closed(a, false);
    admission.closed(b, false);
    EXPECT_TRUE(admission.mayOpen(c));
    for (int i = 0; i < 3; ++i) admission.closed(a, true);
    admission.closed(a, false);
    EXPECT_EQ(admission.slots(), 0u);
    EXPECT_EQ(admission.handshakes(), 0u);
    EXPECT_TRUE(admission.mayOpen(a));
}

}  // namespace
}  // namespace ludo::server::realtime
