#pragma once

// Whether the game runs or is being edited (the "ELiveEditState" enum).
enum ELiveEditState : int { LES_Edit = 0, LES_Run = 1 };
