/*
 * Turns named values into writes on the visual context's shader-constant helper. The Attrs classes
 * look an index up by name when they are applied and keep it in the object, -1 meaning not yet
 * known; lists of constants or samplers are applied entry by entry. The Render classes are
 * generated by macros and keep names and indices in statics shared by all instances: registration
 * sets the names, synchronizeDefault needs them to find the indices, and apply relies on those
 * indices, so the steps must run in that order. Without a helper on the context nothing is
 * written. Shut-down callbacks return the statics to their unset state.
 */
#include "render/attrs/shader_param_attrs.h"

#include "core/object/registration/class_registration.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/visual_context.h"

using namespace Core;

namespace Attrs {

namespace {

void shutDownParameters() { kwShaderParametersAttr::shutDown(); }
void shutDownSamplers() { kwOglShaderSamplerListAttr::shutDown(); }

// A unit count from the settings, read once: the default is written back
// when the setting is absent.
int unitCountSetting(int* cached, const char* path, int fallback) {
  // -1 marks a count not read yet. The caller passes its own class static, so two classes can
  // share this function, and setting that static back to -1 makes the next call read the settings
  // again.
  if (*cached == -1) {
    int count = fallback;
    // Without a registry the fallback itself is cached, so a registry that appears later is not
    // consulted until the cache is reset.
    if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt(path, count, 1);
    *cached = count;
  }
  return *cached;
}

}  // namespace

// Registered as abstract because apply is pure virtual; only the derived constants can be created.
KW_REGISTER_CLASS(kwShaderConstantData, KW_FIELDS_kwShaderConstantData, kwAbstract{})
KW_REGISTER_CLASS(kwShaderConstantFloat, KW_FIELDS_kwShaderConstantFloat)
KW_REGISTER_CLASS(kwShaderConstantBool, KW_FIELDS_kwShaderConstantBool)
KW_REGISTER_CLASS(kwShaderConstantVector, KW_FIELDS_kwShaderConstantVector)
KW_REGISTER_CLASS(kwShaderConstantMatrix, KW_FIELDS_kwShaderConstantMatrix)
KW_REGISTER_CLASS(kwShaderConstantVectorList, KW_FIELDS_kwShaderConstantVectorList)
KW_REGISTER_CLASS(kwShaderConstantDataList, KW_NO_FIELDS, Core::kwHolds<kwShaderConstantData>{})
KW_REGISTER_CLASS(kwShaderConstantDataListList, KW_NO_FIELDS, Core::kwHolds<kwShaderConstantDataList>{})
KW_REGISTER_CLASS(kwShaderParametersAttr, KW_FIELDS_kwShaderParametersAttr, kwShutdownCallback{&shutDownParameters})
KW_REGISTER_CLASS(kwOglShaderSamplerListAttr, KW_FIELDS_kwOglShaderSamplerListAttr,
                  kwShutdownCallback{&shutDownSamplers})

// ---- Constants ----

int kwShaderConstantData::findHandle(Gfx::kwVisualContext* vc) {
  // The lookup needs the helper, so with none on the context _handle stays -1 and a later call
  // tries again. Once an index is found it is kept, and a later change of the object's name does
  // not alter it.
  if (_handle == -1 && vc->_shaderConstantHelper != nullptr) {
    _handle = vc->_shaderConstantHelper->getConstantIndex(getName());
  }
  return _handle;
}

void kwShaderConstantFloat::apply(Gfx::kwVisualContext* vc) {
  // findHandle copes with a missing helper by itself, so it can run before the test below; the
  // index is then simply not used.
  const int index = findHandle(vc);
  if (vc->_shaderConstantHelper != nullptr) vc->_shaderConstantHelper->setConstant(index, _data);
}
void kwShaderConstantBool::apply(Gfx::kwVisualContext* vc) {
  const int index = findHandle(vc);
  // The stored integer becomes a real bool here, so 1, 2 and -5 all set true and only 0 sets
  // false.
  if (vc->_shaderConstantHelper != nullptr) vc->_shaderConstantHelper->setConstant(index, _data != 0);
}
void kwShaderConstantVector::apply(Gfx::kwVisualContext* vc) {
  const int index = findHandle(vc);
  if (vc->_shaderConstantHelper != nullptr) vc->_shaderConstantHelper->setConstant(index, _data);
}
void kwShaderConstantMatrix::apply(Gfx::kwVisualContext* vc) {
  const int index = findHandle(vc);
  // _data is a matrix here, and its type selects the setConstant overload; otherwise the steps are
  // those of the float, bool and vector constants.
  if (vc->_shaderConstantHelper != nullptr) vc->_shaderConstantHelper->setConstant(index, _data);
}
void kwShaderConstantVectorList::apply(Gfx::kwVisualContext* vc) {
  const int index = findHandle(vc);
  Gfx::kwShaderConstantHelper* helper = vc->_shaderConstantHelper;
  // Unlike the single-value constants, this one fetches the constant's record by index, so a
  // missing index has to stop it as well as a missing helper or list.
  if (index == -1 || helper == nullptr || _data == nullptr) return;
  // The count is in vectors, not floats: a list of 3 vectors passes 3 together with the Vec4f
  // type. The helper is given the address of the list's storage, so the list must outlive the
  // binding.
  helper->bindStorage(helper->getConstant(index), _data->getData(), Gfx::kwConstantTypeVec4f,
                      static_cast<uint32_t>(_data->getCount()));
}

void kwShaderConstantVectorList::userRelease() {
  Gfx::kwBaseVisualContext* current = Gfx::kwBaseVisualContext::getCurrent();
  Gfx::kwShaderConstantHelper* helper = current != nullptr ? current->_shaderConstantHelper : nullptr;
  Gfx::kwVCConstant* record = helper != nullptr && _handle != -1 ? helper->getConstant(_handle) : nullptr;
  // The address comparison matters because another object may have bound the same constant since;
  // its binding must then stay in place.
  if (record != nullptr && _data != nullptr && record->isBound() && record->_value == _data->getData()) {
    // The vectors go with the object: the constant must not read them.
    helper->releaseStorage(record);
  }
  // The base release comes last because the test above still reads _data and _handle.
  kwShaderConstantData::userRelease();
}

// ---- Parameters ----

void kwShaderParametersAttr::apply(Gfx::kwVisualContext* vc) {
  if (_dataList == nullptr) return;
  for (int i = 0; i < _dataList->getCount(); ++i) {
    // Empty slots are skipped. Entries are applied in list order, so if two of them end up at the
    // same index the later value stays.
    if (kwShaderConstantData* data = (*_dataList)[i]) data->apply(vc);
  }
}

void kwShaderParametersAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  // The unit ID is used as an index into the per-unit defaults, so it must lie between 0 and the
  // count less one: with 32 entries, 31 is accepted and 32 is not. When the test fails, the
  // attribute keeps its own constants and applies nothing.
  if (_defaultParameters == nullptr || _dataList == nullptr || _cachedUnitID < 0 ||
      _cachedUnitID >= _defaultParameters->getCount()) {
    return;
  }
  kwShaderConstantDataList* defaults = (*_defaultParameters)[_cachedUnitID];
  if (defaults == nullptr) return;
  // The defaults replace the current entries instead of being added to them, so no constant from
  // the earlier list is applied below.
  _dataList->removeAll();
  for (int i = 0; i < defaults->getCount(); ++i) _dataList->append((*defaults)[i]);
  apply(vc);
}

