/*
 * Compares the reflection data of the graphics classes with tables written out by hand. The tests
 * reach each class through its meta object getter and read field names, kinds, persistence and
 * sizes from the meta fields found there; one test creates objects instead and reads their members
 * directly. The tables are the expected layout, so adding, removing, renaming or reordering a
 * field in a listed class means changing its row here too.
 */
#include <string>
#include <vector>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// The reflected fields of the graphics classes: every field of each class
// in its order, its kind and its persistence, the defaults of new objects,
// and the record kinds of vertex elements, streams and blended arrays.

namespace Gfx {
namespace {

using MetaGetter = Core::kwMetaObject* (*)();

// The class's own fields (after the inherited ones), in registration order.
std::vector<std::string> ownFields(Core::kwMetaObject* meta) {
  // The field list of a meta object begins with the inherited fields, so the parent's count is the
  // index of the first own field. With 3 fields in the parent and 5 in the class, indices 3 and 4
  // are returned. A class without a parent starts at 0 and returns all of its fields.
  std::vector<std::string> out;
  const int inherited = meta->getParent() != nullptr ? meta->getParent()->getMetaFieldCount() : 0;
  for (int i = inherited; i < meta->getMetaFieldCount(); ++i) out.push_back(meta->getMetaField(i)->_fieldName.c_str());
  return out;
}

// Whole lists are compared, so a missing, extra or swapped name fails just as a wrong one does.
// Inherited fields are left out and have to be checked in the row of the class that declares them.
TEST_F(GfxTest, EveryClassRegistersEachFieldInItsOrder) {
  struct Row {
    MetaGetter meta;
    std::vector<std::string> fields;
  };
  // Rows hold the getter functions rather than meta objects, so building the table looks up no
  // class; that happens row by row in the loop.
  const Row rows[] = {
      {&kwVertexFormat::getClassMetaSafe,
       {"_vertexSize", "_elements", "_platformData", "_platform", "_softwareBlendedFormat", "_blender", "_dynamic",
        "_platformFormat", "_streams", "_hashCode", "_softwareBlendedMultistreamFormat", "_enableSoftwareBlending"}},
      {&kwVertexBuffer::getClassMetaSafe,
       {"_vertexCount", "_vertexCountArray", "_data", "_format", "_primitiveType", "_packData", "_vertexArray",
        "_vertexArrayRefCount"}},
      {&kwIndexBuffer::getClassMetaSafe,
       {"_indexCount", "_indexCountArray", "_data", "_format", "_primitiveType", "_vertexFormat", "_indexArray",
        "_indexArrayRefCount"}},
      {&kwIndexFormat::getClassMetaSafe,
       {"_indexType", "_platform", "_headerSize", "_alignment", "_hasRestartIndices", "_dynamic"}},
      {&kwBaseVertexArray::getClassMetaSafe,
       {"_cacheFlushSequenceId", "_vertexCount", "_vertexCountArray", "_vertexCounts", "_format", "_primitiveType",
        "_packData", "_size", "_buffer", "_platformBuffer", "_softwareBlendedArray", "_softwareBlendedSequenceId",
        "_skinned", "_transient", "_discardGeometry"}},
      {&kwVertexArray::getClassMetaSafe,
       {"_arrayObject", "_bufferObject", "_blendIndexCount", "_bufferOffset", "_maxActiveAttributes",
        "_invalidArrayObject"}},
      {&kwBaseIndexArray::getClassMetaSafe,
       {"_indexCount", "_indexCountArray", "_indexCounts", "_format", "_primitiveType", "_size", "_buffer",
        "_platformBuffer", "_vertexFormat", "_discardGeometry"}},
      {&kwIndexArray2::getClassMetaSafe, {"_bufferObject"}},
      {&kwVboWrapper::getClassMetaSafe, {"_glVertexBufferObject", "_size", "_drawType"}},
      {&kwVertexFormatPlatform::getClassMetaSafe, {"_disableSoftwareBlending"}},
      {&kwVertexFormatPlatformMetaObject::getClassMetaSafe, {"_format"}},
      {&kwVertexConversion::getClassMetaSafe, {"_expose"}},
      {&kwVertexData::getClassMetaSafe, {"_data", "_componentType", "_componentSize"}},
      {&kwMorphTarget::getClassMetaSafe, {"_indexList", "_positionDeltas", "_normalDeltas"}},
      {&kwTexture::getClassMetaSafe,
       {"_format", "_width", "_height", "_levelCount", "_imageCount", "_image", "_ownsImage", "_size", "_glName",
        "_glTextureTarget", "_glTextureImage", "_glTextureBinding", "_minFilter", "_magFilter", "_wrapU", "_wrapV",
        "_source"}},
      {&kwImage2::getClassMetaSafe,
       {"_width", "_height", "_depth", "_levelCount", "_imageCount", "_format", "_usageDeprecated", "_paddingDeprecated",
        "_data", "_lockCount", "_texHandle", "_lockedMemory", "_oglDiscardOriginalImage", "_makeAbstract",
        "_makeConcrete", "_colorScale", "_colorBias"}},
      {&kwShaderBuffer::getClassMetaSafe,
       {"_platform", "_shaderType", "_header", "_shaderData", "_hash", "_shaderHandle"}},
      {&kwBaseShader::getClassMetaSafe, {"_buffer", "_type", "_stateList", "_samplerList", "_inputList", "_ownsBuffer"}},
      {&kwShader::getClassMetaSafe, {"_glShader", "_fixedFunctionShader"}},
      {&kwOglShaderProgram::getClassMetaSafe, {"_glProgram", "_stateList", "_inputList"}},
      {&kwOglShaderCacheItem::getClassMetaSafe, {"_pixelShader", "_vertexShader", "_shaderProgram", "_lastUsed"}},
      {&kwGfxShaderConstant::getClassMetaSafe,
       {"_baseRegister", "_parameterName", "_elementSize", "_vectorWidth", "_elementIndex", "_elementCount",
        "_modifiers", "_reserved", "_stateFieldHandle", "_cachedConstant", "_seqId", "_next"}},
      {&kwGfxShaderDefine::getClassMetaSafe, {"_value", "_enabledState"}},
      {&kwTextureSamplerSource::getClassMetaSafe, {"_textureUnit", "_samplerNumber", "_reserved"}},
      {&kwShaderVariant::getClassMetaSafe, {"_shaderConstantIndices", "_elementIndices", "_shaderHandles"}},
      {&kwOglShaderCompiler::getClassMetaSafe, {"_binaryProgram", "_binaryProgramSize"}},
  };
  for (const Row& r : rows) {
    Core::kwMetaObject* meta = r.meta();
    // A null meta object ends the test here, because the next line reads its fields and its name.
    ASSERT_NE(meta, nullptr);
    // The class name is added to the message because the failing line is the same for every row.
    EXPECT_EQ(ownFields(meta), r.fields) << meta->getName().c_str();
  }
}

// Each row pairs a field with the class name of its meta field and with its persistent flag. The
// two are independent: kwUnsignedIntMetaField appears as persistent for _hashCode and as not
// persistent for _arrayObject, so the kind alone does not tell whether a field is saved.
TEST_F(GfxTest, FieldKindsAndPersistenceFollowTheirSettings) {
  struct Row {
    MetaGetter meta;
    const char* field;
    const char* kind;
    bool persistent;
  };
  // The rows are a selection, not the full field list, and they need not follow the order of
  // registration, since fields are found by name.
  const Row rows[] = {
      {&kwVertexFormat::getClassMetaSafe, "_elements", "kwMemoryRefMetaField", true},
      {&kwVertexFormat::getClassMetaSafe, "_platform", "kwEnumMetaField", true},
      {&kwVertexFormat::getClassMetaSafe, "_platformFormat", "kwObjectRefMetaField", true},
      {&kwVertexFormat::getClassMetaSafe, "_hashCode", "kwUnsignedIntMetaField", true},
      {&kwVertexBuffer::getClassMetaSafe, "_data", "kwMemoryRefHandleMetaField", true},
      {&kwVertexBuffer::getClassMetaSafe, "_vertexArray", "kwObjectRefMetaField", false},
      {&kwVertexBuffer::getClassMetaSafe, "_vertexArrayRefCount", "kwIntMetaField", false},
      {&kwIndexBuffer::getClassMetaSafe, "_indexArray", "kwObjectRefMetaField", false},
      {&kwIndexBuffer::getClassMetaSafe, "_indexArrayRefCount", "kwIntMetaField", false},
      {&kwIndexFormat::getClassMetaSafe, "_indexType", "kwEnumMetaField", true},
      {&kwIndexFormat::getClassMetaSafe, "_headerSize", "kwUnsignedIntMetaField", true},
      {&kwBaseVertexArray::getClassMetaSafe, "_vertexCountArray", "kwRawRefMetaField", false},
      {&kwBaseVertexArray::getClassMetaSafe, "_platformBuffer", "kwRawRefMetaField", false},
      {&kwBaseVertexArray::getClassMetaSafe, "_discardGeometry", "kwStaticMetaField", false},
      {&kwVertexArray::getClassMetaSafe, "_blendIndexCount", "kwUnsignedShortMetaField", true},
      {&kwVertexArray::getClassMetaSafe, "_arrayObject", "kwUnsignedIntMetaField", false},
      {&kwBaseIndexArray::getClassMetaSafe, "_vertexFormat", "kwStructMetaField", false},
      {&kwVboWrapper::getClassMetaSafe, "_glVertexBufferObject", "kwUnsignedIntMetaField", false},
      {&kwTexture::getClassMetaSafe, "_glTextureTarget", "kwUnsignedIntMetaField", true},
      {&kwTexture::getClassMetaSafe, "_image", "kwObjectRefMetaField", false},
      {&kwTexture::getClassMetaSafe, "_source", "kwEnumMetaField", false},
      {&kwImage2::getClassMetaSafe, "_width", "kwUnsignedShortMetaField", true},
      {&kwImage2::getClassMetaSafe, "_data", "kwMemoryRefHandleMetaField", true},
      {&kwImage2::getClassMetaSafe, "_usageDeprecated", "kwIntMetaField", true},
      {&kwImage2::getClassMetaSafe, "_lockedMemory", "kwRawRefMetaField", false},
      {&kwImage2::getClassMetaSafe, "_colorScale", "kwVec4fMetaField", true},
  };
  for (const Row& r : rows) {
    const Core::kwMetaField* f = r.meta()->getMetaFieldByName(r.field);
    // An unknown name gives null, which must stop the test before the pointer is used below.
    ASSERT_NE(f, nullptr) << r.field;
    // A meta field is itself an object with a meta object, and the name of that class is the
    // field's kind.
    EXPECT_STREQ(f->getMeta()->getName().c_str(), r.kind) << r.field;
    EXPECT_EQ(f->isPersistent(), r.persistent) << r.field;
  }
  // The element descriptions of the record blocks.
  auto elementKind = [](MetaGetter meta, const char* field) {
    // The static cast does no check at run time, so this may be called only for fields whose kind
    // is a memory reference, as the table above establishes for _elements.
    return static_cast<Core::kwMemoryRefMetaField*>(meta()->getMetaFieldByName(field))->_memType;
  };
  // Pointers are compared, not contents: the field must refer to the one shared generic instance
  // of the element kind, not to an equal second one.
  EXPECT_EQ(elementKind(&kwVertexFormat::getClassMetaSafe, "_elements"),
            kwVertexElementMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(elementKind(&kwVertexFormat::getClassMetaSafe, "_streams"), kwVertexStreamMetaField::getGenericMetaFieldSafe());
  // Called for its effect, with the result dropped: the class has to be registered before its
  // static _dataMetaField is read on the next line.
  kwCachedBlendedVertexArrayList::getClassMetaSafe();
  EXPECT_EQ(static_cast<Core::kwMemoryRefMetaField*>(kwCachedBlendedVertexArrayList::_dataMetaField)->_memType,
            kwCachedBlendedVertexArrayMetaField::getGenericMetaFieldSafe());
  // The field takes the room of one pointer, 8 bytes on a 64-bit platform, although its kind is
  // named for a struct.
  EXPECT_EQ(kwBaseIndexArray::_vertexFormatMetaField->getTypeSize(), static_cast<int>(sizeof(void*)));
  // The platform format is shared by a full copy.
  EXPECT_EQ(kwVertexFormat::_platformFormatMetaField->getDeepCopyKind(), 1u);
}

// Objects are created through their meta objects, the same way a loader without compile-time
// knowledge of the class would do it, and read before anything else touches them.
TEST_F(GfxTest, NewGraphicsObjectsTakeTheirDefaults) {
  auto* format = static_cast<kwVertexFormat*>(kwVertexFormat::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_TRUE(format->_enableSoftwareBlending);
  EXPECT_EQ(format->_platform, 0);
  auto* index = static_cast<kwIndexFormat*>(kwIndexFormat::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(index->_indexType, KW_INDEX_TYPE_INT16);
  EXPECT_EQ(index->_alignment, 4u);
  EXPECT_TRUE(index->_dynamic);
  EXPECT_FALSE(index->_hasRestartIndices);
  auto* array = static_cast<kwIndexArray2*>(kwIndexArray2::getClassMetaSafe()->createInstance(nullptr));
  // The start value has all 32 bits set, so an object whose memory was merely zeroed would fail
  // here.
  EXPECT_EQ(array->_bufferObject, 0xFFFFFFFFu);
  auto* image = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(image->_texHandle, -1);
  EXPECT_EQ(image->_colorScale.w, 1.0f);
  EXPECT_EQ(image->_colorBias.x, 0.0f);
  EXPECT_TRUE(image->_oglDiscardOriginalImage);
  EXPECT_TRUE(image->_data.isNull());
  auto* texture = static_cast<kwTexture*>(kwTexture::getClassMetaSafe()->createInstance(nullptr));
  // This is the largest signed 32-bit value held in an unsigned field, again different from zeroed
  // memory.
  EXPECT_EQ(texture->_glName, 0x7FFFFFFFu);
  EXPECT_EQ(texture->_minFilter, 0u);
  // The casts give the list one element type, which the loop over a braced list needs. The checks
  // above are all EXPECTs, which do not leave the test, so the releases run even after a failed
  // check.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(format), static_cast<Core::kwObject*>(index),
                            static_cast<Core::kwObject*>(array), static_cast<Core::kwObject*>(image),
                            static_cast<Core::kwObject*>(texture)}) {
    o->release();
  }
}

// A record kind describes a plain struct member by member. The names, both sizes and some offsets
// are fixed here, because a changed member order or width would alter how blocks of such records
// are described.
TEST_F(GfxTest, RecordKindsDescribeTheirMembers) {
  struct Row {
    Core::kwMetaField* (*generic)();
    std::vector<std::string> members;
    // The two sizes are kept apart because they can differ: the blended array record has a raw
    // size of 16 and a type size of 24, while the other two kinds have equal sizes.
    int rawSize;
    int typeSize;
  };
  const Row rows[] = {
      {&kwVertexElementMetaField::getGenericMetaFieldSafe,
       {"_type", "_stream", "_mapToElement", "_count", "_usage", "_usageIndex", "_packDataOffset",
        "_packTypeAndFracHint", "_offset", "_freq"},
       12,
       12},
      {&kwVertexStreamMetaField::getGenericMetaFieldSafe, {"_stride"}, 4, 4},
      {&kwCachedBlendedVertexArrayMetaField::getGenericMetaFieldSafe, {"_tag", "_source", "_destination"}, 16, 24},
  };
  for (const Row& r : rows) {
    // The getter returns the general field type, and the cast gives access to the member list, so
    // each row must name a compound kind.
    auto* kind = static_cast<Core::kwCompoundMetaField*>(r.generic());
    ASSERT_NE(kind, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < kind->getMemberCount(); ++i) names.push_back(kind->getMember(i)->_fieldName.c_str());
    // Order matters here as well as the names, since members are fetched by index further down.
    EXPECT_EQ(names, r.members);
    // For a vertex element the eight one-byte members and two two-byte members give 8 + 4 = 12
    // bytes. No padding is needed, because 8 and 10 are already even, so both sizes agree.
    EXPECT_EQ(kind->getRawSize(), r.rawSize);
    EXPECT_EQ(kind->getTypeSize(), r.typeSize);
    // One generic instance, numbered by its place among the prototypes.
    EXPECT_EQ(r.generic(), kind);
    EXPECT_GE(kind->getTypeIndex(), 0);
    // Looking the kind up by its class name must lead to the same instance, not to another object
    // of that kind.
    EXPECT_EQ(Core::kwFindMetaFieldPrototype(kind->getMeta()->getName().c_str()), kind);
  }
  // The member offsets of an element: u8 members at 0 to 7, u16 at 8, 10.
  auto* element = static_cast<Core::kwCompoundMetaField*>(kwVertexElementMetaField::getGenericMetaFieldSafe());
  // Member indices follow the name list above: 7 is _packTypeAndFracHint, the last one-byte
  // member, 8 is _offset and 9 is _freq.
  EXPECT_EQ(element->getMember(7)->_offset, 7);
  EXPECT_EQ(element->getMember(8)->_offset, 8);
  EXPECT_EQ(element->getMember(9)->_offset, 10);
}

}  // namespace
}  // namespace Gfx
