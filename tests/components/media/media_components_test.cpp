/*
 * Checks the media components from their class descriptions to their behaviour at run time:
 * movies, sound sources and banks, and the UI domain loader. The fixture starts the core and the
 * movie module for each test; objects are made through their metas and released by the test. Some
 * tests write objects to a ram file and load them back to see which fields persist. Others drive a
 * component by hand through onInitialize, onStart, onUpdate and onDeinitialize, with two small
 * codec classes standing in for a real movie decoder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audio/sound/sound_data.h"
#include "audio/sound/sound_system.h"
#include "components/input/input_services.h"
#include "components/media/media_components.h"
#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/registration/framework_classes.h"
#include "movie/player/movie_registration.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_nodes.h"
#include "tests/support/report_capture.h"
#include "core/runtime/platform/device_kind.h"
#include "ui/framework/ui_system.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class MediaComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Storage services go in before the core starts; the movie module comes last, as its classes
    // are registered with a running core.
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Movie::kwRegisterMovieModule();
  }
  void TearDown() override { Core::kwCoreShutdown(); }

  template <class T>
  static T* make() {
    // Goes through the class meta, the way a loader makes objects. The caller owns the one
    // reference and must release it.
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  static Core::kwObjectDirectory* newDirectory() {
    return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  }
  static std::string readAll(const std::string& path) {
    Core::kwFile in;
    // A file that does not open reads as empty. A search that expects a name to be absent would
    // then pass, so the tests also look for a name that must be there.
    if (in.open(path.c_str(), Core::kwFile::kModeRead) != 0) return {};
    std::string bytes(static_cast<size_t>(in.getSize()), '\0');
    in.read(bytes.data(), bytes.size());
    return bytes;
  }
};

TEST_F(MediaComponents, ANewMovieComponentHasItsPlayerMessageAndModelAndItsDefaults) {
  MovieComponent* movie = make<MovieComponent>();
  ASSERT_NE(movie, nullptr);
  EXPECT_NE(movie->_moviePlayer, nullptr);
  EXPECT_NE(movie->_movieCompleteMessage, nullptr);
  EXPECT_NE(movie->_model, nullptr);
  EXPECT_EQ(movie->_movieInfo, nullptr);
  EXPECT_EQ(movie->_movieCount, 3);
  EXPECT_EQ(movie->_volume, 100);
  EXPECT_EQ(movie->_currentIndex, 0);
  EXPECT_TRUE(movie->_autoplay);
  EXPECT_FALSE(movie->_addedToRenderer);
  EXPECT_STREQ(movie->_codec.c_str(), "kwBinkMovieCodec");
  EXPECT_STREQ(movie->_modelClass.c_str(), "hud");
  EXPECT_STREQ(movie->_soundGroup.c_str(), "VolGrp_SFX");
  // Together with the count of 3 above: the count is a limit and does not promise that there are
  // names.
  EXPECT_TRUE(movie->_movieFileName1.isEmpty());
  movie->release();

  Core::kwMetaObject* meta = MovieComponent::getClassMetaSafe();
  EXPECT_EQ(meta->getParent(), Component::getClassMetaSafe());
  // The fields after the component's own, in order.
  const char* const fields[] = {"_movieFileName1", "_movieFileName2", "_movieFileName3", "_movieCount",
                                "_modelClass", "_soundGroup", "_codec", "_autoplay", "_movieCompleteMessage",
                                "_moviePlayer", "_volume", "_currentIndex", "_addedToRenderer", "_movieInfo",
                                "_model"};
  // Inherited fields come first in a meta, so the component's own start at the parent's count. The
  // total is asserted before the loop, which keeps the indices in range.
  const int first = Component::getClassMetaSafe()->getMetaFieldCount();
  ASSERT_EQ(meta->getMetaFieldCount(), first + 15);
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(meta->getMetaField(first + i)->_fieldName.c_str(), fields[i]);

  // The file names are no file dependencies; the class is not translated.
  for (const char* name : {"_movieFileName1", "_movieFileName2", "_movieFileName3"}) {
    // Here the attribute is present and says false, which is different from having none, as the
    // codec field below does.
    auto* attribute = static_cast<FileDependencyAttribute*>(Core::kwFindAttributeIn(
        meta->getMetaFieldByName(name)->getAttributes(), FileDependencyAttribute::getClassMetaSafe()));
    ASSERT_NE(attribute, nullptr) << name;
    EXPECT_FALSE(attribute->_value) << name;
  }
  EXPECT_EQ(Core::kwFindAttributeIn(meta->getMetaFieldByName("_codec")->getAttributes(),
                                    FileDependencyAttribute::getClassMetaSafe()),
            nullptr);
  auto* localize = static_cast<LocalizeAttribute*>(
      Core::kwFindAttributeIn(meta->getAttributes(), LocalizeAttribute::getClassMetaSafe()));
  ASSERT_NE(localize, nullptr);
  EXPECT_FALSE(localize->_value);
  EXPECT_EQ(MovieCompleteMessage::getClassMetaSafe()->getParent(), Message::getClassMetaSafe());
}

TEST_F(MediaComponents, TheSoundComponentsCarryTheirFieldsAndTheMovieModuleItsEnums) {
  Core::kwMetaObject* bank = SoundBankComponent::getClassMetaSafe();
  Core::kwMetaField* list = bank->getMetaFieldByName("_soundBankList");
  ASSERT_NE(list, nullptr);
  // The list and both sound handles carry the same deep copy kind; whether a field is saved is a
  // separate setting, checked further down.
  EXPECT_EQ(list->getDeepCopyKind(), 1u);
  SoundBankComponent* banks = make<SoundBankComponent>();
  EXPECT_NE(banks->_soundBankList, nullptr);  // constructed
  banks->release();
  // Equal counts mean that the listener adds no field of its own.
  EXPECT_EQ(SoundListenerComponent::getClassMetaSafe()->getMetaFieldCount(),
            Component::getClassMetaSafe()->getMetaFieldCount());
  EXPECT_EQ(SoundBankList::getClassMetaSafe()->getParent(), Core::kwObjectList::getClassMetaSafe());

  Core::kwMetaObject* source = SoundSourceComponent::getClassMetaSafe();
  EXPECT_EQ(source->getMetaFieldByName("_soundHandle")->getDeepCopyKind(), 1u);
  EXPECT_TRUE(source->getMetaFieldByName("_soundHandle")->isPersistent());
  EXPECT_EQ(source->getMetaFieldByName("_soundInstanceHandle")->getDeepCopyKind(), 1u);
  // The sound to play is part of the saved data; the instance now playing exists only at run time.
  EXPECT_FALSE(source->getMetaFieldByName("_soundInstanceHandle")->isPersistent());

  EXPECT_NE(Core::kwFindMetaObject("Movie::kwMoviePlayer"), nullptr);
  EXPECT_NE(Core::kwFindMetaObject("Movie::kwMovieInfo"), nullptr);
  struct Case {
    const char* name;
    Core::kwMetaEnum* (*get)();
    int count;
  };
  for (const Case& c : {Case{"KW_MOVIE_SIZE", &Movie::getKW_MOVIE_SIZEMetaEnum, 3},
                        Case{"KW_MOVIE_AUDIO_TYPE", &Movie::getKW_MOVIE_AUDIO_TYPEMetaEnum, 3},
                        Case{"KW_MOVIE_STATE", &Movie::getKW_MOVIE_STATEMetaEnum, 7},
                        Case{"KW_MOVIE_TYPE", &Movie::getKW_MOVIE_TYPEMetaEnum, 4}}) {
    // The lookup by name must give the very object the getter returns, not an equal copy.
    EXPECT_EQ(Core::kwFindMetaEnum(c.name), c.get()) << c.name;
    EXPECT_EQ(c.get()->getCount(), c.count) << c.name;
  }
  // Starts at a value other than the expected one, so a lookup that writes nothing is noticed. A
  // return of 0 means the name was found.
  int32_t loaded = -1;
  EXPECT_EQ(Movie::getKW_MOVIE_STATEMetaEnum()->getValueForName("KW_MOVIE_LOADED", &loaded), 0);
  EXPECT_EQ(loaded, 6);
}

TEST_F(MediaComponents, AMovieRecordCarriesItsFieldsAndSavesWithoutTheTransientOnes) {
  Core::kwMetaObject* meta = Movie::kwMovieInfo::getClassMetaSafe();
  EXPECT_EQ(meta->getParent(), Core::kwInfo::getClassMetaSafe());
  const char* const order[] = {"_path", "_fileOffset", "_type", "_loop", "_width", "_height", "_audioChannel",
                               "_audioVolume", "_externalAudioVolume", "_minificationFilter",
                               "_magnificationFilter", "_codecType", "_codec", "_state", "_sceneInfo", "_runtimeTextures", "_userdata", "_displaySizeMode",
                               "_userWidth", "_userHeight", "_userXOffset", "_userYOffset", "_audioType", "_depth",
                               "_bufferSize", "_maxIoBytesPerSecond", "_bufferMemoryPool", "_data", "_block",
                               "_stereo3D"};
  std::vector<std::string> own;
  // Keeps only the fields declared by this class, so a change in the parent does not upset the
  // comparison.
  for (int i = 0; i < meta->getMetaFieldCount(); ++i)
    if (meta->getMetaField(i)->getParentMetaObject() == meta) own.push_back(meta->getMetaField(i)->_fieldName.c_str());
  // Compares names, number and order in one step.
  EXPECT_EQ(own, std::vector<std::string>(std::begin(order), std::end(order)));
  for (const char* transient :
       {"_externalAudioVolume", "_codec", "_sceneInfo", "_runtimeTextures", "_userdata", "_bufferMemoryPool", "_data"})
    EXPECT_FALSE(meta->getMetaFieldByName(transient)->isPersistent()) << transient;

  auto* movie = make<Movie::kwMovieInfo>();
  EXPECT_EQ(movie->_width, -1);
  EXPECT_EQ(movie->_audioVolume, -1);
  EXPECT_EQ(movie->_bufferSize, -1);
  EXPECT_EQ(movie->_displaySizeMode, Movie::KW_MOVIE_SIZE_FILE);
  EXPECT_EQ(movie->_block, Movie::kBlocking);
  EXPECT_EQ(movie->getState(), Movie::KW_MOVIE_PAUSE);
  movie->_path.assign("movies:/intro.bik");
  movie->_codecType.assign("kwBinkMovieCodec");
  movie->_loop = true;
  movie->_audioType = Movie::KW_MOVIE_AUDIO_TYPE_5POINT1;
  movie->_depth = 0.5f;
  // Given a value different from its default on purpose: after loading it must be 0, which proves
  // that 77 never went through the file.
  movie->_externalAudioVolume = 77;
  // Set up before the save, so that it catches reports from both writing and loading.
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* out = newDirectory();
  out->addObject(movie, nullptr, "intro");
  // The directory holds the record from here on; releasing the directory after the save lets go of
  // it, so the checks below look at a newly loaded object.
  movie->release();
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, "ram:/movie_record.kwx", nullptr), 0);
  Core::kwObjectRelease(out);
  const std::string bytes = readAll("ram:/movie_record.kwx");
  // The text form spells out field names, so a search in the bytes shows what was written. This
  // hit also proves that the file was read at all.
  EXPECT_NE(bytes.find("_codecType"), std::string::npos);
  EXPECT_EQ(bytes.find("_externalAudioVolume"), std::string::npos);
  Core::kwObjectDirectory* in = newDirectory();
  ASSERT_EQ(in->load("ram:/movie_record.kwx", Core::kBlocking, nullptr), 0);
  // Gives null when the file produced an object of another class, which the next line catches.
  auto* loaded = dynamic_cast<Movie::kwMovieInfo*>(in->getObject(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->_path.c_str(), "movies:/intro.bik");
  EXPECT_STREQ(loaded->_codecType.c_str(), "kwBinkMovieCodec");
  EXPECT_TRUE(loaded->_loop);
  EXPECT_EQ(loaded->_audioType, Movie::KW_MOVIE_AUDIO_TYPE_5POINT1);
  EXPECT_FLOAT_EQ(loaded->_depth, 0.5f);
  EXPECT_EQ(loaded->_externalAudioVolume, 0);
  EXPECT_EQ(loaded->_width, -1);
  Core::kwObjectRelease(in);
  for (const auto& r : capture.reports())
    if (r.severity <= Core::kError) ADD_FAILURE() << r.text;
}

TEST_F(MediaComponents, ASavedSoundSourceComponentLeavesOutItsInstanceHandle) {
  // Runs once for the text form and once for the binary form; the capture is inside the loop, so
  // each form answers for its own reports.
  for (const char* extension : {"kwx", "kwb"}) {
    Core::kwReportCapture capture;
    SoundSourceComponent* source = make<SoundSourceComponent>();
    source->_playOnStart = true;
    // The handle is filled from text although the test registers no object under that name. A
    // handle can be non-null without leading to anything.
    source->_soundHandle.fromString("uiSounds.click");
    ASSERT_FALSE(source->_soundHandle.isNull());
    // Copied by value because the source is released before the comparison with the loaded handle.
    const Core::kwHandle savedSound = source->_soundHandle;
    source->_soundInstanceHandle.fromString("playingInstances.firstClick");
    ASSERT_FALSE(source->_soundInstanceHandle.isNull());
    MovieComponent* movie = make<MovieComponent>();
    movie->_movieFileName2 = Core::kwStringRef("movies:/intro.bik");
    movie->_volume = 40;
    Core::kwObjectDirectory* out = newDirectory();
    out->addObject(source, nullptr, "source");
    out->addObject(movie, nullptr, "movie");
    source->release();
    movie->release();
    const std::string file = std::string("ram:/media_components.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    Core::kwObjectRelease(out);
    const std::string bytes = readAll(file);
    if (std::string(extension) == "kwx") {  // the binary form names its fields by hash
      EXPECT_NE(bytes.find("_playOnStart"), std::string::npos);
      EXPECT_EQ(bytes.find("_soundInstanceHandle"), std::string::npos);
    }
    // Handle names are stored as text in both forms, so this pair of searches works for the binary
    // file too: the sound's namespace is there and the instance's is not.
    EXPECT_NE(bytes.find("uiSounds"), std::string::npos) << extension;
    EXPECT_EQ(bytes.find("playingInstances"), std::string::npos) << extension;

    Core::kwObjectDirectory* in = newDirectory();
    ASSERT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0) << extension;
    ASSERT_EQ(in->getObjectCount(), 2) << extension;
    // Objects come back in the order in which they were added: source first, then movie.
    auto* s = dynamic_cast<SoundSourceComponent*>(in->getObject(0));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->_playOnStart);
    EXPECT_FALSE(s->_soundHandle.isNull());
    EXPECT_EQ(s->_soundHandle, savedSound);
    EXPECT_TRUE(s->_soundInstanceHandle.isNull());
    auto* m = dynamic_cast<MovieComponent*>(in->getObject(1));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->_movieFileName2.c_str(), "movies:/intro.bik");
    EXPECT_EQ(m->_volume, 40);
    // A loaded component has a player and a model just like a new one, so it can be initialised
    // straight away.
    EXPECT_NE(m->_moviePlayer, nullptr);
    EXPECT_NE(m->_model, nullptr);
    Core::kwObjectRelease(in);
    for (const auto& r : capture.reports()) {
      if (r.severity <= Core::kError) ADD_FAILURE() << extension << ": " << r.text;
    }
  }
}

// The framework's class list registers the components once their
// registration is installed, and nothing but its own entries is taken.
TEST_F(MediaComponents, TheFrameworkClassListTakesTheInstalledRegistrations) {
  // Must come before the loop below, which expects a built class and a meta for every media name.
  registerMediaComponentClasses();
  // Both calls are refused with false; the return value is the only sign of it.
  EXPECT_FALSE(installFrameworkClass("CameraComponent", &SoundSourceComponent::getClassMetaSafe));
  EXPECT_FALSE(installFrameworkClass("NoSuchClass", &SoundSourceComponent::getClassMetaSafe));
  int found = 0;
  for (int i = 0; i < getFrameworkClassCount(); ++i) {
    const std::string name = getFrameworkClassName(i);
    for (const char* media : {"SoundSourceComponent", "SoundListenerComponent", "SoundBankComponent", "SoundBankList",
                              "MovieComponent", "MovieCompleteMessage", "TrellisDomainLoaderComponent"}) {
      if (name != media) continue;
      // Counts the matches over the whole list, so a missing name and one listed twice would both
      // show as a number other than 7.
      ++found;
      EXPECT_TRUE(isFrameworkClassBuilt(i)) << media;
      Core::kwMetaObject* meta = getFrameworkClassMeta(i);
      ASSERT_NE(meta, nullptr) << media;
      EXPECT_STREQ(meta->getName().c_str(), media);
    }
  }
  EXPECT_EQ(found, 7);  // the binding class needs the script runtime
}

TEST_F(MediaComponents, MovieFilesTakeTheDevicesSize) {
  struct Case {
    int device;
    const char* file;
  };
  for (const Case& c : {Case{Core::KW_CORE_DEVICE_IPODTOUCH4, "movies:/intro_25.bik"},
                        {Core::KW_CORE_DEVICE_IPHONE4, "movies:/intro_25.bik"},
                        {Core::KW_CORE_DEVICE_IPAD, "movies:/intro_50.bik"},
                        {Core::KW_CORE_DEVICE_IPAD2, "movies:/intro_100.bik"}}) {
    // The name is put in lower case and its size mark replaced: _100 becomes _25 on the first two
    // devices and _50 on the third, and stays on the last.
    EXPECT_EQ(MovieComponent::movieFileNameFor("Movies:/INTRO_100.BIK", c.device), c.file) << c.device;
  }
  MovieComponent* movie = make<MovieComponent>();
  movie->_movieFileName1 = Core::kwStringRef("a_100.bik");
  // Indices start at 0, so 3 is past the last of the three names and 1 is the second. Both give an
  // empty name, which the sequence takes as nothing to play.
  EXPECT_EQ(movie->movieFileName(3), "");
  EXPECT_EQ(movie->movieFileName(1), "");  // no second name
  movie->release();
}

}  // namespace

// A codec class that opens nothing: the player marks its movies ended.
class kwTestFailingCodec : public Movie::kwMovieCodec {
  // Overrides nothing, so opening a movie gets the base class's answer. A component picks the
  // class by the name in its _codec field.
  KW_CLASS(kwTestFailingCodec, Movie::kwMovieCodec, KW_NO_FIELDS)
  kwTestFailingCodec() = default;
};
KW_REGISTER_CLASS(kwTestFailingCodec, KW_NO_FIELDS)

// A codec class whose movies open at once and get a scene: a bare
// attribute set, rebuilt on request.
class kwTestSceneCodec : public Movie::kwMovieCodec {
  KW_CLASS(kwTestSceneCodec, Movie::kwMovieCodec, KW_NO_FIELDS)
  kwTestSceneCodec() = default;
  // Lets a test declare all scenes outdated. It is static and outlives the test, so whoever clears
  // it has to set it back.
  static inline bool sceneValid = true;
  // Reports the movie as loaded within the call, so the player can go on to build the scene
  // without waiting for a file.
  bool openMovie(Movie::kwMovieInfo* movie, Movie::kwBlockingType) override {
    movie->_width = movie->_height = 4;
    movie->setState(Movie::KW_MOVIE_LOADED);
    return true;
  }
  // Both members are cleared as well as released, so a second close or a later createScene finds
  // null and not a freed object.
  bool closeMovie(Movie::kwMovieInfo* movie) override {
    Core::kwObjectReleaseAndClear(movie->_sceneInfo);
    Core::kwObjectReleaseAndClear(movie->_runtimeTextures);
    return true;
  }
  bool startMovie(Movie::kwMovieInfo* movie) override {
    movie->setState(Movie::KW_MOVIE_PLAY);
    return true;
  }
  // Stores whichever state the player asks for, so this one call serves more than plain pausing.
  bool pauseMovie(Movie::kwMovieInfo* movie, Movie::KW_MOVIE_STATE state) override {
    movie->setState(state);
    return true;
  }
  bool createScene(Movie::kwMovieInfo* movie, int, int, bool) override {
    // The new scene and its root are made while the old scene is still held, so the new root
    // cannot land on the old one's address. The test that compares the two pointers depends on
    // this order.
    auto* scene = static_cast<Sg::kwSceneInfo*>(Sg::kwSceneInfo::getClassMetaSafe()->createInstance(nullptr));
    auto* root = static_cast<Sg::kwAttrSet*>(Sg::kwAttrSet::getClassMetaSafe()->createInstance(nullptr));
    scene->setSceneGraph(root);
    // The scene keeps the root; only the reference from creation is given up.
    root->release();
    Core::kwObjectRelease(movie->_sceneInfo);
    movie->_sceneInfo = scene;
    // The list is made once and kept when the scene is rebuilt; each call appends one more texture
    // to it.
    if (movie->_runtimeTextures == nullptr)
      movie->_runtimeTextures = static_cast<Attrs::kwTextureAttr2List*>(
          Attrs::kwTextureAttr2List::getClassMetaSafe()->createInstance(nullptr));
    auto* texture =
        static_cast<Attrs::kwTextureAttr2*>(Attrs::kwTextureAttr2::getClassMetaSafe()->createInstance(nullptr));
    movie->_runtimeTextures->append(texture);
    texture->release();
    return true;
  }
  // False without a scene, even while the switch is on, so a newly opened movie gets its first
  // scene built.
  bool isSceneValid(Movie::kwMovieInfo* movie) override { return sceneValid && movie->_sceneInfo != nullptr; }
};
KW_REGISTER_CLASS(kwTestSceneCodec, KW_NO_FIELDS)

namespace {

TEST_F(MediaComponents, TheMovieSequenceRunsThroughItsMoviesAndStopsAtItsCount) {
  // Called for its effect on the class, with the result dropped: the codec is afterwards looked up
  // by name only.
  kwTestFailingCodec::getClassMetaSafe();
  Core::kwReportCapture capture;
  MovieComponent* movie = make<MovieComponent>();
  movie->_codec = Core::kwStringRef("kwTestFailingCodec");
  movie->_movieFileName1 = Core::kwStringRef("one.bik");
  movie->_movieFileName2 = Core::kwStringRef("two.bik");
  movie->_movieFileName3 = Core::kwStringRef("three.bik");
  // One less than the number of file names, to show that the count ends the sequence and not the
  // last name.
  movie->_movieCount = 2;
  movie->onInitialize();
  EXPECT_EQ(movie->_model->_flags, 1u);
  EXPECT_STREQ(movie->_model->_class.c_str(), "hud");
  // Only prepares the movie: its info exists with path and size mode, but opening is left to the
  // updates.
  movie->onStart();  // autoplay: the first movie
  ASSERT_NE(movie->_movieInfo, nullptr);
  EXPECT_STREQ(movie->_movieInfo->_path.c_str(), "one.bik");
  EXPECT_EQ(movie->_movieInfo->_displaySizeMode, Movie::KW_MOVIE_SIZE_USER);
  EXPECT_EQ(movie->_volume, 0);  // no sound system: no volume group
  std::vector<std::string> played;
  for (int frame = 0; frame < 8; ++frame) {
    // Noted before the update, which may end this movie and go on to the next. The path is copied
    // into a string because the info can be gone afterwards.
    if (movie->_movieInfo != nullptr) played.push_back(movie->_movieInfo->_path.c_str());
    movie->onUpdate(1.0f / 30.0f);
  }
  // The index stops at the count: 0 and 1 were played, and 2 means finished.
  EXPECT_EQ(movie->_currentIndex, 2);  // the third name is never used
  EXPECT_EQ(movie->_movieInfo, nullptr);
  EXPECT_NE(std::find(played.begin(), played.end(), "two.bik"), played.end());
  EXPECT_EQ(std::find(played.begin(), played.end(), "three.bik"), played.end());
  // The index takes the number even though no file belongs to it, and later updates leave it there
  // instead of starting over.
  movie->playMovie(5);  // past the files: nothing plays
  EXPECT_EQ(movie->_currentIndex, 5);
  EXPECT_EQ(movie->_movieInfo, nullptr);
  movie->onUpdate(1.0f / 30.0f);
  EXPECT_EQ(movie->_currentIndex, 5);
  movie->onDeinitialize();
  movie->release();
}

// The scene a movie's codec builds hangs on the component's model as soon
// as the player has made it; a scene rebuilt (for a new size) replaces it,
// and the end of the component takes it off.
TEST_F(MediaComponents, TheMoviesSceneHangsOnTheComponentsModel) {
  kwTestSceneCodec::getClassMetaSafe();
  Core::kwReportCapture capture;
  MovieComponent* movie = make<MovieComponent>();
  movie->_codec = Core::kwStringRef("kwTestSceneCodec");
  movie->_movieFileName1 = Core::kwStringRef("one.bik");
  movie->_movieCount = 1;
  movie->onInitialize();
  movie->onStart();
  ASSERT_NE(movie->_movieInfo, nullptr);
  // No scene yet, as the movie is opened in the first update and not in onStart.
  EXPECT_EQ(movie->_model->getNode(), nullptr);
  movie->onUpdate(1.0f / 30.0f);  // opened, its scene made and started
  ASSERT_NE(movie->_movieInfo->_sceneInfo, nullptr);
  // Kept only to compare addresses. It is not read through after the rebuild, when the node may no
  // longer exist.
  Sg::kwNode* first = movie->_movieInfo->_sceneInfo->_sceneGraph;
  EXPECT_EQ(MovieComponent::sceneRootOf(*movie->_movieInfo), first);
  EXPECT_EQ(movie->_model->getNode(), first);
  EXPECT_TRUE(movie->_addedToRenderer);
  movie->onUpdate(1.0f / 30.0f);
  EXPECT_EQ(movie->_model->getNode(), first) << "a valid scene is kept";
  // A scene rebuilt by the player replaces the picture.
  kwTestSceneCodec::sceneValid = false;
  movie->_movieInfo->setState(Movie::KW_MOVIE_LOADED);
  movie->onUpdate(1.0f / 30.0f);
  // Put back right after the one update that needs it; no ASSERT stands in between that could
  // leave the test early with the static still false.
  kwTestSceneCodec::sceneValid = true;
  Sg::kwNode* second = movie->_movieInfo->_sceneInfo->_sceneGraph;
  EXPECT_NE(second, first);
  EXPECT_EQ(movie->_model->getNode(), second);
  movie->onDeinitialize();
  // The model must let go of the node here, since the scene belongs to the movie that is being
  // closed.
  EXPECT_EQ(movie->_model->getNode(), nullptr);
  EXPECT_FALSE(movie->_addedToRenderer);
  movie->release();
  EXPECT_EQ(capture.count(Core::kError), 0);
}

TEST_F(MediaComponents, WithoutAutoplayOrACodecNothingEnds) {
  Core::kwReportCapture capture;
  MovieComponent* idle = make<MovieComponent>();
  idle->_autoplay = false;
  idle->_movieFileName1 = Core::kwStringRef("one.bik");
  idle->onInitialize();
  idle->onStart();
  // Without autoplay the index goes straight to the count, the same state as after a finished
  // sequence. That is why the update below starts nothing.
  EXPECT_EQ(idle->_currentIndex, idle->_movieCount);
  idle->onUpdate(0.1f);
  EXPECT_EQ(idle->_movieInfo, nullptr);
  idle->onDeinitialize();
  idle->release();

  // A codec class that does not exist: the movie is refused, keeps its
  // first state and waits (for a tap).
  MovieComponent* waiting = make<MovieComponent>();
  waiting->_codec = Core::kwStringRef("kwNoSuchCodec");
  waiting->_movieFileName1 = Core::kwStringRef("one.bik");
  waiting->onInitialize();
  // Comes at initialisation, when the codec is made, before any movie is asked for.
  EXPECT_GE(capture.count(Core::kError), 1);  // "Could not create a codec of type"
  waiting->onStart();
  // The info exists even though no codec can play it, so the component has something to wait on.
  ASSERT_NE(waiting->_movieInfo, nullptr);
  // Five updates without a change show that a refused movie is neither skipped nor ended by time.
  for (int frame = 0; frame < 5; ++frame) waiting->onUpdate(0.1f);
  ASSERT_NE(waiting->_movieInfo, nullptr);
  EXPECT_EQ(waiting->_movieInfo->getState(), Movie::KW_MOVIE_PAUSE);
  EXPECT_EQ(waiting->_currentIndex, 0);
  // A tap ends the waiting movie in that same update: its only movie was
  // the last, so the sequence is over.
  Input::lift("Mouse Left");
  waiting->onUpdate(0.1f);
  // Clears the simulated input, which would otherwise still be seen by later updates and tests.
  Input::releaseAll();
  EXPECT_EQ(waiting->_movieInfo, nullptr);
  // The count is still the default 3, but index 1 has no file name, so the sequence ends there.
  EXPECT_EQ(waiting->_currentIndex, 1);
  waiting->onDeinitialize();
  waiting->release();
}

TEST_F(MediaComponents, TheDomainLoaderOpensAndClosesOnceAndListsItsFiles) {
  TrellisDomainLoaderComponent* loader = make<TrellisDomainLoaderComponent>();
  ASSERT_NE(loader->_domains, nullptr);
  // With nothing to open the loader stays closed, so a later call with names in the list can still
  // open it.
  loader->onInitialize();  // an empty list: nothing
  EXPECT_FALSE(loader->_domainsOpen);
  loader->_domains->append(Core::kwStringRef("hud"));
  loader->_domains->append(Core::kwStringRef());
  loader->onInitialize();
  // Initialising and enabling both try to open, and disabling and deinitialising both try to
  // close. The flag lets the first of each pair act and turns the second into nothing.
  loader->onEnabled();  // already open
  EXPECT_TRUE(loader->_domainsOpen);
  loader->onDisabled();
  loader->onDeinitialize();  // already closed
  // Closing is not final: enabling again opens the same list.
  loader->onEnabled();
  EXPECT_TRUE(loader->_domainsOpen);  // without a UI instance the UI system does nothing
  Core::kwStringRefList* files = loader->getDomainFileDependencies();
  ASSERT_NE(files, nullptr);
  // One file for each entry, with the unset name included, so positions in this list match those
  // in _domains.
  ASSERT_EQ(files->getCount(), 2);
  EXPECT_STREQ(files->getData()[0].c_str(), "ui:/domain_hud.kwz");
  EXPECT_STREQ(files->getData()[1].c_str(), "ui:/domain_(null).kwz");
  // The list is made for the caller, who has to release it.
  files->release();
  // Found by name in the meta, so tools and scripts can call it without knowing the class.
  EXPECT_NE(TrellisDomainLoaderComponent::getClassMetaSafe()->getMetaFunction("getDomainFileDependencies"), nullptr);
  loader->release();
}

TEST_F(MediaComponents, ASoundSourceNeverStartsASecondInstance) {
  SoundSourceComponent* source = make<SoundSourceComponent>();
  CSoundInstance* playing = make<CSoundInstance>();
  // Puts an instance in the handle by hand, as if an earlier start had made it.
  source->_soundInstanceHandle.assignObject(playing);
  source->_playOnStart = true;
  source->onEnabled();  // still playing: the same instance
  EXPECT_EQ(source->_soundInstanceHandle.getObject(), playing);
  // Clearing the handle matters as much as stopping: a handle left filled would make the next
  // onEnabled believe the sound is still playing.
  source->onDisabled();  // stopped and let go
  EXPECT_TRUE(source->_soundInstanceHandle.isNull());
  source->onEnabled();  // nothing to play here (no sound layer): empty
  EXPECT_EQ(source->_soundInstanceHandle.getObject(), nullptr);
  source->_playOnStart = false;
  // Still a live object after onDisabled let go of it, because the test has kept its own reference
  // since creating it.
  source->_soundInstanceHandle.assignObject(playing);
  // With _playOnStart off, onStart must leave the handle alone: it neither starts a sound nor
  // drops the one that is there.
  source->onStart();
  EXPECT_EQ(source->_soundInstanceHandle.getObject(), playing);
  playing->release();
  source->release();
}

}  // namespace
