/*
 * Defines the object classes, the decode holder and the small helpers that the KWZ tests share.
 * Each class pairs a field list macro with the members it names, so a change to one needs the same
 * change to the other. A test builds objects in pool(), writes them, hands the loader of a
 * KwzDecoded to the decoder and reads the result through the holder's accessors while the holder
 * lives.
 */
#pragma once

#include <cstdint>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/object_ref_vector.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "tests/support/object_system_environment.h"

// Classes of the KWZ tests.
//
// KwzGolden's platform-4 image (20 bytes): 0 table word, 4 header word,
// 8 _value, 12 _next (counted), 16 _name.
class KwzGolden;
// Reordering these entries moves the offsets listed above. The class is declared beforehand
// because _next refers to the class being defined.
#define KW_FIELDS_KwzGolden(F)                                     \
  F(_value, Core::kwIntMetaField)                                  \
  F(_next, Core::kwObjectRefMetaField, Core::kwRefersTo<KwzGolden>()) \
  F(_name, Core::kwStringMetaField)
class KwzGolden : public Core::kwObject {
  KW_CLASS(KwzGolden, Core::kwObject, KW_FIELDS_KwzGolden)
  int32_t _value;
  KwzGolden* _next;
  Core::kwStringRef _name;
};

// Every kind the platform-4 form covers.
class KwzSample;
// Two fields have defaults, -1 for _count and 5 for _transient. As _transient is not persistent, a
// 99 set before writing comes back as 5.
#define KW_FIELDS_KwzSample(F)                                                                        \
  F(_count, Core::kwIntMetaField, Core::kwDefault(-1))                                                \
  F(_flag, Core::kwBoolMetaField)                                                                     \
  F(_scale, Core::kwFloatMetaField)                                                                   \
  F(_big, Core::kwLongMetaField)                                                                      \
  F(_offset, Core::kwIntPtrMetaField)                                                                 \
  F(_length, Core::kwSizeTypeMetaField)                                                               \
  F(_name, Core::kwStringMetaField)                                                                   \
  F(_next, Core::kwObjectRefMetaField, Core::kwRefersTo<KwzSample>())                                 \
  F(_peer, Core::kwObjectRefMetaField, Core::kwRefersTo<KwzSample>(), Core::kwNotCounted())           \
  F(_bytes, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwUnsignedCharMetaField>(), Core::kwDestruct()) \
  F(_values, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwIntMetaField>(), Core::kwDestruct()) \
  F(_items, Core::kwVectorMetaField, Core::kwVectorOfRefsTo<KwzSample>())                             \
  F(_transient, Core::kwIntMetaField, Core::kwDefault(5), Core::kwNotPersistent())
class KwzSample : public Core::kwObject {
  KW_CLASS(KwzSample, Core::kwObject, KW_FIELDS_KwzSample)
  int32_t _count;
  // Has to stay directly after _count in the field list: the bool test searches the file for the
  // four bytes of _count and changes the byte that follows.
  bool _flag;
  float _scale;
  int64_t _big;
  // As wide as a pointer on the host. The round-trip values, -12345 here and 0xFFFFFFF0 in
  // _length, both fit in 32 bits.
  intptr_t _offset;
  size_t _length;
  Core::kwStringRef _name;
  KwzSample* _next;
  // Not counted, so it can point back along a _next chain without a cycle of counts that would
  // keep every sample alive. It does not keep its target alive either.
  KwzSample* _peer;
  Core::kwMemory _bytes;
  // Can also point at a block that another sample owns, as the round-trip graph does with
  // setNotOwned; decoding then gives each sample its own copy.
  Core::kwMemory _values;
  // Holds a count on each element, so a sample reached through both _next and _items carries one
  // count for each.
  Core::kwObjectRefVector<KwzSample> _items;
  int32_t _transient;
};


#include <string>

#include "tests/support/report_capture.h"

// True when a captured report mentions text.
inline bool kwzReported(const Core::kwReportCapture& capture, const char* text) {
  // A plain substring search that ends at the first match; with no reports captured the result is
  // false.
  for (const auto& report : capture.reports()) {
    if (report.text.find(text) != std::string::npos) return true;
  }
  return false;
}

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_handle_kind.h"

// Handles, memory handles and an object known by a system handle.
class KwzHandles;
#define KW_FIELDS_KwzHandles(F)                                                            \
  F(_target, Core::kwHandleMetaField)                                                      \
  F(_block, Core::kwMemoryRefHandleMetaField, Core::kwElementsOf<Core::kwIntMetaField>())  \
  F(_same, Core::kwMemoryRefHandleMetaField, Core::kwElementsOf<Core::kwIntMetaField>())   \
  F(_system, Core::kwObjectRefMetaField, Core::kwRefersTo<KwzGolden>())                    \
  F(_plain, Core::kwObjectRefMetaField, Core::kwRefersTo<KwzGolden>())
class KwzHandles : public Core::kwObject {
  KW_CLASS(KwzHandles, Core::kwObject, KW_FIELDS_KwzHandles)
  Core::kwHandle _target;
  Core::kwMemoryHandle _block;
  Core::kwMemoryHandle _same;
  // Registered exactly like _plain, so any difference between the two comes from the objects a
  // test puts in them.
  KwzGolden* _system;
  KwzGolden* _plain;
};


// A whole-file decode into the lists of a loader of its own, released with
// the holder (which releases every decoded object no one else holds).
struct KwzDecoded {
  // Takes the environment's pool at construction, so the object system environment must be set up
  // before a holder is made.
  KwzDecoded() : loader(Core::kwKWZLoader::instantiateFromPool(ObjectSystemEnvironment::pool)) {}
  ~KwzDecoded() { Core::kwObjectRelease(loader); }
  // A copy would release the same loader a second time.
  KwzDecoded(const KwzDecoded&) = delete;
  KwzDecoded& operator=(const KwzDecoded&) = delete;

  // A new loader has no _debugObjects list yet, so a missing list counts as zero objects.
  int objectCount() const { return loader->_debugObjects != nullptr ? loader->_debugObjects->getCount() : 0; }
  // Checks neither the list nor the index: i must be below objectCount().
  Core::kwObject* object(int i) const { return loader->_debugObjects->getAt(i); }
  // This and the two accessors below lend the loader's own lists: they may be null and must not be
  // used after the holder is gone.
  Core::kwObjectList* roots() const { return loader->_root; }
  Core::kwNameList* names() const { return loader->_names; }
  Core::kwNameList* namespaces() const { return loader->_namespaces; }

  Core::kwKWZLoader* loader = nullptr;
};

// The pool the tests of this folder make their objects in: the object
// system environment's tracking pool.
inline Core::kwMemoryPool* pool() { return ObjectSystemEnvironment::pool; }
