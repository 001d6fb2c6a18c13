/*
 * Gives scripts a counted entity from a stored handle, and copies one such reference object into
 * another.
 */
#include "framework/entity/external_entity.h"

#include "core/object/meta/attributes.h"
#include "framework/app/build_data.h"
#include "framework/bindings/entity_bindings.h"
#include "framework/entity/entity.h"
#include "framework/localization/localization.h"
#include "script/bindings/binding_support.h"
#include "script/vm/script_meta_object.h"

KW_REGISTER_CLASS(ExternalEntity, KW_FIELDS_ExternalEntity, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  KW_BINDING_NATIVES(kExternalEntityNatives))

Entity* ExternalEntity::getEntity() {
  Core::kwObject* object = _entity.getObject();
  // The field may refer to any kwObject, so the type is checked before the cast. The caller must
  // release the returned reference.
  if (object == nullptr || !object->isOfType(Entity::getClassMetaSafe())) return nullptr;
  Core::kwObjectAddRef(object);
  return static_cast<Entity*>(object);
}

void ExternalEntity::copy(ExternalEntity* source) {
  if (source != nullptr && source != this) copyFrom(source, 1);
}
