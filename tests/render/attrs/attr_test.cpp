/*
 * Exercises attribute classes mostly on their own: class numbering, copying, loading, pool
 * allocation, nested display lists, debug tags and the default managers. Class metadata is
 * process-wide, and a class is made known by asking for its meta object, so the numbering test
 * touches several classes first and then checks everything registered. Probe attributes log their
 * value when applied, which turns the order of application into a vector that can be compared.
 * Created instances start with one reference, which the test that made them gives back.
 */
#include <set>

#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "render/attrs/attr_queue.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "tests/render/attrs/attr_fixture.h"

namespace Attrs {

using namespace Core;

// Ignores the visual context and only logs, so that both the order and the number of applications
// can be read back.
void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)

namespace {

// A class whose instance size is not a multiple of its alignment.
struct alignas(16) kwPaddedFields {
  // Twelve bytes of floats; the alignment pads the struct to 16 and is passed on to the class that
  // holds it.
  float values[3];
};
class kwPaddedAttr : public kwAttr {
  KW_CLASS(kwPaddedAttr, kwAttr, KW_NO_FIELDS)
  kwPaddedAttr() = default;
  kwPaddedFields _fields{};
  // One byte after the padded struct, which pushes the class size on to a further multiple of 16.
  char _tail = 0;
};

}  // namespace

KW_REGISTER_CLASS(kwPaddedAttr, KW_NO_FIELDS)

