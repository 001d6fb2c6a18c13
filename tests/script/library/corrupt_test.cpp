/*
 * Builds one rich library image, spoils copies of it in many ways and checks that the loader
 * refuses them and undoes its work. The fixture first loads a small earlier library and keeps a
 * type spec that the rich one shares, so its owner count shows whether a load was undone or
 * released in full. Faults come from three sources: edits of single words or bytes in a finished
 * image, extra types given to the writer before it builds, and truncation or pseudo-random damage.
 * Engine state is compared before and after in the targeted tests, while the random test instead
 * walks through whatever still loads.
 */
#include <cstring>
#include <functional>
#include <string>

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library_loader.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "tests/script/library/library_support.h"
#include "tests/support/report_capture.h"

// Damaged libraries: every fault the loader checks for, made on purpose on
// a library that uses every record kind, is refused with a report and
// leaves the engine as it was; truncated and randomly damaged files never
// crash, and what loads is used.

namespace kwtest {
namespace {

using Hgl::Area;
using Hgl::Image;

// A library with every kind of record: a bound engine class with a class
// attribute, classes with fields, attributes and interfaces, an enum,
// methods with bodies and import descriptions, references, static fields,
// field references and two type specs (one of them an earlier library's).
void writeRich(Hgl::Writer& w) {
  // The order of the add calls matters to the tests below, which address records by index: type 0
  // is the widget with its attribute, type 3 is Rich.Shape with its interface and fields, and
  // static fields 0, 1 and 2 are a string, a number and an object. Add new records after the
  // existing ones of their kind, or adjust those indices.
  const Hgl::TypeTriple i4 = Hgl::Writer::simple(Hgl::kI4);
  Hgl::Type widget = nativeType(w, "kwtestWidget");
  widget.attributes = {{"kwtestMarkedAttribute", {{"_label", "rich"}}}};
  w.addType(widget);
  Hgl::Type color;
  color.name = "Rich.Color";
  color.base = i4;
  // The third value of a field is its default, here the number of the enum constant: Red is 1 and
  // Blue is 4.
  color.fields = {{"Red", 0, 1, i4, {}}, {"Blue", 0, 4, i4, {}}};
  w.addType(color);
  w.addType(classType(w, "Rich.IShape"));
  Hgl::Type shape = classType(w, "Rich.Shape");
  shape.interfaces = {w.classType("Rich.IShape")};
  // The default's meaning follows the field's type: a string's is a reference into the identifier
  // blob, an enum's or number's is the raw 32-bit value (0x3F800000 is 1.0 as a float), and an
  // array's is its length. The damage to the string default below relies on this being field
  // record 2, after the two enum constants.
  shape.fields = {{"_name", 0, w.nameRef("circle"), Hgl::Writer::simple(Hgl::kString), {{"kwNonPersistentAttribute", {}}}},
                  {"_tint", 0, 4, w.classType("Rich.Color"), {}},
                  {"_size", 0, 0x3F800000u, Hgl::Writer::simple(Hgl::kR4), {{"kwtestMarkedAttribute", {{"_enabled", "true"}}}}},
                  {"_parts", 0, 3, Hgl::Writer::arrayOf(i4), {}}};
  w.addType(shape);
  w.addType(classType(w, "Rich.Circle", "Rich.Shape"));
  Hgl::Method area = method(w, "Rich.Shape", "Area", {i4});
  area.returnType = Hgl::Writer::simple(Hgl::kR4);
  area.locals = {i4};
  area.body = {0x02, 0x2A};
  area.maxStack = 1;
  // There are two names for one declared parameter, because the instance itself comes first.
  area.parameterNames = {{"this", {}}, {"scale", {{"kwtestPlainAttribute", {}}}}};
  area.importTag = "";
  w.addMethod(area);
  // The copy differs from the original only in its class, so the derived class has a method of the
  // same name and signature, with a body and a local of its own to damage.
  Hgl::Method override = area;
  override.declaringType = "Rich.Circle";
  w.addMethod(override);
  w.addMethod(method(w, "kwtestWidget", "Turn", {}, Hgl::kBindByIndex, 0));
  w.addMethodRef(method(w, "kwtestWidget", "Spin"));
  Hgl::Method areaRef = method(w, "Rich.Shape", "Area", {i4});
  areaRef.returnType = Hgl::Writer::simple(Hgl::kR4);
  w.addMethodRef(areaRef);
  w.addMethodRef(method(w, "Rich.Circle", ".ctor", {}, Hgl::kConstructor));
  w.addStaticString("title", "Rich");
  Hgl::StaticField count;
  count.name = "count";
  count.type = i4;
  count.payload[0] = 3;
  w.addStatic(count);
  // An object static carries no payload. The tests rely on that: giving this record a payload must
  // be refused as something other than a null object.
  Hgl::StaticField instance;
  instance.name = "instance";
  instance.flags = 2;
  instance.type = w.classType("Rich.Circle");
  w.addStatic(instance);
  w.addFieldRef("Rich.Shape._tint");
  w.addFieldRef("kwtestWidget._speed");
  // This name already exists from the fixture's earlier library, so a successful load adds an
  // owner to that spec instead of making a new one. The next spec is new, but takes its template
  // from the earlier library too.
  w.addTypeSpec({"Bad.Gen`1[System.Int32]", w.classType("Bad.Gen`1"), {i4}});
  w.addTypeSpec({"Rich.Gen`1[System.Single]", w.classType("Bad.Gen`1"), {Hgl::Writer::simple(Hgl::kR4)}});
  w.stringToken("literal");
}

// Holds what every test starts from: a runtime, a loaded earlier library, a pointer to the type
// spec it made, and the undamaged rich image. Tests copy the image before changing it.
class CorruptLibrary : public ::testing::Test {
 protected:
  // The earlier library has to be loaded first, since the rich one names its template class and
  // shares its type spec. The fatal assertions stop a test from starting with a null spec, which
  // later checks dereference.
  void SetUp() override {
    Hgl::Writer earlier;
    earlier.addType(classType(earlier, "Bad.Gen`1"));
    earlier.addTypeSpec({"Bad.Gen`1[System.Int32]", earlier.classType("Bad.Gen`1"), {Hgl::Writer::simple(Hgl::kI4)}});
    runtime = makeRuntime();
    base = loadWriter(earlier, runtime.get(), "earlier.hgl");
    ASSERT_TRUE(base);
    spec = dynamic_cast<DotNet::kwDotNetTypeSpecMetaObject*>(Core::kwFindMetaObject("Bad.Gen`1[System.Int32]"));
    ASSERT_NE(spec, nullptr);
    Hgl::Writer w;
    writeRich(w);
    rich = w.build();
    ASSERT_TRUE(rich.error.empty());
  }

