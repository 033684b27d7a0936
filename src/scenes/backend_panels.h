// The backend client's message panel, error panel and loading overlay in the house look, in place
// of the plain ones the client makes for itself.
#pragma once

#include "platform/engine/engine.h"

namespace ludo {

class APIManager;

// Builds them under the client's own object, which then covers the whole page.
// Builds the panels and the overlay under the client's own object (which covers the whole page)
// and hands them to it; what the client already has is kept.
void BuildBackendPanels(Engine& engine, APIManager& api);

}  // namespace ludo
