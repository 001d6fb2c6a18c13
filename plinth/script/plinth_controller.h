#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "math/vec3.h"
#include "plinth/reader/plinth_slot.h"
#include "script/system/system_object.h"

class PlinthTransport;
class PlinthToy;
class PlinthTagList;

// The toy reader as the scripts see it.
//
// PlinthController is all class-wide state and operations: switching the
// reader on and off, the connect wish, antenna, LED colour, verbose output,
// battery and the per-frame update, which the scripts call once per frame
// with the frame time. While it is on, `_plinthTags` holds the sixteen
// PlinthTag objects, one per reader slot; a PlinthTag kept across a
// disable keeps working, since it only stands for its slot index.
//
// Everything goes to the process's transport unless setTransport named
// another (the tests' bench reader). Main thread only.

#define KW_FIELDS_PlinthTag(F) F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))

class PlinthTag : public DotNet::Object {
  KW_CLASS(PlinthTag, DotNet::Object, KW_FIELDS_PlinthTag)
 public:

  // Fields the scripts see, in the toy's header and data images (bytes,
  // little-endian).
  static constexpr int kMaxExperience = 0xFFFFFF;
  static constexpr int kMaxMoney = 0x7FFF;  // the largest value that reads back as written
  static constexpr int kMaxAbility = 10;
  static constexpr uint8_t kPlatformUseBit = 0x40;

  void activate(int index) { _index = index; }
  int getPresence() const;
  bool getDoneReading() const;
  bool getDoneWriting() const;
  int getError() const;
  void readTagData();
  void readMagicMoment();
  void readData();
  void write();
  void reset();
  void format();
  void corrupt();
  void registerPlatformUse();
  bool getReadingTagData() const;
  bool getReadingMagicMoment() const;
  bool getReadingData() const;
  uint32_t getSerialNumber() const;
  int getToyType() const;
  int getSubType() const;
  int getExperience() const;
  void setExperience(int value);
  int getMoney() const;
  void setMoney(int value);
  int getPlatformUse() const;
  int getFrayMarchAbilitiesSlotCount() const;
  void setFrayMarchAbilitiesSlotCount(int value);
  int getFrayMarchPlinthMasterLevel() const;
  void setFrayMarchPlinthMasterLevel(int value);
  int getFrayMarchAbilityLevel(int ability) const;
  void setFrayMarchAbilityLevel(int ability, int level);

  int _index = -1;  // the slot 0..15 this object stands for

 private:
  // The toy record of `_index`, or null outside 0..15.
  PlinthToy* toy() const;
  uint32_t packedWord() const;
  void setPackedWord(uint32_t word);
};

class PlinthTagList : public Core::kwTObjectList<PlinthTag> {
  KW_CLASS_VIA(PlinthTagList, Core::kwObjectList, Core::kwTObjectList<PlinthTag>, KW_NO_FIELDS)
 public:
  explicit PlinthTagList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<PlinthTag>(pool) {}
};

#define KW_FIELDS_PlinthController(F)                                                                       \
  F(_enabled, ::Core::kwStaticMetaField,                                                                    \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                         \
        &::Core::kwStaticStorage<&PlinthController::_enabled, &PlinthController::_classMeta,                 \
                                 ::Core::kwBoolMetaField>})                                                  \
  F(_connect, ::Core::kwStaticMetaField,                                                                    \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                         \
        &::Core::kwStaticStorage<&PlinthController::_connect, &PlinthController::_classMeta,                 \
                                 ::Core::kwBoolMetaField>})                                                  \
  F(_plinthTags, ::Core::kwStaticMetaField,                                                                 \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                         \
        &::Core::kwStaticStorage<&PlinthController::_plinthTags, &PlinthController::_classMeta,             \
                                 ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<PlinthTagList>>})          \
  F(_verbose, ::Core::kwStaticMetaField,                                                                    \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                         \
        &::Core::kwStaticStorage<&PlinthController::_verbose, &PlinthController::_classMeta,                 \
                                 ::Core::kwBoolMetaField>})

class PlinthController : public DotNet::Object {
  KW_CLASS(PlinthController, DotNet::Object, KW_FIELDS_PlinthController)
 public:

  static void setEnabled(bool value);
  static bool getEnabled() { return _enabled; }
  static void setConnect(bool value);
  static bool getConnect() { return _connect; }
  static bool getConnected();
  static bool getConnectionState();
  static void setAntennaEnabled(bool value);
  static bool getAntennaEnabled();
  static bool getAntennaState();
  static void setVerbose(bool value);
  static bool getVerbose() { return _verbose; }
  // Components in 0..1 (clamped first; NaN counts as 0), x 255, truncated.
  static void setColor(const Math::kwVec3f& color);
  // The colour last sent to the reader, each byte / 255.
  static Math::kwVec3f getColor();
  static float getBatteryRemaining();
  static int getBatteryStatus();
  static void update(float seconds);
  static void tickle();
  static PlinthTagList* getPlinthTags() { return _plinthTags; }

  // A reported battery status as the scripts read it (3 and above: red).
  static int batteryStatusFor(int status);
  // The byte a colour component is sent as.
  static uint8_t colorByte(float component);

  // The transport the operations use; null: the process's own.
  static void setTransport(PlinthTransport* transport);
  static PlinthTransport& transport();
  // Back to the start: disabled (the list released), the wishes cleared,
  // the process's transport. The tests run it between cases, the program
  // at shut-down.
  static void resetState();
  // At shut-down: the controller switched off, the list released.
  static void shutDown();

  // Toys seen by update() while the scripts drove the controller: toys that
  // arrived and whose header was then read without an error (a toy whose
  // tag does not read, a damaged one, is not counted).
  static int arrivalsSeen() { return _arrivalsSeen; }

  static inline bool _enabled = false;
  static inline bool _connect = false;
  static inline PlinthTagList* _plinthTags = nullptr;
  static inline bool _verbose = false;

 private:
  static inline PlinthTransport* _transport = nullptr;
  static inline int _arrivalsSeen = 0;
  // Per slot: a toy arrived and is not counted yet, and the toy record's
  // header reads when it arrived.
  static inline bool _arrivalPending[16] = {};
  static inline uint32_t _headersAtArrival[16] = {};
};

// The enums PlinthTagPresence, PlinthTagError and
// PlinthControllerBatteryStatus (plinth_slot.h) are registered with the
// framework's enums.
