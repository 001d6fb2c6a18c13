// Movie files through the file context: engine paths resolve to native
// ones, and a movie inside a mounted archive is read from the archive's own
// file at its member's offset.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_builder.h"
#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/io/objects/object_directory.h"
#include "movie/codec/bink_movie_codec.h"
#include "movie/codec/bink_movie_loader.h"
#include "movie/player/movie_registration.h"
#include "tests/support/report_capture.h"

namespace {

using namespace Movie;

// Makes a movie of the given size at 10 frames a second. The planes are passed as null because
// these tests look at where a movie is read from and what is allocated for it, not at its picture.
std::vector<uint8_t> clip(uint32_t w, uint32_t h, uint32_t frames) {
  mk::Writer writer(mk::MovieLayout{w, h, 10, 1, false, {}});
  for (uint32_t f = 0; f < frames; ++f) writer.addFrame(nullptr, nullptr, nullptr, nullptr, {});
  return writer.finish();
}

// Tests put what they create into archives and files, and TearDown cleans up from those lists. The
// process id in tag keeps the file names of test processes running at the same time apart.
class MovieFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    ASSERT_NE(Core::kwFileContext::getInstance(), nullptr);
    tag = std::to_string(getpid());
  }
  // Archives are unmounted before their files are removed, and both happen while the Core is still
  // running. The result of remove is ignored, so a listed file that was never written does no
  // harm.
  void TearDown() override {
    for (Core::kwArchive* archive : archives) {
      archive->unmount();
      archive->release();
    }
    for (const std::string& file : files) std::remove(file.c_str());
    Core::kwCoreShutdown();
  }
  // Resolves an engine path such as host:/name to the path the C library can open. The text is
  // copied into a std::string before the path object that supplied it is released.
  std::string native(const std::string& path) {
    Core::kwFilePath* object = Core::kwFilePath::instantiate();
    object->set(path.c_str());
    std::string out = object->getNativePath();
    object->release();
    return out;
  }
  // Builds an archive of the members at host:/<name>, mounted as `device`.
  Core::kwArchive* mount(const std::string& name, const char* device, uint32_t compression,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
    Core::kwArchiveBuildOptions options;
    options.compression = compression;
    Core::kwArchiveBuilder builder(options);
    for (const auto& [path, bytes] : members)
      EXPECT_EQ(builder.addFile(path.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    const std::string path = "host:/" + name;
    // The name is listed before the file is written, so TearDown removes even a partly written
    // archive. It also leaves the archive's native path in files.back(), which the offset test
    // compares with the codec's file name.
    files.push_back(native(path));
    EXPECT_EQ(builder.writeFile(files.back().c_str()), 0);
    Core::kwArchive* archive = Core::kwArchive::create();
    if (archive->mount(path.c_str(), device) != 0) {
      // A failed mount gives up the new archive here and returns null; only a mounted one enters
      // the list that TearDown unmounts.
      archive->release();
      return nullptr;
    }
    archives.push_back(archive);
    return archive;
  }
  kwBinkMovieData* data(kwMovieInfo& movie) { return static_cast<kwBinkMovieData*>(movie._userdata); }

  std::string tag;
  std::vector<Core::kwArchive*> archives;
  std::vector<std::string> files;
  kwOglBinkMovieCodec codec;
};

// Opens the same bytes twice, once as an archive member and once as a separate file, and checks
// which native file, offset and flag the codec settled on.
TEST_F(MovieFiles, AMovieInAnArchiveIsReadFromTheArchiveFileAtItsMembersOffset) {
  const std::vector<uint8_t> bytes = clip(32, 16, 3);
  Core::kwArchive* archive =
      mount("movie_clips_" + tag + ".kwa", "Clips", 0,
            {{"padding.bin", std::vector<uint8_t>(5000, 7)}, {"movies/intro.bik", bytes}});
  ASSERT_NE(archive, nullptr);
  const Core::kwArchiveFileInfo* member = archive->findFileInfo("Clips:/movies/intro.bik");
  ASSERT_NE(member, nullptr);
  // An offset of 0 would let a codec that ignores offsets pass the comparison below, so the member
  // must lie further into the archive.
  ASSERT_GT(member->_dataOffset, 0u);

  kwMovieInfo movie;
  movie._name.assign("intro");
  movie._path.assign("Clips:/movies/intro.bik");
  ASSERT_TRUE(codec.openMovie(&movie, kBlocking));
  EXPECT_EQ(movie._width, 32);
  EXPECT_EQ(movie._height, 16);
  EXPECT_STREQ(data(movie)->_binkFileName.c_str(), files.back().c_str());
  EXPECT_EQ(data(movie)->_binkOffset, member->_dataOffset);
  // The flag goes with the offset: it is set for a movie inside an archive and clear for the
  // separate file opened below.
  EXPECT_NE(data(movie)->_binkFlags & mk::kOpenFileOffset, 0u);
  EXPECT_TRUE(codec.closeMovie(&movie));

  // A movie file of its own under an engine path opens from its native path.
  const std::string plain = "host:/movie_plain_" + tag + ".bik";
  files.push_back(native(plain));
  std::FILE* out = std::fopen(files.back().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  kwMovieInfo own;
  own._path.assign(std::string(plain).c_str());
  ASSERT_TRUE(codec.openMovie(&own, kBlocking));
  EXPECT_STREQ(data(own)->_binkFileName.c_str(), files.back().c_str());
  EXPECT_EQ(data(own)->_binkFlags & mk::kOpenFileOffset, 0u);
  EXPECT_TRUE(codec.closeMovie(&own));
}

// A member is read in place from the archive's file, which works only if its bytes are stored as
// they are. A deflated one has to fail with a single error report and leave the movie without a
// size.
TEST_F(MovieFiles, ACompressedMemberIsReportedAndNotOpened) {
  ASSERT_NE(mount("movie_packed_" + tag + ".kwa", "Packed", Core::kArchiveCompressionDeflate,
                  {{"movies/intro.bik", clip(64, 64, 4)}}),
            nullptr);
  // Capture starts after the archive is built and mounted, so the count covers only what openMovie
  // reports.
  Core::kwReportCapture capture;
  kwMovieInfo movie;
  movie._name.assign("packed");
  movie._path.assign("Packed:/movies/intro.bik");
  EXPECT_FALSE(codec.openMovie(&movie, kBlocking));
  EXPECT_EQ(movie.getState(), KW_MOVIE_ERROR);
  EXPECT_EQ(movie._width, -1);
  ASSERT_EQ(capture.count(Core::kError), 1);
  EXPECT_NE(capture.reports()[0].text.find("stored whole"), std::string::npos);
}

// The loader is found through its file extension, so the module has to be registered first.
// Reading a file only puts a record named "movie" into the directory; the codec opens the movie
// later from the path in that record.
TEST_F(MovieFiles, TheMovieLoaderMakesAMovieRecordForAFileThatExists) {
  kwRegisterMovieModule();
  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension("bik");
  ASSERT_NE(loader, nullptr);
  EXPECT_NE(dynamic_cast<kwBinkMovieLoader*>(loader), nullptr);
  EXPECT_STREQ(loader->getName(), "Bink");
  EXPECT_STREQ(loader->getPlatformName(), "Movie");
  EXPECT_FALSE(loader->testFileMemory("KWMV", 4));

  const std::string path = "host:/movie_loaded_" + tag + ".bik";
  files.push_back(native(path));
  const std::vector<uint8_t> bytes = clip(8, 8, 1);
  std::FILE* out = std::fopen(files.back().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);

  Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(loader->read(directory, path.c_str(), Core::kBlocking, nullptr), 0);
  auto* movie = dynamic_cast<kwMovieInfo*>(directory->getObjectByName("movie"));
  ASSERT_NE(movie, nullptr);
  EXPECT_STREQ(movie->_codecType.c_str(), "kwBinkMovieCodec");
  // The record keeps the engine path as it was given, and the codec resolves it to a native one on
  // opening.
  EXPECT_EQ(movie->_path.c_str(), path);
  // The record plays: the codec opens the file it names.
  ASSERT_TRUE(codec.openMovie(movie, kBlocking));
  EXPECT_EQ(movie->_width, 8);
  // The movie pointer was borrowed from the directory, so the movie is closed before the directory
  // is released below.
  EXPECT_TRUE(codec.closeMovie(movie));

  Core::kwReportCapture capture;
  Core::kwObjectDirectory* missing = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  // A missing file gives 1 instead of 0, adds no record and reports one error.
  EXPECT_EQ(loader->read(missing, ("host:/movie_missing_" + tag + ".bik").c_str(), Core::kBlocking, nullptr), 1);
  EXPECT_EQ(missing->getObjectByName("movie"), nullptr);
  EXPECT_EQ(capture.count(Core::kError), 1);
  missing->release();
  directory->release();
}

// Counts the pool's blocks around one open and close to show that the codec allocates there and
// gives everything back.
TEST_F(MovieFiles, TheCodecsBlocksComeFromTheVideoPool) {
  Core::kwMemoryPool* video = Core::kwGetMemoryPool(Core::kwPoolIdVideo);
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(kwOglBinkMovieCodec::initializeStaticResources());
  EXPECT_EQ(kwOglBinkMovieCodec::binkMemoryPool(), video);
  EXPECT_NE(video->_lock, nullptr);  // the open thread shares it
  // Taken after the static resources are set up, so blocks they may hold don't count towards the
  // movie.
  const auto before = video->_blocksAllocated;
  const std::vector<uint8_t> bytes = clip(48, 32, 2);
  kwMovieInfo movie;
  movie._data = bytes.data();
  movie._dataSize = bytes.size();
  ASSERT_TRUE(codec.openMovie(&movie, kBlocking));
  EXPECT_EQ(data(movie)->_buffersPool, video);
  // Asking whether an address lies in the pool has a meaning only for a pool that owns an address
  // range; for another kind the check passes.
  EXPECT_TRUE(video->contains(data(movie)->_buffers->frames[1].cb.buffer) || !video->isRangeBased());
  // The kit's movie and the codec's description and six plane blocks.
  EXPECT_GE(video->_blocksAllocated, before + 8);
  EXPECT_TRUE(codec.closeMovie(&movie));
  // Closing must return exactly to the starting count; one block kept back would show here.
  EXPECT_EQ(video->_blocksAllocated, before);
  kwOglBinkMovieCodec::releaseStaticResources();
  EXPECT_EQ(kwOglBinkMovieCodec::binkMemoryPool(), nullptr);
}

}  // namespace
