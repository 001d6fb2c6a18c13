/*
 * Registers the interface's material, replacing the inherited _fxFilename default with its own
 * shader path and keeping writes to that field marking the material dirty.
 */
#include "ui/trellis/trellis_material.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

using namespace Core;

KW_REGISTER_CLASS(TrellisMaterial, KW_FIELDS_TrellisMaterial,
                  kwOverride<kwStringMetaField>("_fxFilename", kwDefault("shaders-shared:/Trellis.fx"),
                                                ::Sg::kwMarksMaterialDirty{}),
                  kwClassAttribute<kwDataInheritanceAttribute>{})