  // Loads an image and checks the refusal left nothing behind.
  void expectRefused(const Image& image, const std::string& fragment, DotNet::DotNetRuntime* with = nullptr) {
    // The snapshot is taken before the load and compared after it, so anything a test registers on
    // purpose must be registered before this call.
    const EngineState before = EngineState::now();
    // The rich library adds methods to this engine class, which outlives a refused load. Its
    // method count would therefore show an entry left behind that a search for the library's own
    // types would miss.
    DotNet::kwDotNetMetaObject* binding = DotNet::asScriptMeta(kwtestWidgetBindings::getClassMetaSafe());
    const int bindingMethods = binding->_methods->_hashItemCount;
    Core::kwReportCapture capture;
    Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadImage(image, with != nullptr ? with : runtime.get());
    EXPECT_FALSE(library);
    const auto reports = capture.reports();
    // Fatal only for this helper: it returns here, without touching reports[0], and a caller
    // looping over cases goes on to the next one.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find(fragment), std::string::npos) << reports[0].text;
    EXPECT_TRUE(EngineState::now() == before) << "registry, type names and engine attributes unchanged";
    EXPECT_EQ(spec->getOwnerCount(), 1) << "an earlier library's type spec keeps its owners";
    EXPECT_EQ(binding->_methods->_hashItemCount, bindingMethods);
    // These two names come from the rich library alone, so finding either would mean that a type
    // of the refused load is still registered.
    EXPECT_EQ(Core::kwFindMetaObject("Rich.Shape"), nullptr);
    EXPECT_EQ(Core::kwFindMetaEnum("Rich.Color"), nullptr);
  }

