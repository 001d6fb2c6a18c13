// Registration of the graphics library's reflected classes, in one place.
// Every class registers lazily, the first time it is used: its parent chain
// first, then the classes its fields name. The images and pixel formats
// register in gfx/image/image_registration.cpp.

#include "core/object/containers/hash_tables.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/settings/registry.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "math/meta/math_meta_fields.h"

namespace Gfx {

using namespace Core;

namespace {

// Plain-element lists re-describe their inherited `_data`.
template <class X>
void structElements(kwMetaObject* meta) {
  // X must declare a static `_dataMetaField`, as the classes made by KW_GFX_DATA_LIST do. The cell
  // passed is X's own, so each list class instantiated from this template keeps its description
  // apart from the others.
  kwReplaceElementField(meta, "_data", kwStructMetaField::getGenericMetaFieldSafe(), false, &X::_dataMetaField);
}
// The state modifier list holds plain integers, so it has its own step with the integer kind
// instead of using structElements. It runs as a class step of kwGfxStateModifierList.
void stateModifierElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", kwIntMetaField::getGenericMetaFieldSafe(), false,
                        &kwGfxStateModifierList::_dataMetaField);
}
// The constant table has two element fields to describe, each with its own kind and its own cell:
// the values as raw references, the keys as strings. Changing the key or value type of the table
// means changing the matching kind here.
void constantTableElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_values", kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                        &kwStringVCConstantHashTable::_valuesMetaField);
  // The string keys pass true where the other replacements in these registration steps pass false,
  // so this call cannot simply be copied from the one above.
  kwReplaceElementField(meta, "_keys", kwStringMetaField::getGenericMetaFieldSafe(), true,
                        &kwStringVCConstantHashTable::_keysMetaField);
}

// The names of the state constants: class-wide interned texts, released
// when the Core shuts down (before the string pool goes).
void releaseStateNames() {
// Pastes the id into the member name: an id of Foo clears kwBaseVisualContext::_FooName. F and
// text are ignored and are there only because the rows of the table supply them.
#define KW_GFX_CLEAR_NAME(F, id, text) kwBaseVisualContext::_##id##Name.clear();
  // Walks the same table as setStateNames, so a constant added to the table is both set and
  // released without further edits. The texture bind name is not in the table and therefore has
  // its own line below.
  KW_STATE_CONSTANTS(KW_GFX_CLEAR_NAME, unused)
#undef KW_GFX_CLEAR_NAME
  kwOglVisualContext::_textureBindStagesName.clear();
}
// Runs once kwBaseVisualContext has been registered. The shutdown callback is added here, next to
// the assignments, so the release is arranged only when the names have been given their texts.
void setStateNames() {
// The counterpart of KW_GFX_CLEAR_NAME: an id of Foo with the text "foo" assigns "foo" to
// kwBaseVisualContext::_FooName.
#define KW_GFX_SET_NAME(F, id, text) kwBaseVisualContext::_##id##Name.assign(text);
  KW_STATE_CONSTANTS(KW_GFX_SET_NAME, unused)
#undef KW_GFX_SET_NAME
  kwAddShutdownCallback(&releaseStateNames);
}
// After the static storage was set up (finishing the registration).
void finishOglVisualContext() {
  // This name is set here but cleared in releaseStateNames, the callback that the registration of
  // kwBaseVisualContext adds. Another name assigned at this point would need its own clear there.
  // The two calls that follow register the built-in shader classes along with the context instead
  // of waiting for their first use.
  kwOglVisualContext::_textureBindStagesName.assign("kw_texture_bind");
  kwOglDefaultShader::getClassMetaSafe();
  kwOglBumpShader::getClassMetaSafe();
}

// Writes the setting straight into the caller's variable. It is set to false first, so without a
// current registry the result is false and not whatever the variable held before.
void readDiscardGeometry(bool& value) {
  value = false;
  // The read happens when the array class registers, and this code does not repeat it. The setting
  // therefore has to be in the current registry before the class is first used; a later change
  // does not reach the variable through here.
  if (kwRegistry* registry = kwRegistry::getCurrent()) registry->getBool("Gfx/@discardGeometry", value, 0);
}
// Vertex and index arrays share one registry key but keep separate flags, each read when its own
// base class registers. If the setting changes between the two registrations, the flags differ.
void readVertexArrayDiscard() { readDiscardGeometry(kwBaseVertexArray::_discardGeometry); }
void readIndexArrayDiscard() { readDiscardGeometry(kwBaseIndexArray::_discardGeometry); }

