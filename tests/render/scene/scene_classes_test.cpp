/*
 * Creates scene objects through their class metas and checks their defaults, their reflected
 * fields and, for fonts, materials and effects, what survives a save and a load. An object from
 * make belongs to the test, which releases it at the end. One from roundTrip is borrowed from the
 * directory in the fixture's loaded member. A test must finish with it before releasing that
 * directory, and must release the directory before the next round trip overwrites the pointer. The
 * remaining tests cover geometry builders, pools and transforms in memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/meta/meta_object.h"
#include "render/attrs/matrix_attrs.h"
#include "render/scene/font_classes.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/transform/transform_nodes.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class SceneClasses : public Gfx::GfxTest {
 protected:
  // Goes through getClassMetaSafe, which registers the class if need be, so a test can make any
  // class without setting it up first. The caller owns the reference returned.
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // The object back from a file of the given kind (the directory is kept
  // in `loaded` for the caller to release).
  template <class T>
  T* roundTrip(Core::kwObject* object, const char* extension) {
    // The directory is just a container for saving and is released after the write. The caller's
    // object outlives it, which lets the font test save one font twice.
    auto* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(object, nullptr, "object");
    const std::string file = std::string("ram:/scene_classes.") + extension;
    // The extension picks the saver and also names the file, so the loader sees a name that
    // matches the format written.
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    EXPECT_NE(saver, nullptr);
    // A gtest ASSERT can't be used in a function that returns a value, so a missing saver is
    // reported above and guarded against here.
    if (saver != nullptr) {
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    }
    Core::kwObjectRelease(out);
    loaded =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    // A blocking load has finished when the call returns, so the object can be looked up at once.
    EXPECT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
    EXPECT_EQ(loaded->getLostObjectCount(), 0);
    // One object was added, so the first of its type is the one wanted. The pointer is valid for
    // as long as loaded is held.
    return static_cast<T*>(loaded->getObjectByType(T::getClassMetaSafe(), 0));
  }
  // Returns null both for an unknown name and for a field that isn't a bit field, since
  // dynamic_cast passes a null pointer through.
  static Core::kwBitFieldMetaField* bits(Core::kwMetaObject* meta, const char* name) {
    return dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(name));
  }
  Core::kwObjectDirectory* loaded = nullptr;
};

TEST_F(SceneClasses, FontsHoldTheirFieldsAndKerningBitsSurviveFiles) {
  // This check has to come before the first make: creating a font registers the class, and from
  // then on its meta exists.
  EXPECT_EQ(kwBitmapFont::getClassMetaBase(), nullptr);
  EXPECT_TRUE(kwFont::getClassMetaSafe()->isAbstract());
  auto* font = make<kwBitmapFont>();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getMeta()->getParent(), kwFont::getClassMetaBase());
  EXPECT_EQ(font->_blankLineSize, 1.0f);
  ASSERT_NE(font->_attrList, nullptr);
  ASSERT_NE(font->_charMetricsList, nullptr);
  ASSERT_NE(font->_altCharMetricsList, nullptr);
  EXPECT_EQ(font->_charMetricsList->getElementType(), kwCharMetrics::getClassMetaSafe());
  font->_height = 12.0f;
  font->_color = Math::kwVec4f(1.0f, 0.5f, 0.25f, 1.0f);
  auto* glyph = make<kwCharMetrics>();
  glyph->_charNumber = 'A';
  glyph->_step = 7.5f;
  Core::kwMetaObject* meta = kwCharMetrics::getClassMetaSafe();
  // Each corner's four bits, written through reflection, land in their
  // place of _properties and nowhere else.
  const char* corners[] = {"_kernTL", "_kernTR", "_kernBL", "_kernBR"};
  // The corners get 15, 14, 13 and 12 in turn. The first lies in the lowest four bits and the last
  // in the highest of the sixteen, so together they read 0xCDEF.
  for (int i = 0; i < 4; ++i) {
    Core::kwBitFieldMetaField* field = bits(meta, corners[i]);
    ASSERT_NE(field, nullptr) << corners[i];
    field->setValueFromInt(glyph, 15 - i);
  }
  EXPECT_EQ(glyph->_properties, 0xCDEFu);
  EXPECT_EQ(glyph->getKernTL(), 15u);
  EXPECT_EQ(glyph->getKernBR(), 12u);
  EXPECT_EQ(bits(meta, "_kernTR")->getValue(glyph), 14);
  font->_charMetricsList->append(glyph);
  // The list keeps its own reference, so the glyph lives on after the test gives up the one it got
  // from make.
  glyph->release();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* back = roundTrip<kwBitmapFont>(font, extension);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_height, 12.0f);
    EXPECT_EQ(back->_color.x, 0.0f) << "the colour is not kept";
    ASSERT_EQ(back->_charMetricsList->getCount(), 1);
    kwCharMetrics* g = back->_charMetricsList->getAt(0);
    EXPECT_EQ(g->_charNumber, 'A');
    EXPECT_EQ(g->_step, 7.5f);
    EXPECT_EQ(g->_properties, 0xCDEFu);
    // Ends the life of back and g as well. Without it the next pass would overwrite loaded and
    // leak this directory.
    Core::kwObjectRelease(loaded);
  }
  font->release();
}

TEST_F(SceneClasses, MaterialsPackTheirStateInTwoWordsWithThePartsDefaults) {
  EXPECT_TRUE(kwCustomMaterial::getClassMetaSafe()->isAbstract());
  auto* material = make<kwFxMaterial>();
  ASSERT_NE(material, nullptr);
  // The two packed words are compared whole first; the table below then reads single fields by
  // name, which shows which one is off when a word differs.
  EXPECT_EQ(material->_customMaterialBitfield, 440412684u);
  EXPECT_EQ(material->_customMaterialBitfield2, 132169u);
  struct Case {
    const char* name;
    int value;
  };
  const Case defaults[] = {{"_alphaFunction", Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL},
                           {"_blendingSource", Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA},
                           {"_blendingDestination", Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA},
                           {"_blendingState", 0},
                           {"_cullFaceState", 1},
                           {"_depthTestState", 1},
                           {"_depthWriteState", 1},
                           {"_prepareAffectsRenderState", 1},
                           {"_wrapS", Gfx::KW_GFX_TEXTURE_WRAP_REPEAT},
                           {"_minificationFilter", Gfx::KW_GFX_TEXTURE_FILTER_LINEAR},
                           {"_sortKey", 8}};
  for (const Case& c : defaults) EXPECT_EQ(material->getBitField(c.name), c.value) << c.name;
  // An unknown name gives -1, which can't be mistaken for the defaults listed above, as none of
  // them is negative.
  EXPECT_EQ(material->getBitField("_noSuchBits"), -1);
  EXPECT_EQ(material->_dirty, 1);
  EXPECT_EQ(material->_alphaRefValue, 0.5f);
  EXPECT_EQ(material->_procVertexFormat, 0x31u);
  EXPECT_EQ(material->_textureCoordCount, 1);
  ASSERT_NE(material->_renderState, nullptr);
  ASSERT_NE(material->_instanceAttrs, nullptr);
  EXPECT_EQ(material->_transforms, nullptr) << "not made with the material";

  // Fields that shape the render state mark the material dirty; the last
  // bit of the first word does not.
  Core::kwMetaObject* meta = material->getMeta();
  for (const char* name : {"_alphaRefValue", "_transforms", "_fxFilename", "_blendingState", "_sortKey", "_wrapT"}) {
    // A new material starts out dirty, so the flag is cleared before each field. Otherwise the
    // check would pass even if the field's function did nothing.
    material->setDirty(false);
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    ASSERT_NE(field->getInvFunction(), nullptr) << name;
    field->getInvFunction()(material);
    EXPECT_TRUE(material->isDirty()) << name;
  }
  EXPECT_EQ(meta->getMetaFieldByName("_prepareAffectsRenderState")->getInvFunction(), nullptr);
  // Writes through reflection, one field set to 1 and one to 3. The checks after it make sure the
  // masks and shifts leave other fields alone, and the file round trip at the end expects these
  // same values.
  bits(meta, "_blendingState")->setValueFromInt(material, 1);
  bits(meta, "_sortKey")->setValueFromInt(material, 3);
  EXPECT_EQ(material->getBitField("_blendingState"), 1);
  EXPECT_EQ(material->getBitField("_sortKey"), 3);
  EXPECT_EQ(material->getBitField("_blendingEquation"), 0) << "neighbours keep their bits";
  EXPECT_EQ(material->getBitField("_minificationFilter"), Gfx::KW_GFX_TEXTURE_FILTER_LINEAR);

  // Every field's slot reads what the by-name lookup reads, for words of
  // any bits.
  const uint32_t words[2] = {material->_customMaterialBitfield, material->_customMaterialBitfield2};
  for (uint32_t pattern : {0u, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x12345678u, 440412684u}) {
    material->_customMaterialBitfield = pattern;
    // The second word is derived from the complement of the first, so the two differ for every
    // pattern in the list and a slot that reads the wrong word is caught. Pattern 0xFFFFFFFF gives
    // 0 here; the product wraps at 32 bits.
    material->_customMaterialBitfield2 = ~pattern * 2654435761u;
// Turns a row of the bit table into one check, using the name both as the slot and, as a string,
// for the lookup. A field added to the table is covered without any change here.
#define KW_SG_SLOT_CASE(name, word, shift, width, initial, getter) \
    EXPECT_EQ(material->getBits(kwMaterialBitSlots::name), material->getBitField(#name)) << #name << " " << pattern;
    KW_SG_MATERIAL_BITS(KW_SG_SLOT_CASE)
#undef KW_SG_SLOT_CASE
  }
  // The patterns have overwritten every field, so the saved words go back before the material is
  // written to a file.
  material->_customMaterialBitfield = words[0];
  material->_customMaterialBitfield2 = words[1];

  // One attribute per class and unit in the render state.
  Core::kwMetaObject* matrix = Attrs::kwTextureMatrixAttr::getClassMetaSafe();
  // The render state fills on demand: asking for units 2 and 3 adds two attributes, and asking for
  // unit 2 again returns the same one.
  Attrs::kwAttr* unit2 = material->getInstanceAttr(matrix, 2);
  ASSERT_NE(unit2, nullptr);
  EXPECT_EQ(unit2->_cachedUnitID, 2);
  Attrs::kwAttr* unit3 = material->getInstanceAttr(matrix, 3);
  ASSERT_NE(unit3, nullptr);
  EXPECT_NE(unit3, unit2);
  EXPECT_EQ(material->getInstanceAttr(matrix, 2), unit2);
  EXPECT_EQ(material->getInstanceAttr(matrix, -1), unit2) << "any unit: the first";
  EXPECT_EQ(material->_renderState->getCount(), 2);
  // Removal goes by class and unit together, so the attribute for unit 2 stays although it has the
  // same class.
  material->removeInstanceAttr(matrix, 3);
  ASSERT_EQ(material->_renderState->getCount(), 1);
  EXPECT_EQ(material->_renderState->getAt(0), unit2);
  EXPECT_EQ(material->getInstanceAttr(kwFxMaterial::getClassMetaSafe(), -1), nullptr) << "no attribute class";
  EXPECT_EQ(material->getInstanceAttrList(0), nullptr);

  auto* back = roundTrip<kwFxMaterial>(material, "kwx");
  ASSERT_NE(back, nullptr);
  // The changed fields come back with their new values and an untouched one with its default, so
  // the load doesn't merely leave a new material as it was made.
  EXPECT_EQ(back->getBitField("_sortKey"), 3);
  EXPECT_EQ(back->getBitField("_blendingState"), 1);
  EXPECT_EQ(back->getBitField("_alphaFunction"), Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL);
  Core::kwObjectRelease(loaded);
  material->release();
}

TEST_F(SceneClasses, EffectsTechniquesAndMaterialNodesRegisterWithTheirDefaults) {
  auto* effect = make<kwEffect>();
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(kwEffect::_globalTechniqueTable, nullptr) << "made when the class registered";
  // An index without a technique gives null: here on an empty list, and below for one past the end
  // and for -1.
  EXPECT_EQ(effect->getTechnique(0), nullptr);
  auto* technique = make<kwTechnique>();
  ASSERT_NE(technique->_samplerList, nullptr);
  auto* sampler = make<kwTechniqueSampler>();
  EXPECT_EQ(sampler->_wrapS, 1);
  technique->_samplerList->append(sampler);
  sampler->release();
  auto* parameter = make<kwTechniqueParameter>();
  EXPECT_EQ(parameter->_type, PARAMETER_TYPE_UNKNOWN);
  EXPECT_EQ(parameter->_vectorWidth, 4);
  EXPECT_EQ(parameter->_elementCount, 1);
  technique->_parameterList->append(parameter);
  parameter->release();
  effect->_techniqueList->append(technique);
  // The effect's list now keeps the technique alive, so the raw pointer can still be compared on
  // the next line.
  technique->release();
  EXPECT_EQ(effect->getTechnique(0), technique);
  EXPECT_EQ(effect->getTechnique(1), nullptr);
  EXPECT_EQ(effect->getTechnique(-1), nullptr);
  // Saving the effect takes its technique along, and with it the sampler and the parameter two
  // levels down.
  auto* back = roundTrip<kwEffect>(effect, "kwb");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->getTechnique(0), nullptr);
  EXPECT_EQ(back->getTechnique(0)->_samplerList->getCount(), 1);
  EXPECT_EQ(back->getTechnique(0)->_parameterList->getAt(0)->_type, PARAMETER_TYPE_UNKNOWN);
  Core::kwObjectRelease(loaded);
  effect->release();

  auto* node = make<kwOverrideFxMaterialNode>();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->isOfType(kwGroup::getClassMetaSafe()));
  EXPECT_EQ(node->_handle, kwOverrideFxMaterialNode::getClassMetaSafe()->_id) << "a node class of its own";
  node->release();
  auto* pool = make<kwFxMaterialNodePool>();
  // Room is made before the first allocate. The node obtained from the pool is not released by the
  // test; the pool is.
  ASSERT_EQ(pool->setCapacity(2), 0);
  kwFxMaterialNode* pooled = pool->allocate();
  ASSERT_NE(pooled, nullptr);
  EXPECT_EQ(pooled->getMeta(), kwFxMaterialNode::getClassMetaSafe());
  pool->release();
}

TEST_F(SceneClasses, ProceduralBuildersLayTheirFormatOutFromTheComponentFlags) {
  // Called for its effect alone: it registers the concrete class, so that the abstract builder
  // asked for an instance on the next line has a class to make.
  kwVCProcGeometryBuilder::getClassMetaSafe();
  Core::kwObject* made = kwProcGeometryBuilder::getClassMetaSafe()->createInstance(nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->getMeta(), kwVCProcGeometryBuilder::getClassMetaSafe()) << "the abstract builder makes the VC one";
  auto* builder = static_cast<kwVCProcGeometryBuilder*>(made);
  ASSERT_NE(builder->_vertexFormat, nullptr);
  struct Case {
    uint32_t flags;
    uint32_t kept;
    std::vector<int> types;  // the elements, in order
    // Indexed by component bit; holds the position of that component's element in the vertex
    // format, or -1 if it is absent.
    int table[kProcComponentCount];
  };
  using namespace Gfx;
  // Flags 49 are bits 0, 4 and 5, giving elements 0, 1 and 2 at those places in the table. Flags
  // 0x10 come back as 17 because bit 0 is added. In the last case bits 5 and 6 are both asked for
  // and bit 6 is dropped, so 0x63 becomes 0x23.
  const Case cases[] = {
      {49, 49, {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_TYPE_FLOAT2},
       {0, -1, -1, -1, 1, 2, -1, -1, -1}},
      {0x10, 17, {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_UBYTE4N_COLOR}, {0, -1, -1, -1, 1, -1, -1, -1, -1}},
      {337, 337,
       {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_TYPE_HALF2, KW_VERTEX_TYPE_HALF2},
       {0, -1, -1, -1, 1, -1, 2, -1, 3}},
      {0x1 | 0x2 | 0x20 | 0x40, 0x23, {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_TYPE_FLOAT2},
       {0, 1, -1, -1, -1, 2, -1, -1, -1}},
  };
  // All cases run on the same builder, so each configure must also replace the format and the
  // table left by the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(builder->configure(KW_GFX_DRAW_TRIANGLES, c.flags, 8), 0);
    EXPECT_EQ(builder->_componentFlags, c.kept);
    EXPECT_EQ(builder->_primitiveType, KW_GFX_DRAW_TRIANGLES);
    const kwVertexElement* e = builder->_vertexFormat->getElements();
    std::vector<int> types;
    // The element array has no count; it ends with an element for which isEnd is true. The null
    // test covers a format without elements.
    for (int i = 0; e != nullptr && !e[i].isEnd(); ++i) types.push_back(e[i]._type);
    EXPECT_EQ(types, c.types);
    for (int k = 0; k < kProcComponentCount; ++k)
      EXPECT_EQ(builder->_iteratorIndex[k], c.table[k]) << "component " << k;
  }
  // Both sizes follow from the capacity of 8 given to configure: 16 entries in the lock table and
  // 8 attributes in the pool.
  EXPECT_EQ(builder->_vertexLockTable->getCapacity(), 16) << "twice the capacity";
  EXPECT_EQ(builder->_geometryAttrPool0->_capacity, 8u);
  builder->setPoolsFixed(true);
  EXPECT_TRUE(builder->_geometryAttrPool1->_fixed);

  // The previous frame's attributes are freed at the second swap.
  Attrs::kwGeometryAttrPool* first = builder->_geometryAttrPool0;
  ASSERT_NE(first->allocate(), nullptr);
  // The first swap moves the pool to the second place with its attribute still allocated. The
  // second swap brings it back to the front, emptied for reuse.
  builder->swapPools();
  EXPECT_EQ(builder->_geometryAttrPool1, first);
  EXPECT_EQ(first->getAllocatedCount(), 1u);
  builder->swapPools();
  EXPECT_EQ(builder->_geometryAttrPool0, first);
  EXPECT_EQ(first->getAllocatedCount(), 0u);

  // A non-null dummy, so that the check below can tell whether a failed beginGeometry resets the
  // caller's pointer. The test never follows it.
  Attrs::kwGeometryAttr* attr = reinterpret_cast<Attrs::kwGeometryAttr*>(1);
  kwProcGeometryHelper helper;
  EXPECT_EQ(builder->beginGeometry(4, &attr, &helper), 1) << "no visual context";
  EXPECT_EQ(attr, nullptr);

  auto* table = make<kwUnsignedIntProcGeometryBuilderTable>();
  table->activate(4);
  // The smart pointer holds a reference of its own, so the test still has to release the one it
  // got from createInstance.
  ASSERT_TRUE(table->insert(49u, Core::kwSmartPointer<kwProcGeometryBuilder>(builder)));
  Core::kwSmartPointer<kwProcGeometryBuilder> found;
  ASSERT_TRUE(table->lookup(49u, found));
  EXPECT_EQ(found.get(), builder);
  // Gives up the reference from the lookup before the table and the builder are released, so the
  // final release is the test's own.
  found = nullptr;
  table->release();
  builder->release();
}

TEST_F(SceneClasses, HelperRecordsPoolAtSixteenBytesAndAreNeverReclaimed) {
  auto* pool = make<kwProcGeometryHelperPool>();
  EXPECT_EQ(pool->_elementSize, sizeof(kwProcGeometryHelper));
  EXPECT_EQ(pool->_elementAlignment, 16u);
  ASSERT_EQ(pool->setCapacity(2), 0);
  kwProcGeometryHelper* helper = pool->allocate();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(helper) % 16, 0u);
  EXPECT_FALSE(pool->isObjectPool());
  // One helper is allocated at this point, yet the call returns 1 instead of 0: these records are
  // plain memory and not objects whose use the pool could check.
  EXPECT_EQ(pool->deallocateFirstAvailable(true), 1);
  auto* list = make<kwProcGeometryHelperList>();
  ASSERT_EQ(list->append(helper), 0);
  EXPECT_EQ((*list)[0], helper);
  // The list goes first, while the pool memory its pointer refers to still exists.
  list->release();
  pool->release();
}

TEST_F(SceneClasses, AStaticTransformMultipliesItsOwnMatrixAndKeepsItThroughAReset) {
  auto* transform = make<kwTransform>();
  EXPECT_EQ(std::memcmp(&transform->_m, &kSceneIdentity, sizeof kSceneIdentity), 0);
  Math::kwMatrix44f shift;
  shift.makeTranslation(Math::kwVec3f(1.0f, 2.0f, 3.0f));
  transform->setMatrix(shift);
  Math::kwMatrix44f scale = kSceneIdentity;
  scale.m[0][0] = 2.0f;
  transform->transform(scale);  // _m = _m x scale: the translation is scaled too
  // The translation sits in row 3. Multiplying by the scale on the right turns its x from 1 into 2
  // and leaves y at 2; with the factors swapped, x would have stayed 1.
  EXPECT_EQ(transform->_m.m[3][0], 2.0f);
  EXPECT_EQ(transform->_m.m[3][1], 2.0f);
  transform->reset();
  EXPECT_EQ(transform->_m.m[3][0], 2.0f) << "a static matrix survives a reset";
  EXPECT_EQ(transform->getInherentFlags(), 0);
  auto* a = make<kwGroup>();
  auto* b = make<kwGroup>();
  ASSERT_EQ(a->appendChild(transform), 1);
  EXPECT_TRUE(transform->isTransformable());
  // A second parent takes away isTransformable, which one parent alone allowed.
  ASSERT_EQ(b->appendChild(transform), 1);
  EXPECT_FALSE(transform->isTransformable()) << "two parents";
  // The groups can go first because the test still holds its own reference to the transform they
  // share.
  a->release();
  b->release();
  transform->release();
}

}  // namespace
}  // namespace Sg