  // Members are destroyed in reverse order, so the base library is let go before the runtime it
  // was loaded with.
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> base;
  DotNet::kwDotNetTypeSpecMetaObject* spec = nullptr;
  Image rich;
};

// The control for the other tests: if the rich image itself did not load, every refusal below
// would prove nothing. It also shows the owner count going from 1 to 2 with the load and back to 1
// on release.
TEST_F(CorruptLibrary, TheUndamagedLibraryLoads) {
  Core::kwReportCapture capture;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadImage(rich, runtime.get());
  ASSERT_TRUE(library);
  EXPECT_TRUE(capture.reports().empty());
  EXPECT_EQ(spec->getOwnerCount(), 2);
  EXPECT_NE(Core::kwFindMetaObject("Rich.Circle"), nullptr);
  library = nullptr;
  EXPECT_EQ(spec->getOwnerCount(), 1);
}

TEST_F(CorruptLibrary, EveryDamagedFieldIsRefusedWithoutATrace) {
  // The damage function edits the copy it is given, and report is a fragment that the refusal must
  // contain, so a case fails if the load is refused for a different reason.
  struct Case {
    const char* what;
    std::function<void(Image&)> damage;
    const char* report;
  };
  // Limits are read from the undamaged image, not from the copy being edited. The lambdas capture
  // this and the two sizes by reference, which holds because they run within this test.
  const Image& r = rich;
  const uint32_t blobSize = r.header(2);
  const uint32_t layoutSize = r.header(9);
  // Many cases use the first value that is out of range, to catch checks that are off by one. A
  // start index equal to the record count, as in the field range case, lies one past the last
  // record; overwriting the blob's last byte takes away the terminator of the last name. The
  // layout block of 40 bytes has room for 10 four-byte words, fewer than its 19. Others use values
  // near 0x7FFFFFFF, where adding a length or multiplying by a record size could overflow 32 bits.
  const Case cases[] = {
      {"blob beyond the file", [&](Image& i) { i.setHeader(2, static_cast<uint32_t>(i.bytes.size())); }, "more than the file holds"},
      {"negative count", [](Image& i) { i.setHeader(4, 0xFFFFFFFFu); }, "negative"},
      {"huge count", [](Image& i) { i.setHeader(6, 0x7FFFFFFFu); }, "more than the file holds"},
      {"H5 other than L7", [&](Image& i) { i.setLayoutWord(7, r.layoutWord(7) + 1); }, "method metas but the layout block"},
      {"H3 other than L8", [&](Image& i) { i.setLayoutWord(8, r.layoutWord(8) + 1); }, "method references but the layout"},
      {"types past the layout block", [&](Image& i) { i.setLayoutWord(9, layoutSize); }, "types"},
      {"type count past the layout block", [](Image& i) { i.setLayoutWord(10, 100000); }, "types"},
      {"string area past the layout block", [](Image& i) { i.setLayoutWord(1, 0x7FFFFFFFu); }, "string area"},
      {"body area past the layout block", [&](Image& i) { i.setLayoutWord(4, layoutSize + 1); }, "body area"},
      {"layout block shorter than its words", [](Image& i) { i.setHeader(9, 40); }, "shorter than its 19 words"},
      {"unterminated name", [&](Image& i) { i.setByte(i.areaOffset(Area::kBlob) + blobSize - 1, 'x'); }, "does not end inside the identifier blob"},
      {"type name outside the blob", [&](Image& i) { i.setRecordWord(Area::kTypes, 3, 6, blobSize + 5); }, "does not end inside"},
      {"field range outside block C", [&](Image& i) { i.setRecordWord(Area::kTypes, 3, 8, r.header(4)); }, "field records"},
      {"interface range outside", [&](Image& i) { i.setRecordWord(Area::kTypes, 3, 4, r.layoutWord(12)); }, "referenced types"},
      {"attribute range outside", [&](Image& i) { i.setRecordWord(Area::kTypes, 0, 9, r.header(7)); }, "attributes"},
      {"element type beyond a byte", [](Image& i) { i.setRecordWord(Area::kReferencedTypes, 0, 0, 0x1FF); }, "not a type code"},
      {"parameter range outside", [&](Image& i) { i.setRecordWord(Area::kMethodDefs, 0, 16, r.layoutWord(12)); }, "referenced types"},
      {"local range outside", [](Image& i) { i.setRecordWord(Area::kMethodDefs, 0, 17, 0x7FFFFFF0u); }, "referenced types"},
      {"body past the layout block", [](Image& i) { i.setRecordWord(Area::kMethodDefs, 0, 19, 0x7FFFFFFFu); }, "body"},
      {"frame too large", [](Image& i) { i.setRecordWord(Area::kMethodDefs, 0, 10, 5000); }, "do not fit a frame"},
      {"negative local count", [](Image& i) { i.setRecordWord(Area::kMethodDefs, 1, 9, 0xFFFFFFFFu); }, "do not fit a frame"},
      {"method meta parameters outside", [&](Image& i) { i.setRecordWord(Area::kMethodMetas, 0, 5, r.header(6)); }, "parameter metas"},
      {"method meta return outside", [&](Image& i) { i.setRecordWord(Area::kMethodMetas, 1, 4, r.header(6)); }, "parameter metas"},
      {"reference name outside", [&](Image& i) { i.setRecordWord(Area::kMethodRefs, 1, 4, blobSize); }, "method reference 1"},
      {"attribute argument word outside", [&](Image& i) { i.setRecordWord(Area::kArgumentWords, 0, 0, blobSize + 9); }, "argument word"},
      {"attribute arguments outside", [&](Image& i) { i.setRecordWord(Area::kAttributes, 0, 3, r.header(8)); }, "argument words"},
      {"field default text outside", [&](Image& i) { i.setRecordWord(Area::kFields, 2, 6, blobSize + 50); }, "does not end inside"},
      {"static name outside", [](Image& i) { i.setRecordWord(Area::kStaticFields, 1, 1, 0x7FFFFFFu); }, "string area"},
      {"static text outside", [&](Image& i) { i.setRecordWord(Area::kStaticFields, 0, 6, r.layoutWord(1) + 10); }, "string area"},
      {"object static with a payload", [](Image& i) { i.setRecordWord(Area::kStaticFields, 2, 6, 0x1234); }, "null object"},
      {"number static by reference", [](Image& i) { i.setRecordWord(Area::kStaticFields, 1, 11, 2); }, "null object"},
      {"object static by field reference", [](Image& i) { i.setRecordWord(Area::kStaticFields, 2, 11, 0x10009); }, "null object"},
      {"field reference outside", [&](Image& i) { i.setRecordWord(Area::kFieldRefs, 0, 0, blobSize); }, "field reference"},
      {"template range outside", [&](Image& i) { i.setRecordWord(Area::kTypeSpecs, 1, 5, r.layoutWord(12)); }, "type spec"},
      {"shorter than the header", [](Image& i) { i.truncate(20); }, "shorter than its header"},
      {"cut inside a block", [](Image& i) { i.truncate(i.bytes.size() - 7); }, "more than the file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps the damage from adding up, so the report belongs to this
    // one fault.
    Image damaged = rich;
    c.damage(damaged);
    expectRefused(damaged, c.report);
  }
  // Through a file as well: block sizes are checked before anything is read.
  for (int index : {0, 2, 34}) {
    const Case& c = cases[index];
    SCOPED_TRACE(std::string(c.what) + " (file)");
    Image damaged = rich;
    c.damage(damaged);
    const std::string name = "Corrupt" + std::to_string(index);
    writeFile(("ram:/" + name + ".hgl").c_str(), damaged.bytes);
    // Taken after the file is written, so that only the load can make a difference.
    const EngineState before = EngineState::now();
    Core::kwReportCapture capture;
    EXPECT_FALSE(loadScriptLibrary(name.c_str(), runtime.get()));
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].text.find(c.report), std::string::npos) << capture.reports()[0].text;
    EXPECT_TRUE(EngineState::now() == before);
  }
}

// Faults found while classes are laid out, after types, attributes and
// type-spec owners were made: the load is refused and undone.
TEST_F(CorruptLibrary, LayoutFaultsAreRefusedAndUndone) {
  // Here a case adds types to the writer instead of editing bytes, so the image is well formed and
  // the fault lies in what its classes mean together.
  struct Case {
    const char* what;
    std::function<void(Hgl::Writer&)> add;
    const char* report;
  };
  const Case cases[] = {
      {"a cycle of bases",
       [](Hgl::Writer& w) {
         // The first class names a base that is added only after it, so the cycle shows up only
         // once bases are resolved across the whole library.
         w.addType(classType(w, "Rich.CycleA", "Rich.CycleB"));
         w.addType(classType(w, "Rich.CycleB", "Rich.CycleA"));
       },
       "form a cycle"},
      {"a class its own base", [](Hgl::Writer& w) { w.addType(classType(w, "Rich.Self", "Rich.Self")); }, "form a cycle"},
      {"a base that never resolves", [](Hgl::Writer& w) { w.addType(classType(w, "Rich.Orphan", "Rich.Nowhere")); },
       "does not resolve"},
      {"a base that is an enum", [](Hgl::Writer& w) { w.addType(classType(w, "Rich.OnEnum", "Rich.Color")); },
       "does not resolve to a class"},
      {"a class that constructs itself",
       [](Hgl::Writer& w) {
         Hgl::Type self = classType(w, "Rich.Nest");
         // The 2 marks a field whose object is constructed along with its owner, so each instance
         // would need another one inside it.
         self.fields = {{"_inner", 2, 0, w.classType("Rich.Nest"), {}}};
         w.addType(self);
       },
       "without end"},
      {"two classes that construct each other",
       [](Hgl::Writer& w) {
         Hgl::Type a = classType(w, "Rich.Egg");
         a.fields = {{"_hen", 2, 0, w.classType("Rich.Hen"), {}}};
         Hgl::Type b = classType(w, "Rich.Hen");
         b.fields = {{"_egg", 2, 0, w.classType("Rich.Egg"), {}}};
         w.addType(a);
         w.addType(b);
       },
       "without end"},
      {"a base whose constructed field is a derived class",
       [](Hgl::Writer& w) {
         Hgl::Type root = classType(w, "Rich.Root");
         // The cycle runs through inheritance: Leaf inherits the field from Root, so constructing
         // a Leaf constructs another Leaf, although neither class names itself.
         root.fields = {{"_leaf", 2, 0, w.classType("Rich.Leaf"), {}}};
         w.addType(root);
         w.addType(classType(w, "Rich.Leaf", "Rich.Root"));
       },
       "without end"},
      {"a class beyond 64 KiB",
       [](Hgl::Writer& w) {
         Hgl::Type big = classType(w, "Rich.Big");
         // Each array takes 10000 * 4 = 40000 bytes and fits on its own; only the sum of 80000
         // passes 65536, so it is the class size that is refused, not an array.
         big.fields = {{"_a", 0, 10000, Hgl::Writer::arrayOf(Hgl::Writer::simple(Hgl::kI4)), {}},
                       {"_b", 0, 10000, Hgl::Writer::arrayOf(Hgl::Writer::simple(Hgl::kI4)), {}}};
         w.addType(big);
       },
       "64 KiB"},
      {"an array too long", [](Hgl::Writer& w) {
         Hgl::Type big = classType(w, "Rich.Long");
         // With one-byte elements the count itself, 70000, is already more than 16 bits can hold.
         big.fields = {{"_a", 0, 70000, Hgl::Writer::arrayOf(Hgl::Writer::simple(Hgl::kU1)), {}}};
         w.addType(big);
       },
       "too long"},
      // Found by fuzzing: counts that fit 16 bits but whose bytes do not
      // wrapped the array's size, and making a static instance of the class
      // then read and wrote past its end (objects, handles, values alike).
      {"an array whose bytes pass 64 KiB", [](Hgl::Writer& w) {
         Hgl::Type big = classType(w, "Rich.Wide");
         // The count fits 16 bits, but 20000 * 4 = 80000 bytes does not: cut to 16 bits it would
         // be 14464.
         big.fields = {{"_a", 0, 20000, Hgl::Writer::arrayOf(Hgl::Writer::simple(Hgl::kI4)), {}}};
         w.addType(big);
       },
       "too long"},
      {"an object array whose bytes pass 64 KiB", [](Hgl::Writer& w) {
         Hgl::Type big = classType(w, "Rich.Crowd");
         // Element size decides here: with 8-byte pointers the array takes 14592 * 8 = 116736
         // bytes, far past the limit, though the count is small enough.
         big.fields = {{"_a", 0, 14592, Hgl::Writer::arrayOf(w.classType("Rich.Shape")), {}}};
         w.addType(big);
       },
       "too long"},
      {"a handle array whose bytes pass 64 KiB", [](Hgl::Writer& w) {
         Hgl::Type big = classType(w, "Rich.Handles");
         // The 1 makes the elements handles. At 8 bytes each, 9000 of them take 72000 bytes.
         big.fields = {{"_a", 1, 9000, Hgl::Writer::arrayOf(w.classType("Rich.Shape")), {}}};
         w.addType(big);
       },
       "too long"},
  };
  // The array field kinds register their classes on first use; that is
  // no trace of a refused load.
  Core::kwObjectRefArrayMetaField::getClassMetaSafe();
  Core::kwHandleArrayMetaField::getClassMetaSafe();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hgl::Writer w;
    writeRich(w);
    // The faulty types come after the complete rich library, so there are sound types, attributes
    // and spec owners to undo when the fault is found.
    c.add(w);
    expectRefused(w.build(), c.report);
  }
}