int kwShaderParametersAttr::getUnitCount(Gfx::kwCapabilityManager*) {
  // The capability manager plays no part: the count comes from the settings alone.
  return unitCountSetting(&_maxUnitID, "Sg/@maxShaderParametersAttrs", 32);
}

void kwShaderParametersAttr::onFileLoaded() {
  kwVisualAttribute::onFileLoaded();
  kwKeepTypedRef(_dataList, "kwShaderParametersAttr", "_dataList");
  // The unit ID is stored as 16 bits, so a larger value is clamped before the cast: 40000 becomes
  // 32767 instead of wrapping to a negative number. A negative _unitID means none was given and
  // leaves _cachedUnitID as it was.
  if (_unitID >= 0) _cachedUnitID = static_cast<int16_t>(_unitID > INT16_MAX ? INT16_MAX : _unitID);
}

void kwShaderParametersAttr::shutDown() {
  Core::kwObjectReleaseAndClear(_defaultParameters);
  _maxUnitID = -1;
}

// ---- Samplers ----

void kwOglShaderSamplerListAttr::userInstantiate(bool fromFile) {
  kwVisualAttribute::userInstantiate(fromFile);
  if (_nameList == nullptr || _handleList == nullptr) return;
  const int count = _nameList->getCount();
  // One handle per name, all unknown. Whatever indices the list already held are discarded, so
  // each name is looked up in the table in use at the first apply.
  _handleList->setCount(count);
  for (int i = 0; i < count; ++i) (*_handleList)[i] = -1;
}

