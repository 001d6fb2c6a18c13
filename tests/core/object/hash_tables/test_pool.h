#pragma once

#include "core/runtime/memory/memory_pool.h"
#include "tests/support/object_system_environment.h"

// The pool the tests of this folder make their objects in: the object
// system environment's tracking pool.
inline Core::kwMemoryPool* pool() { return ObjectSystemEnvironment::pool; }
