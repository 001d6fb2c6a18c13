#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "ui/visual/trellis_visual.h"

// The sprite and text visuals, flat (2D) and placed in 3D.
//
// First form: the four classes are registered, so that code telling
// visuals apart by kind (the game's scripted list binds a sprite's
// "_material" and a text's "_text") finds them; their fields, drawing and
// the UI table's entries come with the issue of 2D visuals, menus and
// lists (114).

class Trellis2DSprite : public TrellisVisual {
  KW_CLASS(Trellis2DSprite, TrellisVisual, KW_NO_FIELDS)
  Trellis2DSprite() = default;
};

class TrellisSprite : public TrellisVisual {
  KW_CLASS(TrellisSprite, TrellisVisual, KW_NO_FIELDS)
  TrellisSprite() = default;
};

class Trellis2DText : public TrellisVisual {
  KW_CLASS(Trellis2DText, TrellisVisual, KW_NO_FIELDS)
  Trellis2DText() = default;
};

class TrellisText : public TrellisVisual {
  KW_CLASS(TrellisText, TrellisVisual, KW_NO_FIELDS)
  TrellisText() = default;
};
