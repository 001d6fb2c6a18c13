#pragma once

#include <cstdint>

namespace Core {
class kwMetaEnum;
}

// The framework's enums: 58 meta enums, each registered once (flags 0, no
// attributes) under its own name with its enumerators and values as the
// tables of framework_enums.cpp give them.
//
// registerFrameworkEnums registers them all in table order during module
// registration. Each enum that a reflected field uses has a getter, which
// registers its enum on first use when module registration has not run yet;
// either way an enum is registered once and its slot then stays set. Main
// thread only: a slot is tested and set without a lock.

// Registers every framework enum whose slot is still empty, in table order.
void registerFrameworkEnums();

// The getters stored in the enum fields of framework classes.
Core::kwMetaEnum* getELiveEditStateMetaEnum();
Core::kwMetaEnum* getSmokeTestResultMetaEnum();
Core::kwMetaEnum* getEVirtualStickMovableAutoBoundsMetaEnum();
Core::kwMetaEnum* getAxisStateMetaEnum();
Core::kwMetaEnum* getAxisTypeMetaEnum();
Core::kwMetaEnum* getAxisScopeMetaEnum();
Core::kwMetaEnum* getReturnKeyTypeMetaEnum();
Core::kwMetaEnum* getKeyboardTypeMetaEnum();
Core::kwMetaEnum* getECameraFrustumModeMetaEnum();
Core::kwMetaEnum* getColliderAxisMetaEnum();
Core::kwMetaEnum* getCollisionTypeMetaEnum();
Core::kwMetaEnum* getCharacterControllerStateMetaEnum();
Core::kwMetaEnum* getFlyModeMetaEnum();
Core::kwMetaEnum* getSpawnTypeMetaEnum();
Core::kwMetaEnum* getEAttachNodeMetaEnum();
Core::kwMetaEnum* getEPlayModeMetaEnum();
Core::kwMetaEnum* getCameraShakeTypeMetaEnum();
Core::kwMetaEnum* getEStateMetaEnum();
Core::kwMetaEnum* getETouchStickMetaEnum();
Core::kwMetaEnum* getETouchButtonMetaEnum();
Core::kwMetaEnum* getInputsMetaEnum();
Core::kwMetaEnum* getErrorCodeMetaEnum();
Core::kwMetaEnum* getlfCloudStorageFileConflictStatusMetaEnum();
Core::kwMetaEnum* getShadowOptionsMetaEnum();
Core::kwMetaEnum* getSplineProgressModeMetaEnum();
Core::kwMetaEnum* getSplineOrientationModeMetaEnum();
Core::kwMetaEnum* getSplineRepeatModeMetaEnum();
Core::kwMetaEnum* getPulseTypeMetaEnum();
Core::kwMetaEnum* getLoamfastLogLevelMetaEnum();

// The value of an enumerator of a framework enum, by the two names (exact,
// case-sensitive); false when the enum or the enumerator is unknown. Reads
// the tables: no registration is needed.
bool findFrameworkEnumValue(const char* enumName, const char* valueName, int32_t& value);

// The number of framework enums (58).
int getFrameworkEnumCount();
// The registered name of the index-th enum in registration order (null
// outside the table).
const char* getFrameworkEnumName(int index);
// The index-th enum's slot: its meta enum, or null while not registered.
Core::kwMetaEnum* getFrameworkEnumSlot(int index);
