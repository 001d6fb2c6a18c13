#include "framework/systems_level/level_systems.h"

#include "framework/level/level.h"

KW_REGISTER_CLASS(GameSystem, KW_FIELDS_GameSystem)
KW_REGISTER_CLASS(VfxSystem, KW_FIELDS_VfxSystem)
KW_REGISTER_CLASS(LightMappedModelSystem, KW_FIELDS_LightMappedModelSystem)
