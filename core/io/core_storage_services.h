#pragma once

// Hands the storage steps of Core start-up and shut-down to the Core (see
// core/runtime/memory/core_startup.h). Programs that link the storage
// library call this once before the first kwCoreInit.

namespace Core {

void kwInstallCoreStorageServices();

}  // namespace Core
