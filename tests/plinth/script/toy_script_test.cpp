/*
 * Checks the text scripts that place toys on a simulated reader and take them off. The parser gets
 * strings with an in-memory image loader, then real files in a temporary folder, and must name the
 * line it refuses. The last test hands events to a feed and steps it together with the run loop
 * and the static controller, frame by frame, to see the toys arrive and leave.
 */
#include "plinth/sim/toy_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "plinth/reader/plinth_transport.h"
#include "plinth/script/plinth_controller.h"
#include "plinth/tag/tag_cipher.h"
#include "tests/plinth/tag_image_builder.h"

namespace {

using namespace PlinthTest;

// A byte of the header's second block, which its checksum covers.
constexpr int kDamagedByte = 20;

// Images by name, for parsing without files.
struct Images {
  std::map<std::string, std::vector<uint8_t>> files;
  // The returned function captures this, so the Images object must outlive it. Returning false for
  // an unknown path is how the parser learns that an image is missing.
  ToyImageLoader loader() {
    return [this](const std::string& path, std::vector<uint8_t>& bytes) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      bytes = it->second;
      return true;
    };
  }
};

// The text mixes a comment, a blank line, a CRLF ending and extra spaces. Two events share frame
// 10, since frames may repeat but not go back, and a.bin is looked up as toys/a.bin.
TEST(ToyScriptTest, ParsesPlacesAndRemovals) {
  Images images;
  images.files["toys/a.bin"] = std::vector<uint8_t>(1024, 7);
  ToyScript script;
  std::string error;
  ASSERT_TRUE(parseToyScript("# a toy\n\n10 place 3 a.bin\r\n10 remove 3\n 40   place 15 a.bin\n", "toys",
                             images.loader(), script, error))
      << error;
  ASSERT_EQ(script.events.size(), 3u);
  EXPECT_EQ(script.events[0].frame, 10);
  EXPECT_EQ(script.events[0].kind, ToyScriptEvent::kPlace);
  EXPECT_EQ(script.events[0].slot, 3);
  EXPECT_EQ(script.events[0].image, images.files["toys/a.bin"]);
  EXPECT_EQ(script.events[1].kind, ToyScriptEvent::kRemove);
  EXPECT_EQ(script.events[2].slot, 15);
}

TEST(ToyScriptTest, BadLinesAreRefusedWithTheirNumber) {
  Images images;
  images.files["a.bin"] = std::vector<uint8_t>(1024, 1);
  images.files["short.bin"] = std::vector<uint8_t>(1023, 1);
  images.files["long.bin"] = std::vector<uint8_t>(1025, 1);
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"5 place 1 a.bin\nfive remove 1\n", "line 2: the frame \"five\" is not a number"},
      {"5 place 16 a.bin\n", "line 1: slot 16 is outside 0 to 15"},
      {"5 place -1 a.bin\n", "line 1: expected FRAME place SLOT TAG or FRAME remove SLOT"},
      {"5 place 1 missing.bin\n", "line 1: no tag image \"missing.bin\""},
      {"5 place 1 short.bin\n", "line 1: the tag image \"short.bin\" holds 1023 bytes, not 1024"},
      {"5 place 1 long.bin\n", "line 1: the tag image \"long.bin\" holds 1025 bytes, not 1024"},
      {"9 remove 1\n\n8 remove 1\n", "line 3: frame 8 comes after frame 9"},
      {"1 jump 1\n", "line 1: expected FRAME place SLOT TAG or FRAME remove SLOT"},
      {"1 remove 1 extra\n", "line 1: expected FRAME place SLOT TAG or FRAME remove SLOT"},
      {"1 place 1\n", "line 1: expected FRAME place SLOT TAG or FRAME remove SLOT"},
      {"99999999999 remove 1\n", "line 1: the frame \"99999999999\" is not a number"},
  };
  for (const Case& c : cases) {
    ToyScript script;
    std::string error;
    EXPECT_FALSE(parseToyScript(c.text, "", images.loader(), script, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(script.events.empty());
  }
}

TEST(ToyScriptTest, LoadsFromFilesBesideTheScript) {
  const std::string folder = ::testing::TempDir() + "toy_script_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
  const TagImage image = TagImageBuilder().image();
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // script is loaded.
  std::ofstream(folder + "/tag.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 1024);
  std::ofstream(folder + "/toys.txt") << "2 place 0 tag.bin\n30 remove 0\n";
  std::ofstream(folder + "/bad.txt") << "2 place 0 nothing.bin\n";
  ToyScript script;
  std::string error;
  ASSERT_TRUE(loadToyScript(folder + "/toys.txt", script, error)) << error;
  ASSERT_EQ(script.events.size(), 2u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), script.events[0].image.begin()));
  EXPECT_FALSE(loadToyScript(folder + "/bad.txt", script, error));
  EXPECT_EQ(error, "line 1: no tag image \"" + folder + "/nothing.bin\"");
  EXPECT_FALSE(loadToyScript(folder + "/none.txt", script, error));
  std::system(("rm -rf " + folder).c_str());
}

