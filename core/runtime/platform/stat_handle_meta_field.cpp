/*
 * Defines the field kind and its default, which creates the statistics singleton before zeroing
 * the handle.
 */
#include "core/runtime/platform/stat_handle_meta_field.h"

#include "core/runtime/platform/statistics.h"

namespace Core {

KW_REGISTER_CLASS(kwStatHandleMetaField, KW_NO_FIELDS)

void kwStatHandleMetaField::initDefault(kwStatHandleMetaField* field) {
  kwStatisticContext::getInstance();
  if (field != nullptr) field->setDefault(0);
}

}  // namespace Core
