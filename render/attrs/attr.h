#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/gfx_containers.h"

// Render-state attributes: small reflected objects that each carry one
// piece of device state (a matrix, a draw call, a named marker) and set it
// on the visual context when applied. Passes and traversals record them in
// draw order; the attribute queue carries the recorded lists to the thread
// that owns the visual context.
//
// Every concrete attribute class gets a runtime type index when it
// registers (its meta object's `_id`, handed out in registration order from
// 0); attributes copy it into `_cachedAttrIndex`. Abstract classes get none.
//
// Static handles: a class that answers true from getStaticHandleParameters
// occupies the slots [first, end) of the attribute stacks, one per unit.

namespace Gfx {
class kwVisualContext;
class kwCapabilityManager;
}  // namespace Gfx

namespace Attrs {

using Core::kwBoolMetaField;
using Core::kwIntMetaField;
using Core::kwShortMetaField;
using Core::kwStaticMetaField;
using Core::kwStringMetaField;
using Core::kwUnsignedIntMetaField;

#define KW_FIELDS_kwAttr(F)                                                                         \
  F(_cachedUnitID, kwShortMetaField)                                                                \
  F(_cachedAttrIndex, kwShortMetaField, kwDefault<short>(-1), kwNotPersistent())                    \
  F(_readOnlyCopy, kwBoolMetaField, kwShallowCopy{3}, kwDeepCopy{3})                                \
  F(_nextAttrIndex, kwStaticMetaField, KW_GFX_STATIC(kwAttr, _nextAttrIndex, kwIntMetaField))

class kwAttr : public Core::kwObject {
  KW_CLASS(kwAttr, Core::kwObject, KW_FIELDS_kwAttr)
  kwAttr() = default;

  // Operations after those of kwObject, in slot order.
  // Sets this attribute's state on the visual context.
  virtual void apply(Gfx::kwVisualContext* /*vc*/) {}
  // Reads the visual context's state (at `_cachedUnitID` for unit
  // attributes) into the fields.
  virtual void synchronizeDefault(Gfx::kwVisualContext* /*vc*/) {}
  // Gives up device resources the attribute made.
  virtual void reset() {}
  // Makes the device resources the attribute needs; the base applies.
  virtual void setup(Gfx::kwVisualContext* vc) { apply(vc); }
  // Units of this class the device supports.
  virtual int getUnitCount(Gfx::kwCapabilityManager* /*capabilities*/) { return 1; }
  // The static handles [first, end) of the class; false when it has none.
  virtual bool getStaticHandleParameters(int* /*first*/, int* /*end*/) const { return false; }

  // Both set `_cachedAttrIndex` from the class's meta object.
  void onConstructed(bool constructing) override;
  void onFileLoaded() override;

  // The runtime type index of a class (-1 for null, an abstract class or a
  // class that is no attribute).
  static int getRuntimeIndex(const Core::kwMetaObject* meta);
  // Registers the callback that numbers the attribute classes (once;
  // registration of kwAttr does it).
  static void installIndexCallback();

  int16_t _cachedUnitID = 0;
  int16_t _cachedAttrIndex = -1;
  bool _readOnlyCopy = false;
  static inline int _nextAttrIndex = 0;

