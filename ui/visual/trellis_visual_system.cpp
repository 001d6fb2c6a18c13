/*
 * Registers the visual system classes and hands out geometry builders shared by vertex format. A
 * request by material is reduced to a numeric key, which is looked up in a table and served by a
 * new builder on a miss. Setup fills the table with the default builder before reading the screen
 * size, and shutdown empties it.
 */
#include "ui/visual/trellis_visual_system.h"

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/base_visual_context.h"
#include "gfx/device/surface.h"
#include "render/scene/font_classes.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "ui/functional/trellis_functional.h"

namespace {

// The cast is unchecked, so this may be attached only to fields of TrellisVisualSystem or classes
// derived from it.
void markSystemDirty(Core::kwObject* system) { static_cast<TrellisVisualSystem*>(system)->_dirty = true; }

// Asking the reflection for the abstract visual system makes this class.
void makeKwVisualSystemTheDefault(Core::kwMetaObject*) {
  TrellisVisualSystem::getClassMetaSafe()->setInstantiateFunction(&TrellisKwVisualSystem::getClassMetaSafe);
}

}  // namespace

void TrellisMarksSystemDirty::apply(Core::kwMetaField* field) const { field->setInvFunction(&markSystemDirty); }

KW_REGISTER_CLASS(TrellisVisualSystem, KW_FIELDS_TrellisVisualSystem)
KW_REGISTER_CLASS(TrellisKwVisualSystem, KW_FIELDS_TrellisKwVisualSystem, Core::kwClassStep{&makeKwVisualSystemTheDefault})

void TrellisKwVisualSystem::init() {
  if (_pgbTable != nullptr) _pgbTable->activate(16);
  // The table keeps its own reference, so the one returned to this call is dropped at once.
  Core::kwObjectRelease(getProcGeometryBuilder(kDefaultFormat));
  updateScreenSize();
}

void TrellisKwVisualSystem::shutdown() {
  if (_pgbTable != nullptr) _pgbTable->clear();
  Core::kwObjectRelease(_defaultFont);
  _defaultFont = nullptr;
}

void TrellisKwVisualSystem::updateScreenSize() {
  Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent();
  Gfx::kwSurface* surface = vc != nullptr ? vc->getBackBufferColorSurface() : nullptr;
  if (surface == nullptr) return;
  _screenWidthMain = static_cast<float>(surface->_width);
  _screenHeightMain = static_cast<float>(surface->_height);
}

Sg::kwProcGeometryBuilder* TrellisKwVisualSystem::getProcGeometryBuilder(Core::kwHandle& material) {
  // Only an unresolved material falls back to 49; one whose format is 0 passes 0 on and gets an
  // unshared builder.
  const Sg::kwFxMaterial* fx = Trellis::resolve<Sg::kwFxMaterial>(material);
  return getProcGeometryBuilder(fx != nullptr ? fx->_procVertexFormat : kDefaultFormat);
}

Sg::kwProcGeometryBuilder* TrellisKwVisualSystem::getProcGeometryBuilder(unsigned key) {
  if (key != 0 && _pgbTable != nullptr) {
    Core::kwSmartPointer<Sg::kwProcGeometryBuilder> stored;
    if (_pgbTable->lookup(key, stored) && stored) {
      // The local smart pointer gives up its reference on return, so the caller needs one of its
      // own.
      Core::kwObjectAddRef(stored.get());
      return stored.get();
    }
  }
  auto* builder = static_cast<Sg::kwProcGeometryBuilder*>(
      Sg::kwProcGeometryBuilder::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (builder == nullptr) return nullptr;
  builder->configure(3, key, 8);
  if (key != 0 && _pgbTable != nullptr) _pgbTable->insert(key, Core::kwSmartPointer<Sg::kwProcGeometryBuilder>(builder));
  return builder;
}
