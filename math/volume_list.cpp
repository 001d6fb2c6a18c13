/*
 * Registers kwVolumeList with the reflection as a list that holds kwVolume elements.
 */
#include "math/volume_list.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Math {

KW_REGISTER_CLASS(kwVolumeList, KW_NO_FIELDS, ::Core::kwHolds<kwVolume>{})

}  // namespace Math
