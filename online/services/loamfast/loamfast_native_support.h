#pragma once

#include "core/runtime/memory/pool_ids.h"
#include "script/vm/method_call.h"

// Helpers the online layer's script natives and manager share.

// The pool of an id, or the Default pool when the id names none.
inline Core::kwMemoryPool* loamfastPoolOf(int id) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(id);
  return pool != nullptr ? pool : Core::kwGetMemoryPool(Core::kwPoolIdDefault);
}

// The object in slot i when it is a T (by its dynamic type), else null.
template <class T>
T* loamfastObjectOf(DotNet::DotNetMethodCall* call, int i) {
  return dynamic_cast<T*>(call->_parameters[i].getObject());
}
