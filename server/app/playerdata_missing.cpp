// Used only while the playerdata service library is not part of the build.
#include "server/app/running_service.h"

namespace ludo::server {

std::unique_ptr<RunningService> startPlayerDataService(const ServiceOptions&, std::string& error) {
    error = "this build has no playerdata service";
    return nullptr;
}

}  // namespace ludo::server
