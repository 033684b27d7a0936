// `ludo-server realtime`: the realtime core behind ENet on one UDP port, on a thread of its own.
// startRealtimeService (server/app/running_service.h) uses the default limits; tests and tools
// that need others (shorter timeouts, more connections per address) start it through this.
#pragma once

#include "server/app/running_service.h"
#include "server/realtime/realtime_core.h"

namespace ludo::server::realtime {

// Returns nothing and fills error when the port cannot be bound or the secret is missing.
// The service thread owns every ENet host; stop() joins it.
std::unique_ptr<RunningService> startEnetRealtimeService(const ServiceOptions& options,
                                                         const RealtimeLimits& limits,
                                                         std::string& error);

}  // namespace ludo::server::realtime