// The feed behind a manager of its own, the controller driving a transport
// over it: the toy arrives and leaves when the script says.
TEST(ToyScriptTest, FeedPlacesAndRemovesToysForTheController) {
  PlatformAccessory::RunLoop loop;
  PlatformAccessory::AccessoryManager manager(loop);
  PlinthTagCipher cipher;
  cipher.setKeyText(kKeyText, 53);
  PlinthTransport transport(&manager, &cipher);
  // The static controller now refers to a local transport, so resetState() has to run before this
  // test ends.
  PlinthController::setTransport(&transport);
  ToyScript script;
  TagImageBuilder builder;
  builder.setHeader(0x00ABCDEFu, 7, 9);
  const TagImage image = builder.image();
  script.events.push_back({60, ToyScriptEvent::kPlace, 5, std::vector<uint8_t>(image.begin(), image.end())});
  // The same toy with a byte of its header block changed: its checksum
  // fails.
  std::vector<uint8_t> damaged(image.begin(), image.end());
  // XOR with a non-zero value changes the byte whatever it held.
  damaged[kDamagedByte] ^= 0x55;
  // These events bypass the parser, so they are pushed in the rising frame order it would insist
  // on.
  script.events.push_back({70, ToyScriptEvent::kPlace, 6, damaged});
  script.events.push_back({200, ToyScriptEvent::kRemove, 5, {}});
  ToyScriptFeed feed(manager, std::move(script));
  PlinthController::setEnabled(true);
  PlinthController::setConnect(true);
  PlinthController::setAntennaEnabled(true);
  long arrived = -1;
  long departed = -1;
  for (int frame = 0; frame < 400; ++frame) {
    // The loop gets a turn on both sides of the update, so what the feed does can be passed on
    // before the controller looks, and what the controller asks for within the same frame.
    feed.beforeUpdate(1.0f / 30.0f);
    loop.pump();
    PlinthController::update(1.0f / 30.0f);
    loop.pump();
    feed.afterUpdate();
    // A script reads each toy's header as it arrives.
    for (int slot : {5, 6}) {
      PlinthTag* tag = (*PlinthController::getPlinthTags())[slot];
      // kJustArrived lasts for one update, so looking once a frame asks for the header once per
      // arrival; an arrival is not counted until its header has been read.
      if (tag->getPresence() == kJustArrived) tag->readTagData();
    }
    const int presence = (*PlinthController::getPlinthTags())[5]->getPresence();
    if (presence == kJustArrived) arrived = frame;
    if (presence == kJustDeparted) departed = frame;
  }
  // Both frames start at -1, so an event that never came fails too. The bounds are one-sided
  // because noticing a change may take the reader some frames.
  EXPECT_GE(arrived, 60);
  EXPECT_GE(departed, 200);
  // Only the toy read without an error counts; the damaged one needs a
  // reset.
  EXPECT_EQ(PlinthController::arrivalsSeen(), 1);
  EXPECT_EQ((*PlinthController::getPlinthTags())[6]->getError(), kToyNeedsReset);
  PlinthController::resetState();
}

}  // namespace
