/*
 * Registers the fieldless settings class and sets `_value` to false on its `LocalizeAttribute`.
 */
#include "render/settings/renderer_settings.h"

#include "core/object/meta/attributes.h"
#include "framework/localization/localization.h"

KW_REGISTER_CLASS(RendererSettings, KW_NO_FIELDS,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
