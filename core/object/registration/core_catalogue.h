#pragma once

// Forces the registration of every catalogue class of the core library that
// this build holds. Core start-up registers its own first classes; this is
// for tools and checks that want the whole catalogue at once.

namespace Core {

void kwRegisterCoreCatalogue();

}  // namespace Core
