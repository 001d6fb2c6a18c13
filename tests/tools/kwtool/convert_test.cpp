#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/storage_catalogue.h"
#include "core/object/meta/named_object.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "core/utils/data_binding.h"
#include "tools/kwtool/convert_command.h"
#include "tools/kwtool/object_system_start.h"

// "kwtool convert" run in the test's process: a level far larger than the
// sample converts whole, and one that runs its pool dry writes nothing and
// fails once.

namespace {

class KwtoolConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kwtool_convert_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  // A level of `count` root entities, each with a component table and a
  // level-parameters component.
  std::string writeLevel(int count) {
    const std::string path = root + "/big.kwx";
    std::ofstream out(path);
    out << "<kwx>\n";
    for (int i = 0; i < count; ++i) {
      out << "<object refname=\"e" << i << "\" type=\"Entity\" root=\"true\"><var name=\"_name\" value=\"e" << i
          << "\"/><var name=\"_components\" ref=\"this.t" << i << "\"/></object>\n"
          << "<object refname=\"t" << i << "\" type=\"ComponentHashTable\" count=\"1\"><dictitem key=\"0\" ref=\"this.c"
          << i << "\"/></object>\n"
          << "<object refname=\"c" << i << "\" type=\"LevelParamsComponent\"/>\n";
    }
    out << "</kwx>\n";
    return path;
  }
  int convert(const std::string& in, const std::string& out) {
    std::vector<std::string> words{in, out};
    std::vector<char*> argv{words[0].data(), words[1].data()};
    return kwtoolConvertCommand(2, argv.data());
  }

  std::string root;
};

TEST_F(KwtoolConvert, ALargeLevelConvertsWhole) {
  const std::string in = writeLevel(20000);
  const std::string out = root + "/big.kwz";
  testing::internal::CaptureStdout();
  EXPECT_EQ(convert(in, out), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(": 20000 objects"), std::string::npos) << printed;  // every root
  EXPECT_EQ(access(out.c_str(), F_OK), 0);
}

// UI scenes that hold each other through their templates (two templates
// instancing each other, and a scene instancing the scene it lies in) form
// rings of references: the conversion frees them all the same.
TEST_F(KwtoolConvert, UIScenesThatAreTemplatesOfEachOtherAreFreed) {
  const std::string in = root + "/rings.kwx";
  {
    std::ofstream out(in);
    out << "<kwx>\n"
           "<object refname=\"ringA\" type=\"TrellisScene\" root=\"true\">"
           "<var name=\"_instanceOriginal\" ref=\"this.ringB\"/></object>\n"
           "<object refname=\"ringB\" type=\"TrellisScene\" root=\"true\">"
           "<var name=\"_instanceOriginal\" ref=\"this.ringA\"/></object>\n"
           "<object refname=\"outer\" type=\"TrellisScene\" root=\"true\">"
           "<var name=\"_children\" ref=\"this.outerChildren\"/></object>\n"
           "<object refname=\"outerChildren\" type=\"TrellisVisualList\" count=\"1\">"
           "<listitem ref=\"this.middle\"/></object>\n"
           "<object refname=\"middle\" type=\"TrellisScene\">"
           "<var name=\"_children\" ref=\"this.middleChildren\"/></object>\n"
           "<object refname=\"middleChildren\" type=\"TrellisVisualList\" count=\"1\">"
           "<listitem ref=\"this.again\"/></object>\n"
           "<object refname=\"again\" type=\"TrellisScene\">"
           "<var name=\"_instanceOriginal\" ref=\"this.outer\"/></object>\n"
           "</kwx>\n";
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = convert(in, root + "/rings.kwz");
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << reported;
  EXPECT_NE(printed.find("rings.kwz: "), std::string::npos) << printed;
  EXPECT_EQ(reported.find("still allocated"), std::string::npos) << reported;
}

// A file a level depends on lives in the game's data root, which the tool
// does not see: the converted level still names it (name and path).
TEST_F(KwtoolConvert, ADependencyThatCannotBeOpenedIsKeptByNameAndPath) {
  const std::string in = root + "/level.kwx";
  {
    std::ofstream out(in);
    out << "<kwx>\n<dependency name=\"cube\" path=\"models:/cube/cube.kwz\"/>\n"
        << "<object refname=\"e\" type=\"Entity\" root=\"true\"><var name=\"_name\" value=\"e\"/></object>\n</kwx>\n";
  }
  // (The Core starts once per process: one conversion per test.)
  const std::string out = root + "/level_out.kwz";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(convert(in, out), 0);
  testing::internal::GetCapturedStdout();
  const std::string error = testing::internal::GetCapturedStderr();
  std::ifstream written(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("models:/cube/cube.kwz"), std::string::npos) << error;
  EXPECT_NE(bytes.find("cube"), std::string::npos);
}

// Channel groups that list each other convert as they are; the loops are
// refused (reported) when the tool lets the objects go, so that nothing
// stays allocated.
TEST_F(KwtoolConvert, ChannelGroupsThatListEachOtherAreLetGo) {
  const std::string in = root + "/groups.kwx";
  {
    std::ofstream out(in);
    out << "<kwx>\n"
        << "<object refname=\"master\" type=\"CChannelGroup\" root=\"true\"><var name=\"_name\" value=\"master\"/>"
        << "<var name=\"_grpList\" ref=\"this.m\"/></object>\n"
        << "<object refname=\"m\" type=\"CChannelGroupList\" count=\"2\"><listitem ref=\"this.sfx\"/>"
        << "<listitem ref=\"this.master\"/></object>\n"
        << "<object refname=\"sfx\" type=\"CChannelGroup\" root=\"true\"><var name=\"_name\" value=\"sfx\"/>"
        << "<var name=\"_grpList\" ref=\"this.s\"/></object>\n"
        << "<object refname=\"s\" type=\"CChannelGroupList\" count=\"1\"><listitem ref=\"this.master\"/></object>\n"
        << "</kwx>\n";
  }
  const std::string out = root + "/groups.kwz";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(convert(in, out), 0);
  testing::internal::GetCapturedStdout();
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("which is itself or holds it"), std::string::npos) << error;
  EXPECT_EQ(error.find("still allocated"), std::string::npos) << error;
  std::ifstream written(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("sfx"), std::string::npos) << "written before the loops were refused";
}