TEST_F(CorruptLibrary, NamesThatDoNotFitTheirBuffersAreRefused) {
  Hgl::Writer w;
  writeRich(w);
  w.addType(classType(w, "Rich." + std::string(246, 'n')));  // 251 characters, 256 with "Game."
  // The prefix counts towards the length, so the same type name could pass under a shorter prefix.
  // Together with the fitting case below this pins the limit: 255 characters load, 256 are
  // refused.
  Core::kwSmartPointer<DotNet::DotNetRuntime> prefixed = makeRuntime("Game.");
  expectRefused(w.build(), "longer than", prefixed.get());
  Hgl::Writer methods;
  writeRich(methods);
  // The long name sits in a method reference this time, so the check is tried on a record that is
  // not a type.
  methods.addMethodRef(method(methods, "kwtestWidget", std::string(247, 'm')));
  expectRefused(methods.build(), "longer than");
  // Just fitting: 250 characters with the prefix's 5.
  Hgl::Writer fits;
  fits.addType(classType(fits, "Rich." + std::string(245, 'n')));
  EXPECT_TRUE(loadWriter(fits, prefixed.get()));
}

// Uses everything a library made: names, fields of new instances, method
// signatures and bodies, references, static values, field references and
// strings. The sum keeps the reads from being optimised away.
size_t walk(DotNet::DotNetLibrary* library) {
  size_t sum = 0;
  Core::kwStringRef text;
  for (int i = 0; i < library->_ownedTypes->getCount(); ++i) {
    Core::kwBaseMeta* meta = library->_ownedTypes->getAt(i);
    if (meta == nullptr) continue;
    sum += std::strlen(meta->_name.c_str());
    auto* klass = dynamic_cast<Core::kwMetaObject*>(meta);
    // The cast gives null for metas that are not classes, which have no instances to make;
    // abstract classes are passed over for the same reason.
    if (klass == nullptr || klass->isAbstract()) continue;
    Core::kwObject* object = klass->createInstance(DotNet::getScriptPool());
    if (object == nullptr) continue;
    // Turning each field into text reads it through its own field kind, so a wrong offset or a bad
    // default in a damaged library is met here.
    for (int f = 0; f < klass->getMetaFieldCount(); ++f) {
      klass->getMetaField(f)->getFieldString(text, object, nullptr);
      sum += std::strlen(text.c_str());
    }
    // The instance is held by a raw pointer, so it has to be released by hand before the next
    // type.
    object->release();
  }
  for (DotNet::DotNetMethodDefinitionList* list : {library->_methodDefs, library->_methodRefs}) {
    for (int i = 0; i < list->getCount(); ++i) {
      DotNet::DotNetMethodDefinition* m = list->getAt(i);
      if (m == nullptr) continue;
      sum += static_cast<size_t>(m->_IL.getCount()) + static_cast<size_t>(m->getLocalCount());
      for (int p = 0; p < m->getParameterCount(); ++p) {
        DotNet::DotNetData::getTypeName(text, (*m->_parameters)[p]);
        sum += std::strlen(text.c_str());
      }
      // Follows the chain of linked definitions to its end, so a broken link is read as well; each
      // step adds one to the sum.
      for (DotNet::DotNetMethodDefinition* n = m->_next; n != nullptr; n = n->_next) ++sum;
    }
  }
  for (int i = 0; i < library->_staticFields->getCount(); ++i) {
    const DotNet::DotNetFieldDefinition& field = (*library->_staticFields)[i];
    sum += std::strlen(field.Name);
    field.Data.toString(text, nullptr);
    sum += std::strlen(text.c_str());
  }
  for (int i = 0; i < library->_fields->getCount(); ++i) sum += library->_fields->getAt(i) != nullptr ? 1 : 0;
  for (int i = 0; i < library->_referencedTypes->getCount(); ++i) {
    DotNet::DotNetData::getTypeName(text, (*library->_referencedTypes)[i]);
    sum += std::strlen(text.c_str());
  }
  // Steps of 7 do not follow string starts, so offsets in the middle of a string are asked for
  // too. 0x70000000 is the tag of a string token, and a null answer is passed over.
  for (uint32_t offset = 0; offset < static_cast<uint32_t>(library->_stringTable.getCount()); offset += 7) {
    if (const char* s = library->getString(0x70000000u | offset)) sum += std::strlen(s);
  }
  return sum;
}