void kwOglShaderSamplerListAttr::apply(Gfx::kwVisualContext* vc) {
  Gfx::kwShaderConstantHelper* helper = vc->_shaderConstantHelper;
  if (helper == nullptr || _nameList == nullptr || _valueList == nullptr || _handleList == nullptr) return;
  const int names = _nameList->getCount();
  const int values = _valueList->getCount();
  // Only the entries both lists hold are applied.
  const int count = names < values ? names : values;
  // A longer value list is reported too, not just a longer name list. The flag keeps an attribute
  // that is applied again and again from repeating the message.
  if (names != values && !_reportedMismatch) {
    Core::kwReportError("kwOglShaderSamplerListAttr: %d sampler names but %d values; only %d are set.", names, values,
                        count);
    _reportedMismatch = true;
  }
  // Names may have been added since the attribute was instantiated. Only the new slots get -1:
  // growing from 1 to 3 fills slots 1 and 2, and slot 0 keeps its index. If the list can't grow,
  // nothing is applied.
  if (_handleList->getCount() < count) {
    const int old = _handleList->getCount();
    if (_handleList->setCount(count) != 0) return;
    for (int i = old; i < count; ++i) (*_handleList)[i] = -1;
  }
  for (int i = 0; i < count; ++i) {
    // Taken by reference so that the index found below is stored in the list. The index belongs to
    // the position, not the name: a name replaced in place needs its slot set to -1 again.
    int& handle = (*_handleList)[i];
    if (handle == -1) handle = helper->getConstantIndex((*_nameList)[i]);
    helper->setConstant(handle, (*_valueList)[i]);
  }
}

void kwOglShaderSamplerListAttr::synchronizeDefault(Gfx::kwVisualContext*) {
  // No constant is written here, so samplers set by an earlier apply keep their values in the
  // context.
  if (_nameList != nullptr) _nameList->removeAll();
  if (_valueList != nullptr) _valueList->setCount(0);
  if (_handleList != nullptr) _handleList->setCount(0);
}

int kwOglShaderSamplerListAttr::getUnitCount(Gfx::kwCapabilityManager*) {
  return unitCountSetting(&_maxUnitID, "Sg/@maxOglShaderSamplerListAttrs", 4);
}

// There is no counted static to release here, only the cached count to forget.
void kwOglShaderSamplerListAttr::shutDown() { _maxUnitID = -1; }

}  // namespace Attrs

// ---- The passes' shader parameters ----

