#pragma once

// Forces the registration of the whole catalogue: the core library's classes
// (kwRegisterCoreCatalogue), then the storage classes.

namespace Core {

void kwRegisterStorageCatalogue();

}  // namespace Core