// The cached blended arrays are records of their own kind.
void cachedBlendedElements(kwMetaObject* meta) {
  // Uses the dedicated meta field kind, which is itself registered further down, where
  // structElements would describe the elements with the generic struct kind.
  kwReplaceElementField(meta, "_data", kwCachedBlendedVertexArrayMetaField::getGenericMetaFieldSafe(), false,
                        &kwCachedBlendedVertexArrayList::_dataMetaField);
}

// The vertex formats' tables: the "vertexformat" namespace, the platform
// formats (the running platform's registered first) and the type table;
// then every class registered, now and later, is offered to the platform
// format registry.
void finishVertexFormat() {
  // Without a handle manager only the namespace is skipped; the platform format, the type table
  // and the callback are still set up. Nothing here adds the namespace later, so the manager has
  // to exist before kwVertexFormat is first used if handles in that namespace are wanted.
  if (kwObjectHandleManager* handles = kwObjectHandleManager::getInstance()) {
    handles->addSystemNamespace(kwStringRef("vertexformat"));
  }
  // Called for its effect, with the result dropped: asking for the class meta registers the class.
  // It has to come before the callback below, so that this format is already registered when the
  // existing classes are offered.
  kwVertexFormatQuern::getClassMetaSafe();
  kwBuildVertexTypeTable();
  // Added last, because from here on the platform registry is also offered classes as they
  // register. The registration of kwVertexFormat names kwReleaseVertexFormatPlatforms as its
  // shutdown callback, the other end of what is set up here.
  kwAddMetaObjectCallback(&kwRegisterVertexFormatPlatform);
}

}  // namespace

// ---- Capabilities ----
KW_REGISTER_CLASS(kwCapabilityManager, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVisualContextCapabilityManager, KW_FIELDS_kwVisualContextCapabilityManager)
KW_REGISTER_CLASS(kwQuernCapabilityManager, KW_NO_FIELDS)

// ---- Shaders ----
KW_REGISTER_CLASS(kwShaderCompiler, KW_NO_FIELDS, kwInstantiateAs<kwOglShaderCompiler>{})
KW_REGISTER_CLASS(kwOglShaderCompiler, KW_FIELDS_kwOglShaderCompiler)
KW_REGISTER_CLASS(kwShaderBuffer, KW_FIELDS_kwShaderBuffer)
KW_REGISTER_CLASS(kwBaseShader, KW_FIELDS_kwBaseShader)
KW_REGISTER_CLASS(kwShader, KW_FIELDS_kwShader)
KW_REGISTER_CLASS(kwShaderPool, KW_NO_FIELDS, kwHolds<kwShader>{})
KW_REGISTER_CLASS(kwOglShader, KW_FIELDS_kwOglShader)
KW_REGISTER_CLASS(kwOglDefaultShader, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwOglBumpShader, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwOglShaderProgram, KW_FIELDS_kwOglShaderProgram)
KW_REGISTER_CLASS(kwOglShaderCacheItem, KW_FIELDS_kwOglShaderCacheItem)
KW_REGISTER_CLASS(kwOglShaderCache, KW_NO_FIELDS, kwHolds<kwOglShaderCacheItem>{})
KW_REGISTER_CLASS(kwShaderVariant, KW_FIELDS_kwShaderVariant)
KW_REGISTER_CLASS(kwGfxShaderDefine, KW_FIELDS_kwGfxShaderDefine)
KW_REGISTER_CLASS(kwGfxShaderDefineList, KW_NO_FIELDS, kwHolds<kwGfxShaderDefine>{})
KW_REGISTER_CLASS(kwTextureSamplerSource, KW_FIELDS_kwTextureSamplerSource)
KW_REGISTER_CLASS(kwTextureSamplerSourceList, KW_NO_FIELDS, kwHolds<kwTextureSamplerSource>{})