namespace {

// Every attribute class registered so far.
std::vector<kwMetaObject*> attributeClasses() {
  std::vector<kwMetaObject*> out;
  kwMetaObject* base = kwAttr::getClassMetaSafe();
  for (int i = 0; i < kwGetMetaObjectCount(); ++i) {
    kwMetaObject* meta = kwGetMetaObjectByIndex(i);
    // Null entries are skipped. Abstract classes pass this filter too, so callers have to separate
    // them with isAbstract.
    if (meta != nullptr && meta->isOfType(base)) out.push_back(meta);
  }
  return out;
}

TEST_F(AttrTest, ConcreteClassesAreNumberedFromZeroAndAbstractOnesAreNot) {
  // Register a spread of classes, including ones made after kwAttr.
  kwModelViewMatrixAttr::getClassMetaSafe();
  kwGeometryAttr::getClassMetaSafe();
  kwDisplayListAttr::getClassMetaSafe();
  kwPaddedAttr::getClassMetaSafe();
  // A set drops duplicates, so its size matches the number of concrete classes only if no index is
  // shared. Together with a smallest index of 0 and a largest of concrete - 1, that leaves exactly
  // the run without gaps: 0, 1, 2, 3 passes for four classes, while 0, 1, 1, 3 has size 3 and
  // fails.
  std::set<int> indices;
  int concrete = 0;
  for (kwMetaObject* meta : attributeClasses()) {
    if (meta->isAbstract()) {
      // Abstract classes use up no index, otherwise the concrete ones would show gaps.
      EXPECT_EQ(kwAttr::getRuntimeIndex(meta), -1) << meta->getName().c_str();
      continue;
    }
    ++concrete;
    indices.insert(meta->_id);
  }
  ASSERT_GE(concrete, 4);
  EXPECT_EQ(static_cast<int>(indices.size()), concrete) << "indices are unique";
  EXPECT_EQ(*indices.begin(), 0);
  EXPECT_EQ(*indices.rbegin(), concrete - 1) << "no gaps";
  // The counter holds the next free index, which equals the number handed out so far.
  EXPECT_EQ(kwAttr::_nextAttrIndex, concrete);
  for (kwMetaObject* meta : {kwAttr::getClassMetaSafe(), kwVisualAttribute::getClassMetaSafe(), kwDrawableAttr::getClassMetaSafe()}) {
    EXPECT_TRUE(meta->isAbstract());
    // Creating an instance of an abstract class gives null instead of an object.
    EXPECT_EQ(meta->createInstance(nullptr), nullptr);
  }
}

TEST_F(AttrTest, CachedIndexAfterConstructionAndLoadAndUnitZero) {
  kwModelViewMatrixAttr* attr = make<kwModelViewMatrixAttr>();
  EXPECT_EQ(attr->_cachedUnitID, 0);
  EXPECT_EQ(attr->_cachedAttrIndex, kwModelViewMatrixAttr::getClassMetaSafe()->_id);
  // Spoils the cached index, so the check below passes only if onFileLoaded works it out again.
  attr->_cachedAttrIndex = -1;
  attr->onFileLoaded();
  EXPECT_EQ(attr->_cachedAttrIndex, kwModelViewMatrixAttr::getClassMetaSafe()->_id);
  attr->release();
}

TEST_F(AttrTest, BothCopyModesClearReadOnlyCopy) {
  for (int mode : {0, 1}) {
    kwProbeAttr* source = probe(7, true);
    kwProbeAttr* copy = make<kwProbeAttr>();
    copy->copyFrom(source, mode);
    EXPECT_EQ(copy->_value, 7) << "mode " << mode;
    // The flag asks for a copy at recording time. The copy is that result already, so it must not
    // carry the request on, while the source keeps it for the next recording.
    EXPECT_FALSE(copy->_readOnlyCopy) << "mode " << mode;
    EXPECT_TRUE(source->_readOnlyCopy);
    source->release();
    copy->release();
  }
}

TEST_F(AttrTest, LoadedUnitsAreTakenOnlyInsideTheirRange) {
  struct Case {
    int unitID;
    int expected;
    int errors;
  };
  // Negative units are ignored silently, 0 to 31 are taken, and from 32 on the unit is refused
  // with one error.
  const Case cases[] = {{-1, 5, 0}, {-7, 5, 0}, {0, 0, 0}, {3, 3, 0}, {31, 31, 0}, {32, 5, 1}, {1000, 5, 1}};
  for (const Case& c : cases) {
    kwReportCapture capture;
    kwTextureMatrixAttr* attr = make<kwTextureMatrixAttr>();
    // A value that differs from every accepted unit in the table, so a result of 5 means the
    // cached unit was left alone.
    attr->_cachedUnitID = 5;
    attr->_unitID = c.unitID;
    attr->onFileLoaded();
    EXPECT_EQ(attr->_cachedUnitID, c.expected) << c.unitID;
    EXPECT_EQ(capture.count(kError), c.errors) << c.unitID;
    attr->release();
  }
}

TEST_F(AttrTest, PoolElementsAreTheInstanceSizeRoundedToTheAlignment) {
  for (kwMetaObject* meta : {kwPaddedAttr::getClassMetaSafe(), kwModelViewMatrixAttr::getClassMetaSafe(),
                             kwBlendMatricesAttr::getClassMetaSafe(), kwGeometryAttr::getClassMetaSafe()}) {
    kwAttrPool* pool = make<kwAttrPool>();
    pool->setTypeOverride(meta);
    const unsigned alignment = meta->_requiredAlignment;
    const unsigned size = static_cast<unsigned>(meta->getInstanceSize());
    EXPECT_EQ(pool->_elementAlignment, alignment) << meta->getName().c_str();
    // These three checks allow one size only, the instance size rounded up. For size 84 and
    // alignment 16, the sole multiple of 16 from 84 up to but not including 100 is 96.
    EXPECT_EQ(pool->_elementSize % alignment, 0u);
    EXPECT_GE(pool->_elementSize, size);
    EXPECT_LT(pool->_elementSize, size + alignment);
    kwAttr* element = pool->allocate();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getMeta(), meta);
    // A rounded size keeps later elements aligned only if the storage itself starts on an aligned
    // address, which the first element shows.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % alignment, 0u);
    // The element came from the pool's storage, so it gets no release of its own.
    pool->release();
  }
  EXPECT_EQ(kwPaddedAttr::getClassMetaSafe()->_requiredAlignment, 16u);
  // The rule on sizes a host class cannot have (sizeof is always a
  // multiple of alignof): 80 stays 80, 84 becomes 96.
  EXPECT_EQ(kwPoolElementSize(80, 16), 80u);
  // 84 is five times 16 with 4 left over, so it takes a sixth block: 6 * 16 = 96.
  EXPECT_EQ(kwPoolElementSize(84, 16), 96u);
}

