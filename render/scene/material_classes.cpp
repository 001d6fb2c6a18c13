#include "render/scene/material_classes.h"

#include <climits>
#include <cstring>

#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"

using namespace Core;

namespace Sg {

namespace {

#define KW_SG_ENUM_NAME(name, value) #name,
#define KW_SG_ENUM_VALUE(name, value) value,
#define KW_SG_ENUM_ACCESSOR(NAME)                                                                                  \
  kwMetaEnum* NAME##_accessor() {                                                                                  \
    static kwMetaEnum* metaEnum = nullptr;                                                                         \
    if (metaEnum == nullptr) {                                                                                     \
      static const char* const names[] = {KW_ENUM_##NAME(KW_SG_ENUM_NAME)};                                        \
      static const int32_t values[] = {KW_ENUM_##NAME(KW_SG_ENUM_VALUE)};                                          \
      metaEnum = kwMetaEnum::registerEnum(#NAME, names, values, static_cast<int>(sizeof(values) / sizeof(values[0])), \
                                          false, nullptr);                                                         \
    }                                                                                                              \
    return metaEnum;                                                                                               \
  }
KW_SG_ENUM_ACCESSOR(PARAMETER_TYPE)
KW_SG_ENUM_ACCESSOR(kwCustomMaterialAnimationTarget)
#undef KW_SG_ENUM_ACCESSOR
#undef KW_SG_ENUM_VALUE
#undef KW_SG_ENUM_NAME

struct MaterialBit {
  const char* name;
  int word;
  kwSceneBitField field;
};

// Every bit but the last of the first word marks the material dirty.
#define KW_SG_MATERIAL_BIT_ROW(name, word, shift, bits, initial, getter)                                     \
  {#name, word,                                                                                              \
   {#name, shift, bits, static_cast<unsigned>(initial), getter,                                              \
    std::strcmp(#name, "_prepareAffectsRenderState") == 0 ? nullptr : &kwSetMaterialDirty}},
const MaterialBit kMaterialBits[] = {KW_SG_MATERIAL_BITS(KW_SG_MATERIAL_BIT_ROW)};
#undef KW_SG_MATERIAL_BIT_ROW

void bindMaterialBits(kwMetaObject* meta) {
  for (int word = 0; word < 2; ++word) {
    kwSceneBitField rows[sizeof(kMaterialBits) / sizeof(kMaterialBits[0])];
    int n = 0;
    for (const MaterialBit& bit : kMaterialBits) {
      if (bit.word == word) rows[n++] = bit.field;
    }
    kwBindSceneBitFields(meta, word == 0 ? "_customMaterialBitfield" : "_customMaterialBitfield2", rows, n);
  }
}

void makeGlobalTechniqueTable() {
  if (kwEffect::_globalTechniqueTable == nullptr) {
    kwEffect::_globalTechniqueTable = static_cast<kwStringIntHashTable*>(
        kwStringIntHashTable::getClassMetaSafe()->createInstance(nullptr));
  }
}

void releaseGlobalTechniqueTable() {
  kwObjectRelease(kwEffect::_globalTechniqueTable);
  kwEffect::_globalTechniqueTable = nullptr;
  kwEffect::_globalTechniqueIndexCounter = 0;
}

bool matches(const Attrs::kwAttr* attr, const kwMetaObject* attrClass, int unit) {
  return attr != nullptr && attr->getMeta() == attrClass && (unit == -1 || attr->_cachedUnitID == unit);
}

}  // namespace

kwMetaEnum* PARAMETER_TYPE_getMetaEnum() { return PARAMETER_TYPE_accessor(); }
kwMetaEnum* kwCustomMaterialAnimationTarget_getMetaEnum() { return kwCustomMaterialAnimationTarget_accessor(); }

void kwSetMaterialDirty(kwObject* material) {
  if (material != nullptr && material->isOfType(kwCustomMaterial::getClassMetaSafe()))
    static_cast<kwCustomMaterial*>(material)->setDirty();
}

int kwCustomMaterial::getBitField(const char* name) const {
  auto* field = dynamic_cast<kwBitFieldMetaField*>(getMeta()->getMetaFieldByName(name));
  return field != nullptr ? field->getValue(this) : -1;
}

Attrs::kwAttr* kwCustomMaterial::getInstanceAttr(kwMetaObject* attrClass, int unit) {
  if (attrClass == nullptr || _renderState == nullptr) return nullptr;
  for (int i = 0; i < _renderState->getCount(); ++i) {
    Attrs::kwAttr* attr = _renderState->getAt(i);
    if (matches(attr, attrClass, unit)) return attr;
  }
  kwObject* made = attrClass->createInstance(getMemoryPool());
  if (made == nullptr) return nullptr;
  if (!made->isOfType(Attrs::kwAttr::getClassMetaSafe())) {
    made->release();
    return nullptr;
  }
  auto* attr = static_cast<Attrs::kwAttr*>(made);
  if (unit != -1) attr->_cachedUnitID = unit;
  const bool kept = _renderState->append(attr) == 0;
  attr->release();
  return kept ? attr : nullptr;
}

void kwCustomMaterial::removeInstanceAttr(kwMetaObject* attrClass, int unit) {
  if (attrClass == nullptr || _renderState == nullptr) return;
  for (int i = 0; i < _renderState->getCount(); ++i) {
    if (matches(_renderState->getAt(i), attrClass, unit)) {
      _renderState->remove(i);
      return;
    }
  }
}

Attrs::kwAttrList* kwFxMaterial::getInstanceAttrList(int index) const {
  if (_instanceAttrs == nullptr || index < 0 || index >= _instanceAttrs->getCount()) return nullptr;
  return _instanceAttrs->getAt(index);
}

void kwFxMaterial::updateInstanceAttrs() {
  if (getBitField("_prepareAffectsRenderState") == 0) return;
  auto bit = [this](const char* name) { return getBitField(name); };
  // An enumerated bit field holding no value of its enumeration (a damaged
  // file) is reported and the default used.
  auto enumBit = [this, &bit](const char* name, Core::kwMetaEnum* (*metaEnum)(), int fallback) {
    const int value = bit(name);
    Core::kwMetaEnum* e = metaEnum();
    if (e == nullptr || e->getIndexForValue(value) >= 0) return value;
    Core::kwReportError("%s: %s %d is no value of its enumeration; %d is used.", getName().c_str(), name, value,
                        fallback);
    return fallback;
  };
  // The attribute of the class, or null (removed) when its use-default bit
  // is set.
  auto instance = [this, &bit](Core::kwMetaObject* meta, const char* useDefault) -> Attrs::kwAttr* {
    if (bit(useDefault) != 0) {
      removeInstanceAttr(meta, -1);
      return nullptr;
    }
    return getInstanceAttr(meta, -1);
  };
  if (auto* a = static_cast<Attrs::kwAlphaFunctionAttr*>(
          instance(Attrs::kwAlphaFunctionAttr::getClassMetaSafe(), "_useDefaultAlphaFunctionAttr"))) {
    a->_func = enumBit("_alphaFunction", &::Gfx::KW_GFX_ALPHA_FUNCTION_getMetaEnum, ::Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL);
    a->_refValue = _alphaRefValue;
  }
  if (auto* a = static_cast<Attrs::kwAlphaStateAttr*>(
          instance(Attrs::kwAlphaStateAttr::getClassMetaSafe(), "_useDefaultAlphaStateAttr"))) {
    a->_enabled = bit("_alphaTestState") != 0;
  }
  if (auto* a = static_cast<Attrs::kwBlendFunctionAttr*>(
          instance(Attrs::kwBlendFunctionAttr::getClassMetaSafe(), "_useDefaultBlendFunctionAttr"))) {
    a->_src = enumBit("_blendingSource", &::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum,
                     ::Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
    a->_dst = enumBit("_blendingDestination", &::Gfx::KW_GFX_BLENDING_FUNCTION_getMetaEnum,
                     ::Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    a->_eq = enumBit("_blendingEquation", &::Gfx::KW_GFX_BLENDING_EQUATION_getMetaEnum, ::Gfx::KW_GFX_BLENDING_EQUATION_ADD);
  }
  if (auto* a = static_cast<Attrs::kwBlendStateAttr*>(
          instance(Attrs::kwBlendStateAttr::getClassMetaSafe(), "_useDefaultBlendStateAttr"))) {
    a->_enabled = bit("_blendingState") != 0;
  }
  if (auto* a = static_cast<Attrs::kwCullFaceAttr*>(
          instance(Attrs::kwCullFaceAttr::getClassMetaSafe(), "_useDefaultCullFaceAttr"))) {
    a->_enabled = bit("_cullFaceState") != 0;
    a->_mode = bit("_cullFaceMode");
  }
  if (auto* a = static_cast<Attrs::kwDecalAttr*>(instance(Attrs::kwDecalAttr::getClassMetaSafe(), "_useDefaultDecalAttr"))) {
    a->_decalOffset = _depthBias;
    a->_decalSlope = _slopeScaleDepthBias;
  }
  if (auto* a = static_cast<Attrs::kwDepthStateAttr*>(
          instance(Attrs::kwDepthStateAttr::getClassMetaSafe(), "_useDefaultDepthStateAttr"))) {
    a->_enabled = bit("_depthTestState") != 0;
  }
  if (auto* a = static_cast<Attrs::kwDepthWriteStateAttr*>(
          instance(Attrs::kwDepthWriteStateAttr::getClassMetaSafe(), "_useDefaultDepthWriteStateAttr"))) {
    a->_enabled = bit("_depthWriteState") != 0;
  }
}

void kwFxMaterial::updateVertexRequirements(int index) {
  _procVertexFormat = 0;
  _textureCoordCount = 0;
  Core::kwObject* named = _effectHandle.getObject();
  if (named == nullptr || !named->isOfType(kwEffect::getClassMetaSafe())) return;
  auto* effect = static_cast<kwEffect*>(named);
  const int count = effect->_techniqueList != nullptr ? effect->_techniqueList->getCount() : 0;
  for (int t = 0; t < count; ++t) {
    if (index != -1 && t != index) continue;
    kwTechnique* technique = effect->getTechnique(t);
    if (technique == nullptr || technique->_vertexComponents == nullptr) continue;
    for (int c = 0; c < technique->_vertexComponents->getCount(); ++c) {
      kwTechniqueVertexComponent* component = technique->_vertexComponents->getAt(c);
      if (component == nullptr) continue;
      switch (component->_type) {
        case Gfx::KW_VERTEX_USAGE_POSITION: _procVertexFormat |= kProcVertexPosition; break;
        case Gfx::KW_VERTEX_USAGE_NORMAL: _procVertexFormat |= kProcVertexNormal; break;
        case Gfx::KW_VERTEX_USAGE_TANGENT: _procVertexFormat |= kProcVertexTangent; break;
        case Gfx::KW_VERTEX_USAGE_BINORMAL: _procVertexFormat |= kProcVertexBinormal; break;
        case Gfx::KW_VERTEX_USAGE_COLOR: _procVertexFormat |= kProcVertexColour; break;
        case Gfx::KW_VERTEX_USAGE_TEXCOORD:
          if (component->_index == 0) _procVertexFormat |= kProcVertexTexCoord0;
          if (component->_index == 1) _procVertexFormat |= kProcVertexTexCoord1;
          // A negative index (a damaged file) counts nothing; the largest
          // int cannot be raised by one.
          if (component->_index >= 0 && component->_index < INT_MAX && _textureCoordCount < component->_index + 1) {
            _textureCoordCount = component->_index + 1;
          }
          break;
        default: break;
      }
    }
  }
}

void kwFxMaterial::addParameterConstant(kwTechniqueParameter* parameter, Attrs::kwShaderParametersAttr* parameters) {
  if (parameter == nullptr || parameters == nullptr || parameters->_dataList == nullptr || parameter->_isEngine) return;
  Core::kwMetaObject* constantClass = nullptr;
  switch (parameter->_type) {
    case PARAMETER_TYPE_MATRIX: constantClass = Attrs::kwShaderConstantMatrix::getClassMetaSafe(); break;
    case PARAMETER_TYPE_VECTOR: constantClass = Attrs::kwShaderConstantVector::getClassMetaSafe(); break;
    case PARAMETER_TYPE_BOOL: constantClass = Attrs::kwShaderConstantBool::getClassMetaSafe(); break;
    case PARAMETER_TYPE_VECTOR_ARRAY: constantClass = Attrs::kwShaderConstantVectorList::getClassMetaSafe(); break;
    case PARAMETER_TYPE_FLOAT: constantClass = Attrs::kwShaderConstantFloat::getClassMetaSafe(); break;
    default: return;  // no constant class for the type
  }
  Core::kwMetaField* source =
      parameter->_shaderName.isEmpty() ? nullptr : getMeta()->getMetaFieldByName(parameter->_shaderName.c_str());
  if (source == nullptr || source->getStatic()) return;
  auto* constant = static_cast<Attrs::kwShaderConstantData*>(constantClass->createInstance(getMemoryPool()));
  if (constant == nullptr) return;
  constant->_name = parameter->_engineName;
  bool bound = false;
  if (auto* flag = dynamic_cast<Attrs::kwShaderConstantBool*>(constant)) {
    if (auto* bits = dynamic_cast<kwBitFieldMetaField*>(source)) {
      flag->_data = bits->getValue(this) != 0 ? 1 : 0;
      bound = true;
    } else if (source->getMeta() == Core::kwBoolMetaField::getClassMetaSafe()) {
      flag->_data = *reinterpret_cast<const bool*>(source->valueIn(this)) ? 1 : 0;
      bound = true;
    }
  } else {
    Core::kwMetaField* data = constant->getMeta()->getMetaFieldByName("_data");
    if (data != nullptr && data->getMeta() == source->getMeta() && data->getTypeSize() == source->getTypeSize()) {
      if (auto* list = dynamic_cast<Attrs::kwShaderConstantVectorList*>(constant)) {
        // The list is shared with the material's field.
        auto* shared = *reinterpret_cast<Math::kwVec4fList**>(source->valueIn(this));
        if (shared != nullptr && shared->isOfType(Math::kwVec4fList::getClassMetaSafe())) {
          Core::kwObjectReplaceRef(list->_data, shared);
          list->_data = shared;
          bound = true;
        }
      } else {
        std::memcpy(data->valueIn(constant), source->valueIn(this), static_cast<size_t>(data->getTypeSize()));
        bound = true;
      }
    }
  }
  if (bound) parameters->_dataList->append(constant);
  constant->release();
}

void kwFxMaterial::createInstanceAttrs() {
  if (_instanceAttrs == nullptr) return;
  _instanceAttrs->removeAll();
  Core::kwObject* named = _effectHandle.getObject();
  if (named == nullptr || !named->isOfType(kwEffect::getClassMetaSafe())) return;
  auto* effect = static_cast<kwEffect*>(named);
  updateVertexRequirements(-1);
  const int count = effect->_techniqueList != nullptr ? effect->_techniqueList->getCount() : 0;
  for (int t = 0; t < count; ++t) {
    kwTechnique* technique = effect->getTechnique(t);
    auto* list = static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (list == nullptr) return;
    auto* parameters = static_cast<Attrs::kwShaderParametersAttr*>(
        Attrs::kwShaderParametersAttr::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (technique != nullptr && technique->_parameterList != nullptr && parameters != nullptr) {
      for (int p = 0; p < technique->_parameterList->getCount(); ++p) {
        addParameterConstant(technique->_parameterList->getAt(p), parameters);
      }
    }
    if (parameters != nullptr && parameters->_dataList != nullptr && parameters->_dataList->getCount() > 0) {
      list->append(parameters);
    }
    Core::kwObjectRelease(parameters);
    for (int i = 0; _renderState != nullptr && i < _renderState->getCount(); ++i) list->append(_renderState->getAt(i));
    _instanceAttrs->append(list);
    list->release();
  }
}

kwTechnique* kwEffect::getTechnique(int index) const {
  if (_techniqueList == nullptr || index < 0 || index >= _techniqueList->getCount()) return nullptr;
  return _techniqueList->getAt(index);
}

KW_REGISTER_CLASS(kwCustomMaterial, KW_FIELDS_kwCustomMaterial, kwAbstract{}, kwClassStep{&bindMaterialBits})
KW_REGISTER_CLASS(kwFxMaterial, KW_FIELDS_kwFxMaterial)
KW_REGISTER_CLASS(kwTechniqueParameter, KW_FIELDS_kwTechniqueParameter)
KW_REGISTER_CLASS(kwTechniqueParameterList, KW_NO_FIELDS, kwHolds<kwTechniqueParameter>{})
KW_REGISTER_CLASS(kwTechniqueSampler, KW_FIELDS_kwTechniqueSampler)
KW_REGISTER_CLASS(kwTechniqueSamplerList, KW_NO_FIELDS, kwHolds<kwTechniqueSampler>{})
KW_REGISTER_CLASS(kwTechniqueVertexComponent, KW_FIELDS_kwTechniqueVertexComponent)
KW_REGISTER_CLASS(kwTechniqueVertexComponentList, KW_NO_FIELDS, kwHolds<kwTechniqueVertexComponent>{})
KW_REGISTER_CLASS(kwTechnique, KW_FIELDS_kwTechnique)
KW_REGISTER_CLASS(kwTechniqueList, KW_NO_FIELDS, kwHolds<kwTechnique>{})
KW_REGISTER_CLASS(kwEffectAnnotation, KW_FIELDS_kwEffectAnnotation)
KW_REGISTER_CLASS(kwEffectAnnotationList, KW_NO_FIELDS, kwHolds<kwEffectAnnotation>{})
KW_REGISTER_CLASS(kwEffectAnnotationListList, KW_NO_FIELDS, kwHolds<kwEffectAnnotationList>{})
KW_REGISTER_CLASS(kwObjectAnnotationTable, KW_FIELDS_kwObjectAnnotationTable)
KW_REGISTER_CLASS(kwEffect, KW_FIELDS_kwEffect, kwPostRegistration{&makeGlobalTechniqueTable},
                  kwShutdownCallback{&releaseGlobalTechniqueTable})
KW_REGISTER_CLASS(kwCustomMaterialAnimation, KW_FIELDS_kwCustomMaterialAnimation)
KW_REGISTER_CLASS(kwCustomMaterialAnimationList, KW_NO_FIELDS, kwHolds<kwCustomMaterialAnimation>{})
KW_REGISTER_CLASS(kwAnimatableAttribute, KW_FIELDS_kwAnimatableAttribute)
KW_REGISTER_CLASS(kwFxMaterialHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFxMaterialNode, KW_FIELDS_kwFxMaterialNode)
KW_REGISTER_CLASS(kwOverrideFxMaterialNode, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFxMaterialNodePool, KW_NO_FIELDS, kwHolds<kwFxMaterialNode>{})

}  // namespace Sg