// ---- Shader constants ----
KW_REGISTER_CLASS(kwGfxShaderConstant, KW_FIELDS_kwGfxShaderConstant)
KW_REGISTER_CLASS(kwGfxShaderConstantList, KW_NO_FIELDS, kwHolds<kwGfxShaderConstant>{})
KW_REGISTER_CLASS(kwGfxStateModifierList, KW_NO_FIELDS, kwClassStep{&stateModifierElements})
KW_REGISTER_CLASS(kwShaderConstantHelper, KW_FIELDS_kwShaderConstantHelper, kwInstantiateAs<kwOglShaderConstantHelper>{})
KW_REGISTER_CLASS(kwOglShaderConstantHelper, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStringVCConstantHashTable, KW_NO_FIELDS, kwClassStep{&constantTableElements})
KW_REGISTER_CLASS(kwVCConstantHandlePool, KW_NO_FIELDS)

// ---- The visual context ----
KW_REGISTER_CLASS(kwSwapBufferStructList, KW_NO_FIELDS, kwClassStep{&structElements<kwSwapBufferStructList>})
KW_REGISTER_CLASS(kwBaseVisualContext, KW_FIELDS_kwBaseVisualContext, kwAbstract{},
                  kwInstantiateAs<kwPlatformVisualContext>{}, kwPostRegistration{&setStateNames})
KW_REGISTER_CLASS(kwOglVisualContext, KW_FIELDS_kwOglVisualContext, kwAbstract{}, kwSaveAs<kwBaseVisualContext>{},
                  kwPostRegistration{&finishOglVisualContext})
KW_REGISTER_CLASS(kwPlatformVisualContext, KW_FIELDS_kwPlatformVisualContext, kwInstantiateAs<kwVisualContext>{},
                  kwSaveAs<kwBaseVisualContext>{})
KW_REGISTER_CLASS(kwVisualContext, KW_NO_FIELDS, kwSaveAs<kwBaseVisualContext>{})

// ---- Surfaces and framebuffers ----
KW_REGISTER_CLASS(kwBaseSurface, KW_FIELDS_kwBaseSurface, kwAbstract{})
KW_REGISTER_CLASS(kwSurface, KW_FIELDS_kwSurface)
KW_REGISTER_CLASS(kwOglFramebuffer, KW_FIELDS_kwOglFramebuffer)
KW_REGISTER_CLASS(kwOglFramebufferCacheItem, KW_FIELDS_kwOglFramebufferCacheItem)
KW_REGISTER_CLASS(kwOglFramebufferCache, KW_NO_FIELDS, kwHolds<kwOglFramebufferCacheItem>{})

// ---- Lights and textures ----
KW_REGISTER_CLASS(kwOglInternalLight, KW_FIELDS_kwOglInternalLight)
KW_REGISTER_CLASS(kwOglInternalLightPool, KW_NO_FIELDS, kwHolds<kwOglInternalLight>{})
KW_REGISTER_CLASS(kwTexture, KW_FIELDS_kwTexture)
KW_REGISTER_CLASS(kwTexturePool, KW_NO_FIELDS, kwHolds<kwTexture>{})

// ---- Vertex and index arrays, buffers, formats ----
KW_REGISTER_CLASS(kwBaseVertexArray, KW_FIELDS_kwBaseVertexArray, kwPostRegistration{&readVertexArrayDiscard})
KW_REGISTER_CLASS(kwVertexArray, KW_FIELDS_kwVertexArray)
KW_REGISTER_CLASS(kwVertexArrayPool, KW_NO_FIELDS, kwHolds<kwVertexArray>{})
KW_REGISTER_CLASS(kwBaseIndexArray, KW_FIELDS_kwBaseIndexArray, kwPostRegistration{&readIndexArrayDiscard})
KW_REGISTER_CLASS(kwIndexArray2, KW_FIELDS_kwIndexArray2)
KW_REGISTER_CLASS(kwIndexArrayPool, KW_NO_FIELDS, kwHolds<kwIndexArray2>{})
KW_REGISTER_CLASS(kwVboWrapper, KW_FIELDS_kwVboWrapper)
KW_REGISTER_CLASS(kwVboWrapperList, KW_NO_FIELDS, kwHolds<kwVboWrapper>{})
KW_REGISTER_CLASS(kwVertexBuffer, KW_FIELDS_kwVertexBuffer)
KW_REGISTER_CLASS(kwIndexBuffer, KW_FIELDS_kwIndexBuffer)
KW_REGISTER_CLASS(kwIndexFormat, KW_FIELDS_kwIndexFormat, kwPostRegistration{&kwIndexFormat::registerPlatformFormats},
                  kwShutdownCallback{&kwIndexFormat::unregisterPlatformFormats})
