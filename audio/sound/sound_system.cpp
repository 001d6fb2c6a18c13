#include "audio/sound/sound_system.h"

KW_REGISTER_CLASS(CSoundSystem, KW_FIELDS_CSoundSystem)
