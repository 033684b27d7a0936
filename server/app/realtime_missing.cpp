// Used only while the realtime service library is not part of the build.
#include "server/app/running_service.h"

namespace ludo::server {

std::unique_ptr<RunningService> startRealtimeService(const ServiceOptions&, std::string& error) {
    error = "this build has no realtime service";
    return nullptr;
}

}  // namespace ludo::server