TEST_F(AttrTest, NestedDisplayListsApplyInPlaceAndLoopsAreRefused) {
  kwProbeAttr* a = probe(1);
  kwProbeAttr* b = probe(2);
  kwProbeAttr* c = probe(3);
  kwDisplayListAttr* inner = make<kwDisplayListAttr>();
  kwDisplayListAttr* outer = make<kwDisplayListAttr>();
  inner->_contents->append(b);
  outer->_contents->append(a);
  outer->_contents->append(inner);
  outer->_contents->append(c);
  outer->apply(device);
  EXPECT_EQ(probeLog(), (std::vector<int>{1, 2, 3}));
  // The inner list holds the outer one: the loop is reported, not followed.
  probeLog().clear();
  // Applying outer now reaches 1, 2, 3 and then outer again inside inner. That entry is skipped
  // with one error and the walk goes on to c, so the log is the same as before.
  inner->_contents->append(outer);
  {
    kwReportCapture capture;
    outer->apply(device);
    EXPECT_EQ(capture.count(kError), 1);
  }
  EXPECT_EQ(probeLog(), (std::vector<int>{1, 2, 3}));
  outer->reset();
  EXPECT_EQ(outer->_contents->getCount(), 0);
  EXPECT_EQ(a->getRefCount(), 1u) << "display lists hold no references";
  // Lists do not own their contents, so each of the five objects is released once here, even
  // though inner still points to outer.
  for (kwObject* o : std::initializer_list<kwObject*>{a, b, c, inner, outer}) o->release();
}

TEST_F(AttrTest, DebugTokenAndNamedEvent) {
  kwDebugTokenAttr* token = make<kwDebugTokenAttr>();
  EXPECT_EQ(token->_tag, -1);
  token->_tag = 42;
  token->apply(device);
  // The current tag is static, so it outlives the attribute that set it and shows the last token
  // applied.
  EXPECT_EQ(kwDebugTokenAttr::_currentTag, 42);
  // No debugger is attached to the test: asking to break only tags.
  token->_breakOnToken = true;
  token->_tag = 43;
  token->apply(device);
  EXPECT_EQ(kwDebugTokenAttr::_currentTag, 43);
  int first = 0;
  int end = 0;
  EXPECT_TRUE(token->getStaticHandleParameters(&first, &end));
  EXPECT_EQ(first, 117);
  EXPECT_EQ(end, 118);
  token->release();
  kwNamedEventAttr* event = make<kwNamedEventAttr>();
  event->_eventName = kwStringRef("frame");
  gl.clear();
  event->apply(device);
  // The event makes no GL call on this device; the log was cleared just before, so earlier calls
  // cannot hide one.
  EXPECT_TRUE(gl.calls.empty());
  event->release();
}

TEST_F(AttrTest, DefaultManagers) {
  kwGenericAttrDefaultManager* generic = make<kwGenericAttrDefaultManager>();
  // Builds a plain default instance of the class. The caller owns it and has to release it.
  kwAttr* made = generic->getDefaultAttr(kwTextureMatrixAttr::getClassMetaSafe(), 3);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->_cachedUnitID, 0) << "the generic manager ignores the unit";
  made->release();
  EXPECT_EQ(generic->getDefaultAttr(nullptr, 0), nullptr);
  // A registered class that is not an attribute is refused with null, just like a null class.
  EXPECT_EQ(generic->getDefaultAttr(kwAttrPool::getClassMetaSafe(), 0), nullptr);
  generic->release();

  kwVisualContextAttrDefaultManager* manager = make<kwVisualContextAttrDefaultManager>();
  EXPECT_EQ(manager->getDefaultAttr(kwModelViewMatrixAttr::getClassMetaSafe(), 0), nullptr) << "no visual context";
  manager->setVisualContext(device);
  EXPECT_EQ(manager->getDefaultAttr(nullptr, 0), nullptr);
  EXPECT_EQ(manager->getDefaultAttr(kwAttrPool::getClassMetaSafe(), 0), nullptr) << "not an attribute";
  Math::kwMatrix44f m;
  m.makeTranslation(Math::kwVec3f(1.0f, 2.0f, 3.0f));
  // Device state is set before the defaults are requested, because this manager fills an attribute
  // from the device's current values.
  device->setMatrix(1, m);
  device->setTextureMatrixState(2, true);
  auto* mv = static_cast<kwModelViewMatrixAttr*>(manager->getDefaultAttr(kwModelViewMatrixAttr::getClassMetaSafe(), 0));
  ASSERT_NE(mv, nullptr);
  // The translation sits in row 3, so [3][1] is its y part, the 2 passed above. An identity matrix
  // would have 0 there.
  EXPECT_EQ(mv->_m.m[3][1], 2.0f);
  mv->release();
  auto* state = static_cast<kwTextureMatrixStateAttr*>(manager->getDefaultAttr(kwTextureMatrixStateAttr::getClassMetaSafe(), 2));
  ASSERT_NE(state, nullptr);
  // Unlike the generic manager, this one keeps the requested unit and reads the enabled flag set
  // for unit 2.
  EXPECT_EQ(state->_cachedUnitID, 2);
  EXPECT_TRUE(state->_enabled);
  state->release();
  manager->release();
}

}  // namespace
}  // namespace Attrs
