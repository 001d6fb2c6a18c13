/*
 * Registers the two interface materials with one shared group of settings, differing only in the
 * shader file. The settings override defaults of inherited fields, and a class step ties the named
 * texture options to bits of the material's own word. The constructors in the header set the same
 * state directly, so reflected defaults and newly built objects agree only while both places are
 * changed together.
 */
#include "ui/framework/trellis_material.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

using namespace Core;

namespace {

// The two texture options over `_trellisMaterialBitfield`, each marking the
// material dirty.
const Sg::kwSceneBitField kTextureBits[] = {
    {"_textureCompression_diffuse", 0, 1, 1, nullptr, &Sg::kwSetMaterialDirty},
    {"_textureMips_diffuse", 1, 1, 0, nullptr, &Sg::kwSetMaterialDirty},
};

// The count passed here must match the rows of `kTextureBits`. Their positions and defaults mirror
// the header: compression at bit 0 and on, mip-maps at bit 1 and off, which makes the initial word
// 1.
void bindTextureBits(kwMetaObject* meta) {
  Sg::kwBindSceneBitFields(meta, "_trellisMaterialBitfield", kTextureBits, 2);
}

// The interface's defaults of the inherited material state.
// (The default is read in the field's assignment width: the low bytes of a
// little-endian 64-bit value.)
void setBitDefault(kwBitFieldMetaField* field, uint64_t value) {
  // Only the lowest byte of the value is kept, so a default above 255 would lose its upper bits.
  const unsigned char bytes[8] = {static_cast<unsigned char>(value), 0, 0, 0, 0, 0, 0, 0};
  field->setDefault(bytes);
}
void blendingOn(kwBitFieldMetaField* field) { setBitDefault(field, 1); }
void depthWritesOff(kwBitFieldMetaField* field) { setBitDefault(field, 0); }
// `kMaterialWord1` clears both wrap slots to 0, so this default matches the constructed word only
// while the clamp constant is 0.
void wrapClamp(kwBitFieldMetaField* field) { setBitDefault(field, Gfx::KW_GFX_TEXTURE_WRAP_CLAMP); }

}  // namespace

// Expands to a comma-separated argument list for the registration macro, so each entry but the
// last needs its comma. Blending, depth writes and wraps appear twice, as whole-word defaults and
// as single bit-field defaults, and the two forms must agree.
#define KW_TRELLIS_MATERIAL_SETTINGS(shader)                                                                       \
  kwOverride<kwStringMetaField>("_fxFilename", kwDefault(shader), ::Sg::kwMarksMaterialDirty{}),                  \
      kwOverride<kwUnsignedIntMetaField>("_customMaterialBitfield", kwDefault(Trellis::kMaterialWord0)),          \
      kwOverride<kwUnsignedIntMetaField>("_customMaterialBitfield2", kwDefault(Trellis::kMaterialWord1)),         \
      kwOverride<kwBitFieldMetaField>("_blendingState", ::Sg::kwMarksMaterialDirty{},                             \
                                      kwFieldStep<kwBitFieldMetaField>{&blendingOn}),                             \
      kwOverride<kwBitFieldMetaField>("_depthWriteState", ::Sg::kwMarksMaterialDirty{},                           \
                                      kwFieldStep<kwBitFieldMetaField>{&depthWritesOff}),                         \
      kwOverride<kwBitFieldMetaField>("_wrapS", ::Sg::kwMarksMaterialDirty{},                                     \
                                      kwFieldStep<kwBitFieldMetaField>{&wrapClamp}),                              \
      kwOverride<kwBitFieldMetaField>("_wrapT", ::Sg::kwMarksMaterialDirty{},                                     \
                                      kwFieldStep<kwBitFieldMetaField>{&wrapClamp}),                              \
      kwClassStep{&bindTextureBits}, kwClassAttribute<kwDataInheritanceAttribute>{}

// Neither class derives from the other, yet both register the same field list, so a field added
// there needs a member of that name in both classes.
KW_REGISTER_CLASS(TrellisMaterial, KW_FIELDS_TrellisMaterial, KW_TRELLIS_MATERIAL_SETTINGS("shaders-shared:/Trellis.fx"))
KW_REGISTER_CLASS(TrellisPremultiplyAlphaMaterial, KW_FIELDS_TrellisMaterial,
                  KW_TRELLIS_MATERIAL_SETTINGS("shaders-shared:/TrellisPremultiplyAlpha.fx"))
