/*
 * Registers the font classes with the object system and maps four kerning weights onto one 16-bit
 * field.
 */
#include "render/scene/font_classes.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/scene/scene_bit_fields.h"

using namespace Core;

namespace Sg {

namespace {

// Four bits each, at the shifts getKernTL() to getKernBR() use: _properties 0x4321 gives TL 1, TR
// 2, BL 3, BR 4.
constexpr kwSceneBitField kKernBits[] = {
    {"_kernTL", 0, 4, 0}, {"_kernTR", 4, 4, 0}, {"_kernBL", 8, 4, 0}, {"_kernBR", 12, 4, 0}};

void bindKernBits(kwMetaObject* meta) { kwBindSceneBitFields(meta, "_properties", kKernBits, 4); }

}  // namespace

KW_REGISTER_CLASS(kwFont, KW_FIELDS_kwFont, kwAbstract{})
KW_REGISTER_CLASS(kwCharMetrics, KW_FIELDS_kwCharMetrics, kwClassStep{&bindKernBits})
KW_REGISTER_CLASS(kwCharMetricsList, KW_NO_FIELDS, kwHolds<kwCharMetrics>{})
KW_REGISTER_CLASS(kwBitmapFont, KW_FIELDS_kwBitmapFont)

}  // namespace Sg
