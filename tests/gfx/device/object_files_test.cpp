/*
 * Writes a directory holding a light, a shader constant and a surface to an object file, loads it
 * into a second directory and compares the fields. The binary and text tests run the same fixture
 * method and differ only in the extension, which picks both the saver and the file name. A further
 * test saves a device object, searches the raw bytes of the file for class names, and then loads
 * the file again. A report capture lives across each test, so problems reported while saving or
 * loading can fail it.
 */
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/file.h"
#include "core/io/objects/object_saver.h"
#include "tests/gfx/gfx_fixture.h"

// Graphics objects go to object files with their persistent fields only
// and come back with their runtime fields at the defaults.

namespace Gfx {
namespace {

class ObjectFilesTest : public GfxTest {
 protected:
  static Core::kwObjectDirectory* newDirectory() {
    return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  }
  // A memory file.
  static std::string path(const char* extension) { return std::string("ram:/gfx_objects.") + extension; }


  // The caller creates the capture first, so that it covers both the save and the load. A failed
  // ASSERT leaves only this method, and the caller's own check still runs afterwards.
  void roundTrip(const char* extension, Core::kwReportCapture& capture) {
    Core::kwObjectDirectory* out = newDirectory();
    auto* light = static_cast<kwOglInternalLight*>(kwOglInternalLight::getClassMetaSafe()->createInstance(nullptr));
    light->_type = KW_GFX_LIGHT_TYPE_SPOT;
    // The values set on the objects differ from those of new ones (a new light has 45 degrees and
    // index -1), so a field that was not carried through the file shows up as its default.
    light->_cutoffAngle = 30.0f;
    light->_glIndex = 3;
    auto* uniform = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
    uniform->_name.assign("kw_color_value");
    uniform->_parameterName.assign("u_color");
    uniform->_elementIndex = 2;
    // Set only to be lost: reading 0 after the load proves that 99 never reached the file. The
    // renderbuffer value 17 below plays the same part.
    uniform->_seqId = 99;
    auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(nullptr));
    surface->_width = 64;
    surface->_msaaType = KW_GFX_MULTISAMPLE_4X;
    surface->_renderbuffer = 17;
    surface->_texHandle = 5;
    out->addObject(light, nullptr, "light");
    out->addObject(uniform, nullptr, "uniform");
    out->addObject(surface, nullptr, "surface");
    // The creation references end here, and the objects live on through the directory, which must
    // still hold them when it is written.
    light->release();
    uniform->release();
    surface->release();
    const std::string file = path(extension);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    const int written = saver->write(out, file.c_str(), nullptr);
    // Reports of every severity fail the test here, warnings included. This comes before the check
    // of the result, because that ASSERT would leave the method without showing the texts.
    for (const auto& r : capture.reports()) ADD_FAILURE() << r.text;
    ASSERT_EQ(written, 0);
    Core::kwObjectRelease(out);

    Core::kwObjectDirectory* in = newDirectory();
    ASSERT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0);
    ASSERT_EQ(in->getObjectCount(), 3);
    // Objects are expected back in the order they were added, and each dynamic_cast gives null if
    // the loaded object has another class.
    auto* l = dynamic_cast<kwOglInternalLight*>(in->getObject(0));
    auto* u = dynamic_cast<kwGfxShaderConstant*>(in->getObject(1));
    auto* s = dynamic_cast<kwSurface*>(in->getObject(2));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(l->_type, KW_GFX_LIGHT_TYPE_SPOT);
    EXPECT_EQ(l->_cutoffAngle, 30.0f);
    EXPECT_EQ(l->_glIndex, 3);
    // Never set above, so this is the value a new light starts with.
    EXPECT_EQ(l->_direction.z, -1.0f);
    EXPECT_STREQ(u->_name.c_str(), "kw_color_value");
    EXPECT_STREQ(u->_parameterName.c_str(), "u_color");
    EXPECT_EQ(u->_elementIndex, 2u);
    EXPECT_EQ(u->_seqId, 0u);  // runtime only
    EXPECT_EQ(u->_cachedConstant, nullptr);
    EXPECT_EQ(s->_width, 64);
    EXPECT_EQ(s->_msaaType, KW_GFX_MULTISAMPLE_4X);
    EXPECT_EQ(s->_texHandle, 5);
    EXPECT_EQ(s->_renderbuffer, 0u);  // GL names are runtime only
    Core::kwObjectRelease(in);
  }
};

TEST_F(ObjectFilesTest, BinaryRoundTrip) {
  Core::kwReportCapture capture;
  roundTrip("kwb", capture);
  // The method reads the reports only up to the end of the write, so this count is what catches
  // errors raised by the load.
  EXPECT_EQ(capture.count(Core::kError), 0);
}

TEST_F(ObjectFilesTest, TextRoundTrip) {
  Core::kwReportCapture capture;
  roundTrip("kwx", capture);
  EXPECT_EQ(capture.count(Core::kError), 0);
}

TEST_F(ObjectFilesTest, AVisualContextIsWrittenAsTheBaseClass) {
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* out = newDirectory();
  Core::kwObject* device = kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr);
  out->addObject(device, nullptr, "device");
  device->release();
  const std::string file = path("kwb");
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwb")->write(out, file.c_str(), nullptr), 0);
  Core::kwObjectRelease(out);
  Core::kwFile in;
  ASSERT_EQ(in.open(file.c_str(), Core::kwFile::kModeRead), 0);
  std::string text(static_cast<size_t>(in.getSize()), '\0');
  // Cuts the buffer to the number of bytes actually read, so the searches below see file content
  // only.
  text.resize(static_cast<size_t>(in.read(text.data(), text.size())));
  in.close();
  EXPECT_NE(text.find("kwBaseVisualContext"), std::string::npos);
  // The base name does not contain this one, since "Base" stands between "kw" and "VisualContext";
  // the search therefore finds only a genuine mention of the derived class.
  EXPECT_EQ(text.find("kwVisualContext"), std::string::npos);
  EXPECT_EQ(text.find("kwPlatformVisualContext"), std::string::npos);
  // Loading it back makes the platform's device.
  Core::kwObjectDirectory* loaded = newDirectory();
  ASSERT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
  ASSERT_EQ(loaded->getObjectCount(), 1);
  EXPECT_TRUE(loaded->getObject(0)->isOfType(kwBaseVisualContext::getClassMetaSafe()));
  Core::kwObjectRelease(loaded);
  // Unlike the round trips, only errors count here, and the first one is enough.
  for (const auto& r : capture.reports()) if (r.severity == Core::kError) { ADD_FAILURE() << r.text; break; }
}

}  // namespace
}  // namespace Gfx
