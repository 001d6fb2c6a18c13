#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"

// The visual system: the screen sizes the UI lays itself out against, the
// global dirty flag, and the procedural-geometry builders the 3D visuals
// share (one per vertex format).

namespace Sg {
class kwFont;
class kwProcGeometryBuilder;
class kwUnsignedIntProcGeometryBuilderTable;
}

// Marks the visual system dirty (the change function of the size fields).
struct TrellisMarksSystemDirty {
  void apply(Core::kwMetaField* field) const;
};

#define KW_FIELDS_TrellisVisualSystem(F)                              \
  F(_screenWidthMain, Core::kwFloatMetaField, TrellisMarksSystemDirty{})  \
  F(_screenHeightMain, Core::kwFloatMetaField, TrellisMarksSystemDirty{}) \
  F(_screenWidthSub, Core::kwFloatMetaField, TrellisMarksSystemDirty{})   \
  F(_screenHeightSub, Core::kwFloatMetaField, TrellisMarksSystemDirty{})  \
  F(_dirty, Core::kwBoolMetaField)

// Abstract: instantiating it makes a TrellisKwVisualSystem.
class TrellisVisualSystem : public Core::kwObject {
  KW_CLASS(TrellisVisualSystem, Core::kwObject, KW_FIELDS_TrellisVisualSystem)
  TrellisVisualSystem() = default;

  // ---- Virtual operations, in slot order ----
  virtual void init() = 0;
  virtual void shutdown() = 0;
  virtual void updateScreenSize() = 0;

  float _screenWidthMain = 0.0f;
  float _screenHeightMain = 0.0f;
  float _screenWidthSub = 0.0f;
  float _screenHeightSub = 0.0f;
  bool _dirty = false;  // set when a size field changes through the reflection
};

#define KW_FIELDS_TrellisKwVisualSystem(F)                                                                 \
  F(_pgbTable, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwUnsignedIntProcGeometryBuilderTable>(),  \
    Core::kwConstruct(), Core::kwReconstruct())                                                            \
  F(_defaultFont, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwFont>())

class TrellisKwVisualSystem : public TrellisVisualSystem {
  KW_CLASS(TrellisKwVisualSystem, TrellisVisualSystem, KW_FIELDS_TrellisKwVisualSystem)
  TrellisKwVisualSystem() = default;

  // The builder table with room for 16 and the default format's builder
  // (key 49), then the screen size.
  void init() override;
  // Empties the builder table and drops the default font.
  void shutdown() override;
  // The current visual context's back-buffer size (unchanged without one).
  // Written directly: the change function does not run.
  void updateScreenSize() override;
  // The shared builder for a material's vertex format (49 for none): found
  // in the table, else made, set up and stored (key 0: always a new one).
  // The caller holds the reference it is given.
  Sg::kwProcGeometryBuilder* getProcGeometryBuilder(Core::kwHandle& material);
  Sg::kwProcGeometryBuilder* getProcGeometryBuilder(unsigned key);

  static constexpr unsigned kDefaultFormat = 49;

  Sg::kwUnsignedIntProcGeometryBuilderTable* _pgbTable = nullptr;  // made with the system
  Sg::kwFont* _defaultFont = nullptr;                              // counted
};
