#pragma once

#include "core/object/fields/static_kind.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/utils/random_state.h"
#include "script/system/system_object.h"

// Two static-only script classes.
//
// ObjectHandleManager reaches engine objects by handle name ("namespace.
// name", or a bare name): getObjectByHandle gives the object bound to the
// name, getEntity the same object when it is an Entity. Lookups never add a
// record to the engine's handle table, so texts from outside (scanned
// codes, notification payloads) cannot grow it.
//
// Random is the scripts' one shared generator (seed x 16807 modulo 2^32):
// integer, float and boolean draws and a readable, settable seed. A draw by
// one script moves the sequence of every other. Main thread only.

class ObjectHandleManager : public DotNet::Object {
  KW_CLASS_MEMBERS(ObjectHandleManager, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
 public:
  // The object bound to the handle name in text (null counts as empty), or
  // null; no record is left behind for an unknown name.
  static Core::kwObject* getObjectByHandle(const char* text);
  // The same object when it is an Entity or derived from one, else null.
  static Core::kwObject* getEntity(const char* text);
};

#define KW_FIELDS_Random(F)                     \
  F(_random, Core::kwStaticMetaField,           \
    Core::kwFieldStep<Core::kwStaticMetaField>{ \
        &Core::kwStaticStorage<&Random::_random, &Random::_classMeta, Utils::kwRandomMetaField>})

class Random : public DotNet::Object {
  KW_CLASS_MEMBERS(Random, DotNet::Object, DotNet::Object, KW_FIELDS_Random)
 public:
  // A draw in [min, max], both ends included; the range is taken in 64
  // bits so that ranges wider than 2^31 draw too. max <= min gives min
  // without a step.
  static int32_t getInt(int32_t min, int32_t max);
  // Steps; the seed rotated right by 12 bits.
  static int32_t getInt();
  // min + (next - 1) x (max - min) with the value prepared by the last
  // step; then steps.
  static float getFloat(float min, float max);
  static float getFloat();
  // Steps; bit 12 of the new seed.
  static bool getBool();
  static uint32_t getSeed() { return _random._seed; }
  // seed = v x 16807, and the prepared value follows as in a step. A seed
  // of 0 would hold the generator at 0 for ever: it acts as 1.
  static void setSeed(uint32_t value);

  static inline Utils::kwRandomState _random;  // the whole program's generator
};