 protected:
  // For attributes that persist a unit of their own: a loaded unit of 0 or
  // more becomes `_cachedUnitID`; one at or past `limit` is reported (the
  // attribute keeps its unit).
  void takeLoadedUnit(int unit, int limit);
};

// Base of every attribute that sets visual-context state.
class kwVisualAttribute : public kwAttr {
  KW_CLASS(kwVisualAttribute, kwAttr, KW_NO_FIELDS)
  kwVisualAttribute() = default;
};

// Base of the attributes that draw.
class kwDrawableAttr : public kwVisualAttribute {
  KW_CLASS(kwDrawableAttr, kwVisualAttribute, KW_NO_FIELDS)
  kwDrawableAttr() = default;
};

KW_GFX_OBJECT_LIST(kwAttrList, kwAttr)
KW_GFX_OBJECT_LIST(kwAttrListList, kwAttrList)
KW_GFX_NON_COUNTED_OBJECT_LIST(kwNonRefCountedAttrList, kwAttr)

// Pooled copies of one attribute class (the type override). Elements are
// sized from the class: its instance size rounded up to its required
// alignment.
KW_GFX_OBJECT_POOL(kwAttrPool, kwAttr)

// Runtime type index -> counted pool.
class kwIntAttrPoolHashTable : public Core::kwTUHashTable<int, Core::kwSmartPointer<kwAttrPool>, Core::kwHashTraits<int>> {
  using kwTableBase = Core::kwTUHashTable<int, Core::kwSmartPointer<kwAttrPool>, Core::kwHashTraits<int>>;
  KW_CLASS_VIA(kwIntAttrPoolHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwIntAttrPoolHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwIntMetaField", true, "kwObjectRefMetaField", true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // The pool of a key, or null.
  kwAttrPool* find(int key) const;
  // Stores the pool under the key (counted).
  bool put(int key, kwAttrPool* pool);
  // Frees every element of every pool (with `_resetMode` false the
  // elements keep their contents).
  void freeAllElements();
};

// Producers of an attribute class's default value.
class kwAttrDefaultManager : public Core::kwObject {
  KW_CLASS(kwAttrDefaultManager, Core::kwObject, KW_NO_FIELDS)
  kwAttrDefaultManager() = default;
  // A new reference to the default attribute of the class for the unit,
  // or null.
  virtual kwAttr* getDefaultAttr(Core::kwMetaObject* /*meta*/, int /*unit*/) { return nullptr; }
};

// The class's field defaults.
class kwGenericAttrDefaultManager : public kwAttrDefaultManager {
  KW_CLASS(kwGenericAttrDefaultManager, kwAttrDefaultManager, KW_NO_FIELDS)
  kwGenericAttrDefaultManager() = default;
  kwAttr* getDefaultAttr(Core::kwMetaObject* meta, int unit) override;
};

#define KW_FIELDS_kwVisualContextAttrDefaultManager(F) \
  F(_visualContext, kwObjectRefMetaField, kwRefersTo<Core::kwObject>())

// The visual context's current state.
class kwVisualContextAttrDefaultManager : public kwAttrDefaultManager {
  KW_CLASS(kwVisualContextAttrDefaultManager, kwAttrDefaultManager, KW_FIELDS_kwVisualContextAttrDefaultManager)
  kwVisualContextAttrDefaultManager() = default;
  kwAttr* getDefaultAttr(Core::kwMetaObject* meta, int unit) override;
  void setVisualContext(Gfx::kwVisualContext* vc);

  Core::kwObject* _visualContext = nullptr;  // counted; a Gfx::kwVisualContext
};

#define KW_FIELDS_kwDisplayListAttr(F) \
  F(_contents, kwObjectRefMetaField, kwRefersTo<kwNonRefCountedAttrList>(), kwConstruct(), kwReconstruct())

// A list of attributes applied in place. Display lists nest; one that
// holds itself at any depth is reported and its loop is not followed.
class kwDisplayListAttr : public kwAttr {
  KW_CLASS(kwDisplayListAttr, kwAttr, KW_FIELDS_kwDisplayListAttr)
  kwDisplayListAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  // Empties the contents (nothing is released: the list holds no
  // references).
  void reset() override;
  void onFileLoaded() override;

  // Display lists nest at most this deep; deeper ones (and loops) are
  // reported and skipped.
  static constexpr int kMaxDepth = 32;
  // Attributes one display list may stand for once flattened (lists that
  // share members multiply); more are reported and dropped.
  static constexpr int kMaxFlattened = 1 << 20;

  kwNonRefCountedAttrList* _contents = nullptr;  // created with the attribute
};

#define KW_FIELDS_kwDebugTokenAttr(F)                                 \
  F(_tag, kwIntMetaField, kwDefault(-1))                              \
  F(_breakOnToken, kwBoolMetaField)                                   \
  F(_currentTag, kwStaticMetaField, KW_GFX_STATIC(kwDebugTokenAttr, _currentTag, kwIntMetaField))

// Marks the point of the draw it is applied at; stops in an attached
// debugger when asked to (never without one).
class kwDebugTokenAttr : public kwAttr {
  KW_CLASS(kwDebugTokenAttr, kwAttr, KW_FIELDS_kwDebugTokenAttr)
  kwDebugTokenAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;

  int _tag = -1;
  bool _breakOnToken = false;
  static inline int _currentTag = 0;
};

#define KW_FIELDS_kwNamedEventAttr(F) F(_eventName, kwStringMetaField)

// A named marker in the device's command stream.
class kwNamedEventAttr : public kwAttr {
  KW_CLASS(kwNamedEventAttr, kwAttr, KW_FIELDS_kwNamedEventAttr)
  kwNamedEventAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;

  Core::kwStringRef _eventName;
};

// Object files may name an object of another class in a reference field:
// such a reference is reported and dropped (false), so that typed code
// never sees it. True when the field is null or of class T.
void kwReportMistypedRef(const char* owner, const char* name, Core::kwObject* object);
template <class T>
bool kwKeepTypedRef(T*& field, const char* owner, const char* name) {
  if (field == nullptr || reinterpret_cast<Core::kwObject*>(field)->isOfType(T::getClassMetaSafe())) return true;
  kwReportMistypedRef(owner, name, reinterpret_cast<Core::kwObject*>(field));
  Core::kwObjectReleaseAndClear(field);
  return false;
}

// Whether a debugger is attached to the process (TracerPid of
// /proc/self/status).
bool kwIsDebuggerAttached();

}  // namespace Attrs
