#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "gfx/device/gfx_statics.h"

// The shapes of the graphics library's list and pool classes: each is a
// typed object list, typed pool or plain-element list of one element type,
// registered with that element (registration: gfx_registration.cpp).

#define KW_GFX_OBJECT_LIST(Name, Element)                                                           \
  class Name : public ::Core::kwTObjectList<Element> {                                              \
    KW_CLASS_VIA(Name, ::Core::kwObjectList, ::Core::kwTObjectList<Element>, KW_NO_FIELDS)          \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTObjectList<Element>(pool) {}   \
  };

#define KW_GFX_NON_COUNTED_OBJECT_LIST(Name, Element)                                                               \
  class Name : public ::Core::kwTNonRefCountedObjectList<Element> {                                                 \
    KW_CLASS_VIA(Name, ::Core::kwNonRefCountedObjectList, ::Core::kwTNonRefCountedObjectList<Element>, KW_NO_FIELDS) \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTNonRefCountedObjectList<Element>(pool) {}      \
  };

#define KW_GFX_OBJECT_POOL(Name, Element)                                                    \
  class Name : public ::Core::kwTPool<Element> {                                             \
    KW_CLASS_VIA(Name, ::Core::kwPool, ::Core::kwTPool<Element>, KW_NO_FIELDS)               \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTPool<Element>(pool) {}  \
  };

// A list of plain elements of type T; `_data` is re-described for the
// class (its cell `_dataMetaField`).
#define KW_GFX_DATA_LIST(Name, T)                                                             \
  class Name : public ::Core::kwTDataList<T> {                                                \
    KW_CLASS_VIA(Name, ::Core::kwDataList, ::Core::kwTDataList<T>, KW_NO_FIELDS)              \
    explicit Name(::Core::kwMemoryPool* pool = nullptr) : ::Core::kwTDataList<T>(pool) {}     \
    inline static ::Core::kwMetaField* _dataMetaField = nullptr;                              \
  };
