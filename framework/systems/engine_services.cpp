/*
 * Keeps one pointer to the installed services, never null, so callers need no check.
 */
#include "framework/systems/engine_services.h"

namespace {

EngineServices gNoServices;
EngineServices* gServices = &gNoServices;

}  // namespace

EngineServices& getEngineServices() { return *gServices; }

void setEngineServices(EngineServices* services) { gServices = services != nullptr ? services : &gNoServices; }
