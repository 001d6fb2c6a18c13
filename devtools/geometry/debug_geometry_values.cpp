#include "devtools/geometry/debug_geometry_values.h"

#include "script/vm/script_meta_object.h"

#define KW_REGISTER_DEBUG_GEOMETRY_VALUE(Class, Record)                                                 \
  KW_REGISTER_CLASS(Class, KW_FIELDS_DebugGeometryValue_##Class, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{}) \
  KW_REGISTER_CLASS(Class##Pool, KW_NO_FIELDS, ::Core::kwHolds<Class>{})

KW_DEBUG_GEOMETRY_VALUES(KW_REGISTER_DEBUG_GEOMETRY_VALUE)