namespace Render {

// Names and indices of each class's constants: set when the class
// registers, dropped at shut-down (before the string pool goes).
#define KW_SP_SET_NAME(Class, c, type, value) \
  Class::_##c##Name.assign(#c);               \
  Class::_##c##Handle = -1;
// Resetting the index along with the name keeps a later run from writing through an index from the
// old table.
#define KW_SP_CLEAR_NAME(Class, c, type, value) \
  Class::_##c##Name.clear();                    \
  Class::_##c##Handle = -1;
// Wraps one class's constant list in two plain functions, since the registration takes function
// pointers. The constant's identifier is turned into its string, so kw_haze_props in the list is
// also the name the shader constant is looked up by.
#define KW_SP_REGISTER(Class, FIELDS)                                                                 \
  namespace {                                                                                         \
  void clearNames_##Class() { KW_CONSTANTS_##Class(KW_SP_CLEAR_NAME) }                                \
  void setNames_##Class() { KW_CONSTANTS_##Class(KW_SP_SET_NAME) }                                    \
  }                                                                                                   \
  KW_REGISTER_CLASS(Class, FIELDS, kwPostRegistration{&setNames_##Class},                             \
                    kwShutdownCallback{&clearNames_##Class})

// Registration has to come before the first synchronizeDefault, which hands the interned names to
// the helper. Each synchronizeDefault repeats the lookup and overwrites the shared indices, so the
// last context it ran with decides the indices for every instance of the class.
KW_SP_REGISTER(kwAmbientOcclusionShaderParametersAttr, KW_SP_FIELDS_AO)
KW_SP_REGISTER(kwAtmosphericsParametersAttr, KW_SP_FIELDS_ATMOSPHERICS)
KW_SP_REGISTER(kwCascadeShadowParametersAttr, KW_SP_FIELDS_CSM)
KW_SP_REGISTER(kwDepthEncodingAttr, KW_SP_FIELDS_DEPTH)
KW_SP_REGISTER(kwOutdoorLightParametersAttr, KW_SP_FIELDS_OUTDOOR)
KW_SP_REGISTER(kwTransmissionParametersAttr, KW_SP_FIELDS_TRANSMISSION)
KW_SP_REGISTER(kwViewPositionReconstructionAttr, KW_SP_FIELDS_RECONSTRUCTION)

#undef KW_SP_REGISTER
#undef KW_SP_CLEAR_NAME
#undef KW_SP_SET_NAME

// apply writes with the kept indices; synchronizeDefault looks each index up
// first (creating the constant) and keeps it for every instance.
#define KW_SP_WRITE(Class, c, type, value) helper->setConstant<type>(_##c##Handle, value);
#define KW_SP_LOOK_UP_AND_WRITE(Class, c, type, value) \
  _##c##Handle = helper->getConstantIndex(_##c##Name); \
  helper->setConstant<type>(_##c##Handle, value);
#define KW_SP_DEFINE_OPERATIONS(Class)                                 \
  void Class::apply(Gfx::kwVisualContext* vc) {                        \
    Gfx::kwShaderConstantHelper* helper = vc->_shaderConstantHelper;   \
    if (helper == nullptr) return;                                     \
    KW_CONSTANTS_##Class(KW_SP_WRITE)                                  \
  }                                                                    \
  void Class::synchronizeDefault(Gfx::kwVisualContext* vc) {           \
    Gfx::kwShaderConstantHelper* helper = vc->_shaderConstantHelper;   \
    if (helper == nullptr) return;                                     \
    KW_CONSTANTS_##Class(KW_SP_LOOK_UP_AND_WRITE)                      \
  }

KW_SP_DEFINE_OPERATIONS(kwAmbientOcclusionShaderParametersAttr)
KW_SP_DEFINE_OPERATIONS(kwAtmosphericsParametersAttr)
KW_SP_DEFINE_OPERATIONS(kwCascadeShadowParametersAttr)
KW_SP_DEFINE_OPERATIONS(kwDepthEncodingAttr)
KW_SP_DEFINE_OPERATIONS(kwOutdoorLightParametersAttr)
KW_SP_DEFINE_OPERATIONS(kwTransmissionParametersAttr)
KW_SP_DEFINE_OPERATIONS(kwViewPositionReconstructionAttr)

#undef KW_SP_DEFINE_OPERATIONS
#undef KW_SP_LOOK_UP_AND_WRITE
#undef KW_SP_WRITE

}  // namespace Render