// The Default pool made small on purpose: the first failed allocation fails
// the whole conversion with one summary, and no file is written.
TEST_F(KwtoolConvert, AnAllocationFailureFailsTheConversionAndWritesNothing) {
  Core::kwMemoryStartupValues& memory = Core::kwGetMemoryStartupValues();
  memory.defaultPoolClassName = "kwHeapMemoryPool";
  memory.defaultPoolSize = size_t{2} << 20;
  const std::string in = writeLevel(20000);
  const std::string out = root + "/big.kwz";
  testing::internal::CaptureStderr();
  EXPECT_EQ(convert(in, out), 1);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  EXPECT_NE(error.find("allocations failed while converting"), std::string::npos) << error.substr(0, 2000);
  EXPECT_NE(error.find("is not written"), std::string::npos);
  // One summary, not a line per object.
  int lines = 0;
  for (char c : error) lines += c == '\n' ? 1 : 0;
  EXPECT_LE(lines, 4) << error.substr(0, 2000);
}

// Converted to a document again, a handle to an object of the file stays
// relative to the file ("this."), whichever form the source gave it.
TEST_F(KwtoolConvert, HandlesToTheFilesOwnObjectsStayRelativeInADocument) {
  const std::string in = root + "/own.kwx";
  {
    std::ofstream out(in);
    out << "<kwx>\n<object refname=\"target\" type=\"kwNamedObject\" root=\"true\"/>\n"
           "<object refname=\"a\" type=\"kwDataBindingEntity\" root=\"true\"><var name=\"_objectHandle\" "
           "value=\"this.target\"/></object>\n"
           "<object refname=\"b\" type=\"kwDataBindingEntity\" root=\"true\"><var name=\"_objectHandle\" "
           "value=\"copy.target\"/></object>\n"
           "<object refname=\"c\" type=\"kwDataBindingEntity\" root=\"true\"><var name=\"_objectHandle\" "
           "value=\"elsewhere.target\"/></object>\n</kwx>\n";
  }
  const std::string out = root + "/copy.kwx";
  testing::internal::CaptureStdout();
  EXPECT_EQ(convert(in, out), 0);
  testing::internal::GetCapturedStdout();
  std::ifstream written(out);
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  const std::string own = "ref=\"this.target\"";
  size_t relative = 0;
  for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1)) ++relative;
  EXPECT_EQ(relative, 2u) << text;
  EXPECT_NE(text.find("ref=\"elsewhere.target\""), std::string::npos) << text;
}

