#include "scripting/component/dotnet_component.h"

KW_REGISTER_CLASS(DotNetComponent, KW_NO_FIELDS)