TEST_F(CorruptLibrary, EveryTruncationIsRefused) {
  Core::kwReportCapture capture;
  // Runs from an empty image up to one that lacks only its last byte. A single capture spans all
  // sizes, so the number of reports is not checked here.
  for (size_t size = 0; size < rich.bytes.size(); ++size) {
    Image cut = rich;
    cut.truncate(size);
    ASSERT_FALSE(loadImage(cut, runtime.get())) << size;
  }
  // Checked once after all sizes: a single load that kept its owner of the shared spec would leave
  // the count above 1.
  EXPECT_EQ(spec->getOwnerCount(), 1);
}

// Random damage: whatever loads is used and released; nothing crashes.
TEST_F(CorruptLibrary, RandomDamageNeverCrashes) {
  Core::kwReportCapture capture;
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  uint32_t state = 12345;
  // A linear congruential generator that wraps at 32 bits. The low 8 bits are dropped because the
  // low bits of such a generator repeat after short periods, and the callers take small
  // remainders.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    Image damaged = rich;
    const int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits; ++e) {
      const uint32_t at = next() % static_cast<uint32_t>(damaged.bytes.size());
      const uint32_t kind = next() % 4;
      // The bound keeps the whole word inside the image, and rounding down to a multiple of 4 can
      // only move it back: 10 becomes 8. Close to the end, kind 0 falls through to a byte edit
      // like the other three kinds.
      if (kind == 0 && at + 4 <= damaged.bytes.size()) {
        damaged.setWord(at & ~3u, next() % 64);  // small numbers: counts and indices
      } else {
        damaged.setByte(at, static_cast<uint8_t>(next()));
      }
    }
    // Declared inside the loop, so a library that loads is released before the next round loads
    // another with the same type names.
    Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadImage(damaged, runtime.get());
    if (library) {
      ++loaded;
      EXPECT_GT(walk(library.get()), 0u);
    }
  }
  // Without a loaded library the walk would not have run at all and the test would pass without
  // trying it.
  EXPECT_GT(loaded, 0) << "some damage leaves a loadable library";
  // Covers both outcomes over all rounds: refused loads must have undone their ownership and
  // loaded ones must have given it back on release.
  EXPECT_EQ(spec->getOwnerCount(), 1);
}

}  // namespace
}  // namespace kwtest