#ifdef KW_TOOL_PATH
// Handles to objects of the same file, written "this.x" or with the file's
// own name, name those objects once the converted file is loaded as the game
// loads it (through the stream manager, under its file name). The built tool
// converts, so that this process starts the Core once, for the load.
TEST_F(KwtoolConvert, HandlesToTheFilesOwnObjectsResolveOnceLoaded) {
  const std::string in = root + "/own.kwx";
  {
    std::ofstream out(in);
    out << "<kwx>\n<object refname=\"target\" type=\"kwNamedObject\" root=\"true\"><var name=\"_name\" value=\"aim\"/>"
           "</object>\n"
           "<object refname=\"byThis\" type=\"kwDataBindingEntity\" root=\"true\"><var name=\"_objectHandle\" "
           "value=\"this.target\"/></object>\n"
           "<object refname=\"byName\" type=\"kwDataBindingEntity\" root=\"true\"><var name=\"_objectHandle\" "
           "ref=\"own.target\"/></object>\n"
           "<object refname=\"outside\" type=\"kwDataBindingEntity\" root=\"true\"><var name=\"_objectHandle\" "
           "value=\"elsewhere.target\"/></object>\n</kwx>\n";
  }
  const std::string out = root + "/own.kwz";
  const std::string command = std::string(KW_TOOL_PATH) + " convert " + in + " " + out + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream written(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());

  ASSERT_EQ(kwtool::startObjectSystem(bytes.size()), 0);
  Core::kwRegisterStorageCatalogue();
  Core::kwRegisterKWZClasses();
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->addMemoryFile("ram:/own.kwz", bytes.data(), static_cast<uint32_t>(bytes.size()), true), 0);
  Core::kwObjectStreamManager* streams = Core::kwObjectStreamManager::getInstance();
  Core::kwObjectDirectory* loaded = streams->load("ram:/own.kwz", Core::kBlocking, nullptr);
  ASSERT_NE(loaded, nullptr);
  Core::kwObject* target = loaded->getObjectByName("target");
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->isOfType(Core::kwNamedObject::getClassMetaSafe()));
  EXPECT_STREQ(static_cast<Core::kwNamedObject*>(target)->_name.c_str(), "aim");
  for (const char* name : {"byThis", "byName", "outside"}) {
    SCOPED_TRACE(name);
    Core::kwObject* found = loaded->getObjectByName(name);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->isOfType(Utils::kwDataBindingEntity::getClassMetaSafe()));
    Core::kwHandle& handle = static_cast<Utils::kwDataBindingEntity*>(found)->_objectHandle;
    ASSERT_FALSE(handle.isNull());
    // A handle to another file's object stays by its name, unbound here.
    EXPECT_EQ(handle.getObject(), std::string(name) == "outside" ? nullptr : target) << handle.toString().c_str();
  }
  loaded->release();
  streams->unloadByPath("ram:/own.kwz");
  files->removeMemoryFile("ram:/own.kwz");
  kwtool::stopObjectSystem();
}
#endif

}  // namespace

#ifdef KW_SCRIPTS_DIR
namespace {

// A level whose components are script classes converts with the game's
// script libraries loaded (--scripts), and only with them; a library that
// does not load stops the conversion.
class KwtoolConvertScripts : public KwtoolConvert {
 protected:
  std::string writeScriptLevel() {
    const std::string path = root + "/scripted.kwx";
    std::ofstream out(path);
    out << "<kwx>\n<object refname=\"e\" type=\"Entity\" root=\"true\"><var name=\"_components\" ref=\"this.t\"/></object>\n"
           "<object refname=\"t\" type=\"ComponentHashTable\" count=\"2\"><dictitem key=\"Sample.Starter\" "
           "ref=\"this.s\"/><dictitem key=\"Sample.Listener\" ref=\"this.l\"/></object>\n"
           "<object refname=\"s\" type=\"Sample.Starter\"/>\n<object refname=\"l\" type=\"Sample.Listener\"/>\n</kwx>\n";
    return path;
  }
  int convertWith(const std::string& scripts, const std::string& in, const std::string& out) {
    std::vector<std::string> words{"--scripts", scripts, in, out};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return kwtoolConvertCommand(static_cast<int>(argv.size()), argv.data());
  }
  static std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// (The Core starts once per process: one conversion per test.)
TEST_F(KwtoolConvertScripts, ScriptComponentsConvertWithTheLibrariesLoaded) {
  const std::string in = writeScriptLevel();
  const std::string out = root + "/scripted.kwz";
  testing::internal::CaptureStdout();
  EXPECT_EQ(convertWith(KW_SCRIPTS_DIR, in, out), 0);
  testing::internal::GetCapturedStdout();
  const std::string written = fileText(out);
  EXPECT_NE(written.find("Sample.Starter"), std::string::npos);
  EXPECT_NE(written.find("Sample.Listener"), std::string::npos);
}

TEST_F(KwtoolConvertScripts, WithoutTheLibrariesTheScriptClassesAreUnknown) {
  const std::string in = writeScriptLevel();
  const std::string out = root + "/scripted.kwz";
  testing::internal::CaptureStderr();
  EXPECT_EQ(convert(in, out), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Sample.Starter"), std::string::npos) << said;
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
}

TEST_F(KwtoolConvertScripts, ALibraryThatDoesNotLoadStopsTheConversion) {
  const std::string in = writeScriptLevel();
  const std::string out = root + "/scripted.kwz";
  const std::string damaged = root + "/scripts";
  ASSERT_EQ(std::system(("mkdir -p " + damaged + " && cp " KW_SCRIPTS_DIR "/*.hgl " + damaged).c_str()), 0);
  const std::string scripts = fileText(damaged + "/scripts.hgl");
  ASSERT_GT(scripts.size(), 64u);
  std::ofstream(damaged + "/scripts.hgl", std::ios::binary | std::ios::trunc) << scripts.substr(0, scripts.size() / 2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(convertWith(damaged, in, out), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("scripts.hgl' could not be loaded"), std::string::npos) << said;
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace
#endif
