#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/utils/play_mode.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"

// A keyframed source of full matrices: keys packed into one float array
// (`_dataStride` floats a key), one time in seconds a key. The channel bits
// of `_componentChannels` say what a key holds: 1 translation (3 floats),
// 2 rotation as a quaternion x, y, z, w (4 floats), 4 rotation as three
// Euler angles, 8 scale (3 floats), at the float offsets of
// `_channelOffsets` (translation, rotation, scale).
//
//
// A time is first brought into one cycle of `_duration` seconds by the play
// mode (clamp holds the end, bounce plays odd cycles backwards, the others
// repeat), then the keys around it are found and interpolated by the codes
// of `_interpolationMethod` (translation, rotation, scale): 0 the earlier
// key, 1 linear (quaternions: normalised linear), 3 spherical
// (quaternions). Times compare the short way round the engine timer.

namespace Sg {

inline constexpr uint32_t kSource3Translation = 1u, kSource3Quaternion = 2u, kSource3Euler = 4u, kSource3Scale = 8u;

#define KW_FIELDS_kwTransformSource3(F)                                                                       \
  F(_dataStride, kwIntMetaField)                                                                              \
  F(_data, kwObjectRefMetaField, kwRefersTo<::Core::kwFloatList>(), kwConstruct(), kwReconstruct())           \
  F(_times, kwObjectRefMetaField, kwRefersTo<::Core::kwFloatList>(), kwConstruct(), kwReconstruct())          \
  F(_duration, kwFloatMetaField, kwDefault(-1.0f))                                                            \
  F(_keyframeTimeOffset, kwFloatMetaField)                                                                    \
  F(_componentChannels, kwUnsignedIntMetaField)                                                               \
  F(_channelOffsets, kwUnsignedCharArrayMetaField, kwNum(3))                                                  \
  F(_interpolationMethod, kwUnsignedCharArrayMetaField, kwNum(3))                                             \
  F(_playMode, kwEnumMetaField, kwEnumOf{&::Utils::getPlayModeMetaEnum})                                 \
  F(_centerOfRotation, ::Math::kwVec4fMetaField)

class kwTransformSource3 : public Core::kwObject {
  KW_CLASS(kwTransformSource3, Core::kwObject, KW_FIELDS_kwTransformSource3)
  kwTransformSource3() = default;

  // The matrix at a time (seconds); true.
  bool getMatrix(Math::kwMatrix44f& out, float seconds) const;
  // The keys around a time (seconds, `_keyframeTimeOffset` already taken
  // off) and the fraction between them. Equal neighbouring key times and a
  // `_duration` of 0 give fraction 0 (a duration of 0 maps every time to
  // the first key).
  float findKeys(float seconds, int& key0, int& key1) const;
  // Folds a matrix into key `index`: translation, scale (negated when the
  // matrix mirrors) and rotation, for the channels the source holds.
  void setKeyFromMatrix(int index, const Math::kwMatrix44f& m);
  // True when every key time has `_dataStride` floats in `_data` and the
  // channels fit in a key.
  bool hasValidKeys() const;
  void onFileLoaded() override;
  // The matrix of key `index` alone: rotation (quaternion, about the
  // centre of rotation), translation and scale. Identity for a key the
  // data does not hold.
  void getKeyMatrix(int index, Math::kwMatrix44f& out) const;
  int getKeyCount() const { return _times != nullptr ? _times->getCount() : 0; }
  // Appends a key at a time (seconds, after the last key's) holding
  // `_dataStride` floats; false (nothing added) for another count.
  bool appendKey(float seconds, std::initializer_list<float> values);

  int _dataStride = 0;
  Core::kwFloatList* _data = nullptr;   // made with the source
  Core::kwFloatList* _times = nullptr;  // made with the source
  float _duration = -1.0f;
  float _keyframeTimeOffset = 0.0f;
  uint32_t _componentChannels = 0;
  uint8_t _channelOffsets[3] = {0, 0, 0};
  uint8_t _interpolationMethod[3] = {0, 0, 0};
  int _playMode = Utils::KW_UTILS_PLAY_MODE_REPEAT;
  Math::kwVec4f _centerOfRotation{0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace Sg
