#pragma once

#include "core/object/containers/object_list.h"
#include "core/runtime/threads/thread.h"

// A reflected list of counted thread references.

namespace Core {

KW_TYPED_OBJECT_LIST(kwThreadList, kwThread)

}  // namespace Core