KW_REGISTER_CLASS(kwVertexElementMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexStreamMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwCachedBlendedVertexArrayMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexFormat, KW_FIELDS_kwVertexFormat, kwPostRegistration{&finishVertexFormat},
                  kwShutdownCallback{&kwReleaseVertexFormatPlatforms})
KW_REGISTER_CLASS(kwVertexData, KW_FIELDS_kwVertexData)
KW_REGISTER_CLASS(kwVertexDataList, KW_NO_FIELDS, kwHolds<kwVertexData>{})
KW_REGISTER_CLASS(kwVertexFormatPlatformMetaObject, KW_FIELDS_kwVertexFormatPlatformMetaObject)
KW_REGISTER_CLASS(kwVertexFormatPlatform, KW_FIELDS_kwVertexFormatPlatform, kwAbstract{},
                  kwMetaMeta<kwVertexFormatPlatformMetaObject>{})
KW_REGISTER_CLASS(kwVertexFormatQuern, KW_NO_FIELDS, kwMetaMeta<kwVertexFormatPlatformMetaObject>{})
KW_REGISTER_CLASS(kwVertexConversion, KW_FIELDS_kwVertexConversion, kwClassStep{&kwAttachVertexConverters})
KW_REGISTER_CLASS(kwCachedBlendedVertexArrayList, KW_NO_FIELDS, kwClassStep{&cachedBlendedElements})
KW_REGISTER_CLASS(kwMorphTarget, KW_FIELDS_kwMorphTarget)
KW_REGISTER_CLASS(kwMorphTargetList, KW_NO_FIELDS, kwHolds<kwMorphTarget>{})
KW_REGISTER_CLASS(kwVertexBlender, KW_NO_FIELDS, kwAbstract{}, kwPostRegistration{&kwCreateVertexBlenders},
                  kwShutdownCallback{&kwReleaseVertexBlenders})
KW_REGISTER_CLASS(kwVertexBlenderDefault, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexBlenderCustom_P32, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexBlenderCustom_P32N32, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexBlenderCustom_P32N32B32T32, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexBlenderCustom_P32NCompressed, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexBlenderCustom_P32NBTCompressed, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVertexBlenderList, KW_NO_FIELDS, kwHolds<kwVertexBlender>{})

// ---- Static storage ----

Core::kwVector<kwIndexArrayLock>& kwGetIndexArrayLocks() {
  // A function static is built on the first call, so the list can be used even from the
  // initialisation of another static object, whatever order the source files are initialised in.
  static Core::kwVector<kwIndexArrayLock> locks;
  // Returned by reference: callers share this one list, and what one adds or removes the others
  // see.
  return locks;
}

// ---- The classes asked for at start-up ----

void kwRegisterStartupGraphicsClasses() {
  // The shader compiler text programs are made with.
  kwShaderCompiler::getClassMetaSafe();
  // kwShaderCompiler is registered with kwInstantiateAs naming this class, so the pair is
  // registered together: the general class first, then the one made in its place.
  kwOglShaderCompiler::getClassMetaSafe();
  // The image classes register in gfx/image/image_registration.cpp, but like the others only when
  // first used. These calls are that first use, so the plugins, the tools and the PNG loader and
  // saver are registered even if no other code has touched them yet.
  kwCanonicalColorImagePlugin::getClassMetaSafe();
  kwImageTools::getClassMetaSafe();
  kwPlatformColorImagePlugin::getClassMetaSafe();
  kwPngLoader::getClassMetaSafe();
  kwPngSaver::getClassMetaSafe();
  // From here to the end come the default blender and the five custom ones, which are all the
  // concrete blender classes registered above. A new blender class needs a line here too if it is
  // to be registered at start-up and not at its first use.
  kwVertexBlenderDefault::getClassMetaSafe();
  kwVertexBlenderCustom_P32NBTCompressed::getClassMetaSafe();
  kwVertexBlenderCustom_P32NCompressed::getClassMetaSafe();
  kwVertexBlenderCustom_P32N32B32T32::getClassMetaSafe();
  kwVertexBlenderCustom_P32N32::getClassMetaSafe();
  kwVertexBlenderCustom_P32::getClassMetaSafe();
}

}  // namespace Gfx
