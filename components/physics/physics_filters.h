#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

class Entity;

// The project's collision filters: each PhysicsFilter names one filter
// type and the mask of the types it collides with; PhysicsFilterMatrix
// holds the list. Filter names are never translated.
//
// An entity takes its filter from its properties component: the filter its
// `_physicsFilter` handle names gives the type and the mask; without a
// properties component or a filter the entity is type 1 and collides with
// everything. The physics world receives both cut to signed 16 bits
// (toPhysicsFilterBits) as the collision group and mask.

#define KW_FIELDS_PhysicsFilter(F)                \
  F(_displayText, Core::kwStringMetaField)        \
  F(typeID, Core::kwIntMetaField)                 \
  F(_collideMask, Core::kwUnsignedIntMetaField)

class PhysicsFilter : public Core::kwObject {
  KW_CLASS(PhysicsFilter, Core::kwObject, KW_FIELDS_PhysicsFilter)
 public:
  explicit PhysicsFilter(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  Core::kwStringRef _displayText;
  int32_t typeID = 0;
  uint32_t _collideMask = 0;
};

class PhysicsFilterList : public Core::kwTObjectList<PhysicsFilter> {
  KW_CLASS_VIA(PhysicsFilterList, Core::kwObjectList, Core::kwTObjectList<PhysicsFilter>, KW_NO_FIELDS)
  explicit PhysicsFilterList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<PhysicsFilter>(pool) {}
};

#define KW_FIELDS_PhysicsFilterMatrix(F)                                                              \
  F(_filters, Core::kwObjectRefMetaField, Core::kwRefersTo<PhysicsFilterList>(), Core::kwConstruct(), \
    Core::kwReconstruct())

class PhysicsFilterMatrix : public Core::kwObject {
  KW_CLASS(PhysicsFilterMatrix, Core::kwObject, KW_FIELDS_PhysicsFilterMatrix)
 public:
  explicit PhysicsFilterMatrix(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  PhysicsFilterList* _filters = nullptr;  // counted; made with the matrix
};

// The entity's filter type (1 without a filter) and mask (all bits without
// one).
int32_t getPhysicsTypeOf(const Entity* entity);
uint32_t getPhysicsMaskOf(const Entity* entity);
// A type or mask as the world takes it: the low 16 bits, signed.
inline short toPhysicsFilterBits(uint32_t value) { return static_cast<short>(value & 0xFFFFu); }
