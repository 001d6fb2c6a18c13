#include "ui/functional/trellis_debug_menu.h"

#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "ui/action/trellis_action.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/visual/trellis_scene.h"

namespace {

void readOutput(const Core::kwObject* owner, void* value) {
  *static_cast<Core::kwStringRef*>(value) = static_cast<const TrellisDebugMenuItem*>(owner)->getOutput();
}
void ignoreOutput(Core::kwObject*, const void*) {}

}  // namespace

void TrellisItemOutputProperty::apply(Core::kwPropertyFieldMetaField* field) const {
  Trellis::bindProperty(field, Core::kwStringMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)),
                        &readOutput, &ignoreOutput);
  // It stores nothing: never written to files.
  field->setPersistent(false);
}

KW_REGISTER_CLASS(TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItem, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisDebugMenuCategory, KW_FIELDS_TrellisDebugMenuCategory)
KW_REGISTER_CLASS(TrellisDebugMenu, KW_FIELDS_TrellisDebugMenu)
