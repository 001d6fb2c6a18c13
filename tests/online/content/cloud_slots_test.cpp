/*
 * Exercises the on-disk format of cloud save slots and the matching of local records with cloud
 * records. A slot is a data file and a record file that are first written under temporary names
 * and then take their final ones, so most file tests plant some mix of these four files and look
 * at what a load makes of them. The reconcile tests set the record arrays directly and read the
 * resulting status per slot. A slots object has to be configured before a user is selected, and a
 * user selected before its slot files are touched. Result 0 is success, and 6 is the failure that
 * these tests provoke.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "online/content/cloud/cloud_slots.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/services/platform/lf_text.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Slot paths are relative to the documents directory. The tests open files with the standard
// library, outside the slot functions, so they have to add that directory themselves.
std::string docPath(const std::string& relative) { return std::string(getDocumentsDirectory()) + relative; }

// A file that can't be opened reads as an empty vector, the same as an empty file, so callers that
// care check the size or the content.
std::vector<uint8_t> readAll(const std::string& relative) {
  std::ifstream in(docPath(relative), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True for folders as well as files, which the anonymous test uses to look for a user folder.
bool exists(const std::string& relative) {
  struct stat info {};
  return stat(docPath(relative).c_str(), &info) == 0;
}

// Plants bytes without going through the slot functions, so a test can create states that a normal
// write doesn't leave behind. It makes no folders: the parent has to exist already, usually
// through selectUser.
void writeRaw(const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::ofstream out(docPath(relative), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Size and checksum are derived from `data`, so a record planted next to the same bytes passes the
// load's checks. Tests that only compare names and times leave `data` out.
lfCloudStorageMetadata record(const char* name, uint32_t timestamp, const char* device = "deck",
                              const std::string& data = "") {
  lfCloudStorageMetadata r;
  r.setFileName(name);
  r.setDeviceName(device);
  r.timestamp = timestamp;
  r.dataSize = uint32_t(data.size());
  r.checksum = lfCloudStorageChecksum(data.data(), uint32_t(data.size()));
  return r;
}

// Holds one slots object per test. Tests that need several configurations or users make their own
// local objects instead, because a configured object refuses to be configured again.
class CloudSlotsTest : public StoreTest {
 protected:
  // A configured set of slots in the folder of registered user 42.
  void make(uint32_t count, uint32_t flags = 0) {
    // An ASSERT in a helper leaves only the helper, not the test that called it, so a failure here
    // is followed by the failures of whatever the test does next.
    ASSERT_TRUE(_slots.configure(count, flags));
    ASSERT_EQ(_slots.selectUser(42, false), 0);
  }
  // Returns a copy, so several paths can be held at once although each call builds its text in a
  // local buffer.
  std::string path(uint32_t slot, const char* suffix) {
    char out[256];
    _slots.slotPath(slot, suffix, out, sizeof(out));
    return out;
  }
  // Writes a slot's files through the slot-file functions.
  bool writeSlot(uint32_t slot, lfCloudStorageMetadata r, const std::string& data, bool keepTimestamp = true) {
    // The record describes its data, as every push's and pull's does.
    _kept = r;
    // Replaces whatever size and checksum the caller's record had. For example, record("save1", 7)
    // is built from no data and gets size 11 here for "hello world"; with the old values the next
    // load would find data that doesn't fit its record and answer 6.
    _kept.dataSize = uint32_t(data.size());
    _kept.checksum = lfCloudStorageChecksum(data.data(), uint32_t(data.size()));
    lfCloudStorageLocalFile file;
    // The write is given the temporary names and derives the final ones from them; after success
    // the files are found under the final suffixes only.
    _slots.slotPath(slot, kCloudDataTempSuffix, file.dataPath, sizeof(file.dataPath));
    _slots.slotPath(slot, kCloudMetaTempSuffix, file.metadataPath, sizeof(file.metadataPath));
    // Points at the member and not at the parameter, because the write may store a new timestamp
    // in the record and the test wants to read it after this function has returned.
    file.record = &_kept;
    file.data = reinterpret_cast<const uint8_t*>(data.data());
    file.dataSize = uint32_t(data.size());
    file.keepTimestamp = keepTimestamp;
    return file.writeSlotFiles();
  }
  lfCloudStorageSlots _slots;
  // The record of the latest writeSlot call, including the timestamp that the write put into it.
  lfCloudStorageMetadata _kept;
};

}  // namespace

// Pins the byte offsets: file id at 0, data size at 8, timestamp at 16, metadata size at 20,
// checksum at 24, pushed checksum at 28, file name at 32, device name at 64 and game metadata at
// 128. Bytes 12 to 15 are zero here. Records travel between devices and stay on disk, so moving a
// field would make stored records unreadable.
TEST(CloudRecord, LayoutIsLittleEndianFieldByField) {
  lfCloudStorageMetadata r;
  r.fileId = 0x0102030405060708ull;
  r.dataSize = 0x11223344;
  r.timestamp = 0xA0B0C0D0;
  r.metadataSize = 3;
  r.checksum = 0xDEADBEEF;
  r.pushedChecksum = 0x01020304;
  r.setFileName("save1");
  r.setDeviceName("deck");
  std::memcpy(r.metadata, "abc", 3);
  uint8_t bytes[kCloudRecordSize];
  r.encode(bytes);
  const uint8_t head[] = {8, 7, 6, 5, 4, 3, 2, 1, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0,
                          0xD0, 0xC0, 0xB0, 0xA0, 3, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof(head)), 0);
  // The length of 6 takes in the terminator after the five letters, and the next check does the
  // same with 5 for "deck".
  EXPECT_EQ(std::memcmp(bytes + 32, "save1\0", 6), 0);
  EXPECT_EQ(std::memcmp(bytes + 64, "deck\0", 5), 0);
  EXPECT_EQ(std::memcmp(bytes + 128, "abc", 3), 0);

  lfCloudStorageMetadata back;
  ASSERT_TRUE(back.decode(bytes, kCloudRecordSize));
  EXPECT_EQ(back.fileId, r.fileId);
  EXPECT_EQ(back.pushedChecksum, r.pushedChecksum);
  EXPECT_STREQ(back.fileName, "save1");
  // A buffer one byte short is refused outright instead of being decoded in part.
  EXPECT_FALSE(back.decode(bytes, kCloudRecordSize - 1));

  // Names that fill their fields without a terminator end at the field.
  std::memset(bytes + 32, 'n', 32);
  std::memset(bytes + 64, 'd', 64);
  // Only the low byte changes, so the stored size goes from 3 to 255.
  bytes[20] = 0xFF;  // metadataSize far above the field
  ASSERT_TRUE(back.decode(bytes, kCloudRecordSize));
  EXPECT_EQ(std::string(back.fileName), std::string(32, 'n'));
  EXPECT_EQ(std::string(back.deviceName), std::string(64, 'd'));
  // Decoding accepts the oversized number, and the clamp happens when the length is asked for.
  // Code that copies game metadata therefore has to use this length and not the raw field.
  EXPECT_EQ(back.gameMetadataLength(), kCloudGameMetadataSize);
}

// The load compares each data file with the checksum in its record, so a changed function would
// turn existing saves into damaged ones. For "a" the mixing step turns 0x61 into 0x18461 and then
// 0x18270; the closing steps give 0xD95F0, 0xD9442 and finally 0xCA2E9442 in 32 bits.
TEST(CloudRecord, ChecksumIsJenkinsOneAtATime) {
  EXPECT_EQ(lfCloudStorageChecksum("", 0), 0u);
  EXPECT_EQ(lfCloudStorageChecksum("a", 1), 0xca2e9442u);
  const char* fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(lfCloudStorageChecksum(fox, uint32_t(std::strlen(fox))), 0x519e91f5u);
}

TEST_F(CloudSlotsTest, WrittenSlotHasA1024ByteMetaFileWithTheDataFileTime) {
  make(2);
  // With keepTimestamp false, the 7 in the record is only a starting value that the write
  // replaces.
  ASSERT_TRUE(writeSlot(0, record("save1", 7), "hello world", false));
  EXPECT_FALSE(exists(path(0, kCloudDataTempSuffix)));
  EXPECT_FALSE(exists(path(0, kCloudMetaTempSuffix)));
  std::vector<uint8_t> meta = readAll(path(0, kCloudMetaSuffix));
  ASSERT_EQ(meta.size(), kCloudMetaFileSize);
  // The record fills only the front of the 1024 bytes, and the rest has to be zero rather than
  // leftover memory.
  for (size_t i = kCloudRecordSize; i < meta.size(); ++i) ASSERT_EQ(meta[i], 0) << i;
  struct stat info {};
  ASSERT_EQ(stat(docPath(path(0, kCloudDataSuffix)).c_str(), &info), 0);
  lfCloudStorageMetadata stored;
  ASSERT_TRUE(stored.decode(meta.data(), kCloudRecordSize));
  // The stored time is the data file's own modification time in whole seconds, so record and file
  // agree about when the save was made.
  EXPECT_EQ(stored.timestamp, uint32_t(info.st_mtime));
  // The caller's record is updated in place too, so what it holds after the write is what the disk
  // holds.
  EXPECT_EQ(_kept.timestamp, stored.timestamp);
  EXPECT_EQ(readAll(path(0, kCloudDataSuffix)).size(), 11u);

  // A pull's write keeps the record's own time.
  ASSERT_TRUE(writeSlot(1, record("save2", 12345), "x", true));
  ASSERT_TRUE(stored.decode(readAll(path(1, kCloudMetaSuffix)).data(), kCloudRecordSize));
  EXPECT_EQ(stored.timestamp, 12345u);

  ASSERT_EQ(_slots.loadLocalSlots(), 0);
  EXPECT_STREQ(_slots.localRecords()[0].fileName, "save1");
  EXPECT_EQ(_slots.fileInfo()[0].localFileSize, 11u);

  // Reading the data back, and deleting a slot with its twins.
  uint8_t buffer[32] = {};
  lfCloudStorageLocalFile file;
  // Reading uses the final names, unlike writing, which is given the temporary ones.
  lfStrCpy(path(0, kCloudDataSuffix).c_str(), file.dataPath, sizeof(file.dataPath));
  lfStrCpy(path(0, kCloudMetaSuffix).c_str(), file.metadataPath, sizeof(file.metadataPath));
  file.readBuffer = buffer;
  // For a read, dataSize is the room in the buffer; the number of bytes actually read comes back
  // separately, 11 of the possible 32 here.
  file.dataSize = sizeof(buffer);
  uint32_t read = 0;
  ASSERT_TRUE(file.readSlotData(&read));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "hello world");
  // A stray temporary record is planted so that the delete, which is given just the final names,
  // has to find the temporary twin by itself. A twin left behind could be taken for an interrupted
  // write by a later load.
  writeRaw(path(0, kCloudMetaTempSuffix), {1});
  file.deleteSlotFiles();
  EXPECT_FALSE(exists(path(0, kCloudDataSuffix)));
  EXPECT_FALSE(exists(path(0, kCloudMetaSuffix)));
  EXPECT_FALSE(exists(path(0, kCloudMetaTempSuffix)));
}

// Both temporary files are whole and neither final name exists, as if the process had stopped just
// before the renames. The load has to finish the job, and it keeps time 99 instead of stamping the
// repaired slot anew.
TEST_F(CloudSlotsTest, InterruptedWriteIsRepaired) {
  make(1);
  lfCloudStorageMetadata r = record("save1", 99, "deck", "abcd");
  uint8_t meta[kCloudMetaFileSize] = {};
  r.encode(meta);
  writeRaw(path(0, kCloudMetaTempSuffix), std::vector<uint8_t>(meta, meta + kCloudMetaFileSize));
  // These four bytes have to match the size and checksum of the record above, otherwise the load
  // would drop the pair instead of completing it.
  writeRaw(path(0, kCloudDataTempSuffix), {'a', 'b', 'c', 'd'});
  ASSERT_EQ(_slots.loadLocalSlots(), 0);
  EXPECT_STREQ(_slots.localRecords()[0].fileName, "save1");
  EXPECT_EQ(_slots.localRecords()[0].timestamp, 99u);
  EXPECT_TRUE(exists(path(0, kCloudMetaSuffix)));
  EXPECT_TRUE(exists(path(0, kCloudDataSuffix)));
  EXPECT_FALSE(exists(path(0, kCloudMetaTempSuffix)));
  EXPECT_FALSE(exists(path(0, kCloudDataTempSuffix)));
}

// Separates two kinds of trouble: a final record that is short or doesn't fit its data stops the
// load with 6, while unfinished temporary files are discarded and the load goes on with the old
// pair or an empty slot.
TEST_F(CloudSlotsTest, DamagedSlotFilesStopTheLoad) {
  struct Case {
    const char* what;
    std::vector<uint8_t> meta;      // slot 0's ".metad", or none when empty
    std::vector<uint8_t> data;      // its ".cloudd"
    bool withData;
    std::vector<uint8_t> temp;      // slot 0's ".metat", or none
    bool withTempData;              // a ".cloudt" beside it
    int32_t result;
    bool loaded;                    // slot 0 holds "save0"
  };
  uint8_t good[kCloudMetaFileSize] = {};
  lfCloudStorageMetadata r = record("save0", 5, "deck", "12345");
  r.metadataSize = 4000;  // damaged: clamped in every copy
  r.encode(good);
  const std::vector<uint8_t> full(good, good + kCloudMetaFileSize);
  const std::vector<uint8_t> data{'1', '2', '3', '4', '5'};
  // An empty vector means that no file is planted, so the row called "empty meta" uses a single
  // zero byte. The row with '6' in place of '5' keeps the recorded size of 5, so the checksum is
  // what has to tell it apart.
  const Case cases[] = {
      {"meta of 1023 bytes", std::vector<uint8_t>(full.begin(), full.end() - 1), data, true, {}, false, 6, false},
      {"empty meta", std::vector<uint8_t>{0}, data, true, {}, false, 6, false},
      {"meta without its data file", full, {}, false, {}, false, 6, false},
      {"data cut short", full, {'1', '2', '3'}, true, {}, false, 6, false},
      {"data of the right size that is not the record's", full, {'1', '2', '3', '4', '6'}, true, {}, false, 6, false},
      // A first write that stopped before its files were whole: an empty slot.
      {"lone temporary meta without data", {}, {}, false, full, false, 0, false},
      {"short temporary meta", {}, {}, false, std::vector<uint8_t>(10, 1), true, 0, false},
      // A later write that did not become whole: the old pair stays.
      {"meta beside a short temporary meta", full, data, true, std::vector<uint8_t>(3, 1), false, 0, true},
      {"meta beside a temporary meta whose data is cut", full, data, true, full, true, 0, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lfCloudStorageSlots slots;
    ASSERT_TRUE(slots.configure(3, 0));
    // Each case gets a user of its own, 100, 101 and so on, and with it a fresh folder, so files
    // of one case can't affect the next.
    ASSERT_EQ(slots.selectUser(uint64_t(100 + round++), false), 0);
    char p[256];
    auto at = [&](uint32_t slot, const char* suffix) {
      slots.slotPath(slot, suffix, p, sizeof(p));
      return std::string(p);
    };
    if (!c.meta.empty()) writeRaw(at(0, kCloudMetaSuffix), c.meta);
    if (c.withData) writeRaw(at(0, kCloudDataSuffix), c.data);
    if (!c.temp.empty()) writeRaw(at(0, kCloudMetaTempSuffix), c.temp);
    // Two bytes where the record promises five, which is what makes this temporary data cut short.
    if (c.withTempData) writeRaw(at(0, kCloudDataTempSuffix), {1, 2});
    // A sound slot 1 that a failed load never reaches.
    lfCloudStorageMetadata second = record("save1", 1, "deck", "x");
    uint8_t bytes[kCloudMetaFileSize] = {};
    second.encode(bytes);
    writeRaw(at(1, kCloudMetaSuffix), std::vector<uint8_t>(bytes, bytes + kCloudMetaFileSize));
    writeRaw(at(1, kCloudDataSuffix), {'x'});
    EXPECT_EQ(slots.loadLocalSlots(), c.result);
    // Slot 1 is intact in every case, so it stays empty only when the load stopped at slot 0
    // before reaching it.
    EXPECT_EQ(slots.localRecords()[1].isEmpty(), c.result != 0);
    EXPECT_EQ(slots.localRecords()[0].hasName("save0"), c.loaded);
    if (c.loaded) {
      EXPECT_EQ(slots.localRecords()[0].dataSize, 5u);
      // The damaged 4000 is cut to the field's size when the game's view of the slot is filled.
      EXPECT_EQ(slots.fileInfo()[0].localMetadataSize, kCloudGameMetadataSize);
    }
  }
}

namespace {

// Save number n of the kill test: its size and bytes come from n, and its
// record carries n in its game metadata.
std::string killTestData(uint32_t n) {
  // Sizes run from 20000 to 29000 bytes in steps of 1500; save 1 has 21500 bytes, save 6 has 29000
  // and save 7 has 20000 again. Neighbouring saves differ in length, so a record paired with its
  // neighbour's data is noticed.
  std::string data(20000 + (n % 7) * 1500, '\0');
  // Going from n to n + 1 shifts each byte by 131 modulo 256, so two neighbouring saves differ at
  // every position they share and even a partial mix shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((n * 131 + i * 7) & 0xFF);
  return data;
}

}  // namespace

// A child process saves slot 0 again and again, telling the parent the
// number of each save before it starts; the parent kills it at a random
// moment (200 times) and loads the slot. What loads is always a whole save,
// record and data of the same one: the last one that finished or the one
// that was under way, never a record without its data or a mix.
TEST_F(CloudSlotsTest, SavesKilledAtRandomMomentsLeaveTheOldOrTheNewSave) {
  make(1);
  // The fixed seed repeats the same delays on each run, but where a kill lands within a save still
  // depends on the scheduler.
  std::mt19937 random(105);
  uint32_t loaded = 0;  // the save the slot holds (0: none yet)
  int newer = 0, older = 0;
  for (int round = 0; round < 200; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each side closes the pipe end it doesn't use. The parent's copy of the write end matters
      // most: while it is open, the draining loop after the kill would never see the end of the
      // pipe and would block.
      close(pipeEnds[0]);
      // Numbers continue from the save the slot already holds, so the save before the one under
      // way is always n - 1, even when the first save of a round is interrupted.
      for (uint32_t n = loaded + 1;; ++n) {
        // The number goes out before the save begins, so the last number in the pipe names the
        // newest save that can have touched the files. The child leaves with _exit to keep it from
        // running the test framework's clean-up that it inherited through fork.
        if (write(pipeEnds[1], &n, sizeof(n)) != ssize_t(sizeof(n))) _exit(3);
        const std::string data = killTestData(n);
        lfCloudStorageMetadata r = record("slot", n, "deck", data);
        // The number travels in the game metadata, which lets the parent tell which save a loaded
        // record belongs to without looking at the data.
        std::memcpy(r.metadata, &n, sizeof(n));
        r.metadataSize = sizeof(n);
        lfCloudStorageLocalFile file;
        _slots.slotPath(0, kCloudDataTempSuffix, file.dataPath, sizeof(file.dataPath));
        _slots.slotPath(0, kCloudMetaTempSuffix, file.metadataPath, sizeof(file.metadataPath));
        file.record = &r;
        file.data = reinterpret_cast<const uint8_t*>(data.data());
        file.dataSize = uint32_t(data.size());
        file.keepTimestamp = true;
        if (!file.writeSlotFiles()) _exit(4);
      }
    }
    close(pipeEnds[1]);
    // Once the first save is under way, a moment somewhere in the next few
    // saves.
    uint32_t started = 0;
    // Blocks until the child has announced its first save, so the delay isn't spent on process
    // start-up.
    ASSERT_EQ(read(pipeEnds[0], &started, sizeof(started)), ssize_t(sizeof(started)));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting before the pipe is drained ensures that the child can't add another number. A child
    // that ended through one of its _exit calls fails the next check, since it wasn't ended by a
    // signal.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;
    // Reads the numbers left in the pipe and keeps the last one, then ends at end of file because
    // both write ends are closed by now.
    for (uint32_t n = 0; read(pipeEnds[0], &n, sizeof(n)) == ssize_t(sizeof(n));) started = n;
    close(pipeEnds[0]);

    lfCloudStorageMetadata r;
    ASSERT_EQ(_slots.loadLocalSlot(0, &r), 0) << "kill " << round;
    // Stays 0 when the slot is empty. That is accepted only if save 1 was under way, because then
    // started - 1 is 0; with save 5 under way, only 4 or 5 will do.
    uint32_t n = 0;
    if (!r.isEmpty()) std::memcpy(&n, r.metadata, sizeof(n));
    ASSERT_TRUE(n == started || n == started - 1) << "kill " << round << ": save " << n << " loaded, " << started
                                                  << " was under way";
    if (n == 0) {
      ASSERT_TRUE(r.isEmpty());
      continue;
    }
    // The data file is read directly and compared byte for byte, so the test doesn't rely on the
    // load's own checksum test.
    const std::vector<uint8_t> bytes = readAll(path(0, kCloudDataSuffix));
    const std::string expected = killTestData(n);
    ASSERT_TRUE(std::string(bytes.begin(), bytes.end()) == expected)
        << "kill " << round << ": the data of save " << n << " holds " << bytes.size() << " bytes, not its own "
        << expected.size();
    ASSERT_EQ(r.dataSize, expected.size());
    ASSERT_EQ(r.timestamp, n);
    (n == started ? newer : older) += 1;
    // The next child counts on from here, which keeps the rule of "this save or the one before"
    // valid across rounds.
    loaded = n;
  }
  // The two counts are printed and not checked, because the split depends on timing. Rounds that
  // loaded an empty slot are in neither.
  std::printf("kills: %d left the save under way whole, %d the one before it\n", newer, older);
}

TEST_F(CloudSlotsTest, LocalOnlySlotTakesItsCloudRecordFromAnotherSlot) {
  make(3);
  ASSERT_TRUE(writeSlot(0, record("save1", 10), "data"));
  ASSERT_EQ(_slots.loadLocalSlots(), 0);
  // The cloud keeps "save1" in slot 2 while the local file sits in slot 0. Reconciling brings the
  // cloud record to the local slot, and 20 against 10 from the same device then makes it the newer
  // one.
  _slots.cloudRecords()[2] = record("save1", 20, "deck");
  _slots._cloudMetadataReceived = true;
  _slots.reconcileSlots();
  EXPECT_STREQ(_slots.cloudRecords()[0].fileName, "save1");
  EXPECT_TRUE(_slots.cloudRecords()[2].isEmpty());
  EXPECT_EQ(_slots.fileInfo()[0].fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_SAME_DEVICE);
  EXPECT_EQ(_slots.fileInfo()[2].fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_NO_FILE);
}

TEST_F(CloudSlotsTest, CrossedNamesAreResolvedByOneSwap) {
  make(2);
  ASSERT_TRUE(writeSlot(0, record("a", 10), "AAAA"));
  ASSERT_TRUE(writeSlot(1, record("b", 10), "BB"));
  ASSERT_EQ(_slots.loadLocalSlots(), 0);
  _slots.cloudRecords()[0] = record("b", 10);
  _slots.cloudRecords()[1] = record("a", 10);
  // The caller supplies the class of each slot, and the function updates the array as it swaps.
  // One call that starts at slot 0 settles both slots and returns 2.
  int32_t classes[2] = {SLOTRECONCILE_FILENAME_MISMATCH, SLOTRECONCILE_FILENAME_MISMATCH};
  EXPECT_EQ(_slots.resolveNameMismatch(0, classes), 2);
  EXPECT_EQ(classes[0], SLOTRECONCILE_FILENAME_MATCH);
  EXPECT_EQ(classes[1], SLOTRECONCILE_FILENAME_MATCH);
  EXPECT_STREQ(_slots.localRecords()[0].fileName, "b");
  // The files moved with the records.
  std::vector<uint8_t> data0 = readAll(path(0, kCloudDataSuffix));
  // The two saves have different contents, "AAAA" and "BB", so this shows that the data files
  // changed places and not just the records in memory.
  EXPECT_EQ(std::string(data0.begin(), data0.end()), "BB");
  // Loading again from disk proves that the record files were swapped as well; a record next to
  // the other slot's data would fail its checksum.
  ASSERT_EQ(_slots.loadLocalSlots(), 0);
  EXPECT_STREQ(_slots.localRecords()[0].fileName, "b");
  EXPECT_STREQ(_slots.localRecords()[1].fileName, "a");
  _slots.reconcileSlots();
  EXPECT_EQ(_slots.fileInfo()[0].fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_NONE);
  EXPECT_EQ(_slots.fileInfo()[1].fileConflictStatus, LF_CLOUDSTORAGE_FILECONFLICT_NONE);
}

TEST_F(CloudSlotsTest, CloudOnlySlotsMoveOnlyAfterANameMatch) {
  // Without a slot matched by name the cloud record moves to the local
  // slot of its name; with one, the local slot (and its files) moves to
  // the cloud slot instead.
  for (bool withMatch : {false, true}) {
    SCOPED_TRACE(withMatch);
    lfCloudStorageSlots slots;
    ASSERT_TRUE(slots.configure(2, 0));
    // Different users keep the two passes in separate folders.
    ASSERT_EQ(slots.selectUser(withMatch ? 7 : 8, false), 0);
    slots.localRecords()[1] = record("c", 5);
    slots.cloudRecords()[0] = record("c", 5);
    if (withMatch) slots.cloudRecords()[1] = record("c", 5);
    slots.reconcileSlots();
    // With the match, slot 1 already pairs local and cloud "c", and the extra cloud "c" in slot 0
    // draws the local save over to it. Slot 1 is then left with its cloud record alone, hence the
    // status below. Without the match, the cloud record moves to slot 1 and slot 0 ends up empty
    // on both sides.
    EXPECT_EQ(slots.localRecords()[0].hasName("c"), withMatch);
    EXPECT_EQ(slots.cloudRecords()[0].hasName("c"), withMatch);
    EXPECT_EQ(slots.fileInfo()[0].fileConflictStatus,
              withMatch ? LF_CLOUDSTORAGE_FILECONFLICT_NONE : LF_CLOUDSTORAGE_FILECONFLICT_NO_FILE);
    EXPECT_EQ(slots.fileInfo()[1].fileConflictStatus,
              withMatch ? LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD : LF_CLOUDSTORAGE_FILECONFLICT_NONE);
  }
}

TEST_F(CloudSlotsTest, ConflictStatuses) {
  struct Case {
    const char* what;
    lfCloudStorageMetadata local;
    lfCloudStorageMetadata cloud;
    uint32_t flags;
    int32_t status;
    bool pending;
    const char* device;
  };
  lfCloudStorageMetadata none;
  lfCloudStorageMetadata pushedHere = record("f", 20, "deck");
  // The pushed checksum equals the checksum of the cloud record below, which means that the cloud
  // still holds what this device pushed last. A newer local save is then ordinary progress: status
  // 0 by default, 4 with the strict flag, and 0 with a push pending when pushing is automatic.
  pushedHere.pushedChecksum = 0x55;
  lfCloudStorageMetadata cloudOfPush = record("f", 10, "deck");
  cloudOfPush.checksum = 0x55;
  // The status depends on which side exists, which is newer and whether the device names agree.
  // The expected device name comes from the cloud record, with "NO DEVICE" when that name is empty
  // or neither side has a file; a null skips the check.
  const Case cases[] = {
      {"same time", record("f", 10), record("f", 10), 0, 0, false, "deck"},
      {"cloud only", none, record("f", 10), 0, 1, false, "deck"},
      {"local only", record("f", 10), none, 0, 2, false, nullptr},
      {"cloud newer, same device", record("f", 10), record("f", 20), 0, 3, false, "deck"},
      {"local newer, same device, not pushed", record("f", 20), record("f", 10, "deck", "x"), 0, 4, false, "deck"},
      {"cloud newer, other device", record("f", 10), record("f", 20, "tablet"), 0, 5, false, "tablet"},
      {"local newer, other device", record("f", 20), record("f", 10, "tablet"), 0, 6, false, "tablet"},
      {"different files", record("f", 10), record("g", 10), 0, 7, false, "deck"},
      {"no file", none, none, 0, 8, false, "NO DEVICE"},
      {"newer here, cloud is our last push", pushedHere, cloudOfPush, 0, 0, false, "deck"},
      {"the same, strict", pushedHere, cloudOfPush, LF_CLOUDSTORAGE_STRICT_CONFLICTS, 4, false, "deck"},
      {"the same, pushed automatically", pushedHere, cloudOfPush, LF_CLOUDSTORAGE_AUTO_PUSH, 0, true, "deck"},
      {"local newer, empty cloud device", record("f", 20), record("f", 10, ""), 0, 6, false, "NO DEVICE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lfCloudStorageSlots slots;
    ASSERT_TRUE(slots.configure(1, c.flags));
    // No user is selected here: reconciling these single slots works on the records in memory.
    slots.localRecords()[0] = c.local;
    slots.cloudRecords()[0] = c.cloud;
    slots.reconcileSlots();
    EXPECT_EQ(slots.fileInfo()[0].fileConflictStatus, c.status);
    // The pending array may be null, so it is tested before its first element is read.
    EXPECT_EQ(slots.pendingPush() && slots.pendingPush()[0], c.pending);
    if (c.device) {
      EXPECT_STREQ(slots.fileInfo()[0].lastPushedDeviceName, c.device);
    }
  }
}

TEST_F(CloudSlotsTest, AnonymousWithoutTheFlagSeesNoConflicts) {
  for (uint32_t flags : {0u, uint32_t(LF_CLOUDSTORAGE_ALLOW_ANONYMOUS)}) {
    lfCloudStorageSlots slots;
    ASSERT_TRUE(slots.configure(2, flags));
    // Planted beforehand to show whether selecting the user clears it: without the flag an
    // anonymous player's statuses are reset to none, with the flag they stay.
    slots.fileInfo()[0].fileConflictStatus = LF_CLOUDSTORAGE_FILECONFLICT_NO_FILE;
    // The id 42 has no effect on an anonymous player's folder, which is "Anon.0" either way.
    ASSERT_EQ(slots.selectUser(42, true), 0);
    EXPECT_STREQ(slots.getUserFolder(), "Anon.0");
    EXPECT_EQ(slots.fileInfo()[0].fileConflictStatus,
              flags ? LF_CLOUDSTORAGE_FILECONFLICT_NO_FILE : LF_CLOUDSTORAGE_FILECONFLICT_NONE);
  }
  EXPECT_TRUE(exists("CloudStorage/Anon.0"));
}

TEST_F(CloudSlotsTest, CloudMetadataOfAnotherSizeZeroesTheRecord) {
  make(2);
  nhFileMetaData file;
  lfCloudStorageMetadata r = record("save1", 77, "tablet", "xyz");
  r.metadataSize = 500;  // another client's number: clamped when copied
  r.encode(file.metaData);
  file.metaDataSize = kCloudRecordSize;
  // Id, size and name in the file entry win over those inside the encoded record: 4 replaces the 3
  // bytes of "xyz", and the q's replace "save1". The timestamp still comes from the record.
  file.fileId = 9001;
  file.fileSize = 4;
  std::memset(file.fileName, 'q', sizeof(file.fileName) - 1);  // longer than a slot name
  _slots.setCloudMetadata(1, file);
  const lfCloudStorageMetadata& cloud = _slots.cloudRecords()[1];
  EXPECT_EQ(cloud.fileId, 9001u);
  EXPECT_EQ(cloud.dataSize, 4u);
  EXPECT_EQ(std::string(cloud.fileName), std::string(32, 'q'));
  EXPECT_EQ(cloud.timestamp, 77u);
  _slots.refreshFileInfo(1);
  EXPECT_EQ(_slots.fileInfo()[1].cloudMetadataSize, kCloudGameMetadataSize);

  // Any size other than exactly one record wipes the slot's cloud record, including the file id
  // that was set before, so no stale value survives from the earlier call.
  for (uint32_t size : {0u, kCloudRecordSize - 1, kCloudRecordSize + 1, nhFileMetaData::kMetaDataSize}) {
    file.metaDataSize = size;
    _slots.setCloudMetadata(1, file);
    EXPECT_TRUE(_slots.cloudRecords()[1].isEmpty()) << size;
    EXPECT_EQ(_slots.cloudRecords()[1].fileId, 0u) << size;
  }
  _slots.setCloudMetadata(5, file);  // beyond the slots: ignored
}

TEST_F(CloudSlotsTest, FreeSlotsCountTheCloudOnceItsMetadataArrived) {
  make(2);
  _slots.localRecords()[0] = record("a", 1);
  _slots.cloudRecords()[1] = record("b", 1);
  // Slot 1 has no local file, so it counts as free until the cloud's metadata is known to have
  // arrived; after that its cloud record "b" takes it and no slot is left.
  EXPECT_EQ(_slots.findFreeSlot(), 1);
  _slots._cloudMetadataReceived = true;
  EXPECT_EQ(_slots.findFreeSlot(), -1);
  // Names are compared without regard to case.
  EXPECT_EQ(_slots.findLocalSlot("A"), 0);
  EXPECT_EQ(_slots.findCloudSlot("b"), 1);
  EXPECT_EQ(_slots.findLocalSlot(""), -1);
  // make has already configured this object, and a second call is refused.
  EXPECT_FALSE(_slots.configure(3, 0));
}

TEST(CloudListing, CapacityComesFromTheQuotaWithinBounds) {
  struct Case {
    uint32_t quota, maximum, capacity;
  };
  // A quota of 0 stands for ten files, a maximum of 0 sets no limit of the caller's, and 0xFFFF is
  // the ceiling in any case. So a quota of 5000 with maximum 64 gives 64, and no quota with
  // maximum 4 gives 4.
  for (Case c : {Case{0, 0, 10}, Case{3, 0, 3}, Case{0xFFFFFFFFu, 0, 0xFFFF}, Case{5000, 64, 64}, Case{0, 4, 4}})
    EXPECT_EQ(lfCloudStorageListCapacity(c.quota, c.maximum), c.capacity) << c.quota << " " << c.maximum;
}

TEST_F(CloudSlotsTest, ListingSetsTheSlotsOfItsCategories) {
  make(2);
  std::vector<nhFileMetaData> files(3);
  lfCloudStorageMetadata r = record("save1", 3, "tablet", "abc");
  for (uint32_t i = 0; i < files.size(); ++i) {
    r.encode(files[i].metaData);
    files[i].metaDataSize = kCloudRecordSize;
    files[i].fileSize = 3;
    files[i].fileId = 100 + i;
    std::strcpy(files[i].fileName, "save1");
  }
  // The category is the slot number that an entry is meant for, independent of its position in the
  // listing.
  files[0].category = 1;
  files[1].category = 7;  // no such slot
  files[2].category = 0;
  // The reply claims more files than there is room for: only the room is read.
  _slots.applyCloudListing(files.data(), 1000, 2);
  // With room for two, the entries for slot 1 and for the nonexistent slot 7 are looked at, and
  // the third is not, so slot 0 stays empty until the next call offers room for three.
  EXPECT_EQ(_slots.cloudRecords()[1].fileId, 100u);
  EXPECT_TRUE(_slots.cloudRecords()[0].isEmpty());
  _slots.applyCloudListing(files.data(), 3, 3);
  EXPECT_EQ(_slots.cloudRecords()[0].fileId, 102u);
}

// The user folders under "CloudStorage": the name before the first "."
// and the decimal id after it; plain files and names without a "." are
// left out; a failed listing gives 6, through the manager's set-up too.
TEST_F(CloudSlotsTest, UserFoldersAreScannedAtSetUpAndOnEverySelection) {
  const std::string longName(70, 'n');
  for (const std::string& folder : {std::string("Anon.0"), std::string("Reg.4242"), std::string("NoDot"),
                                    std::string("Reg.18446744073709551615"), std::string("Reg.99999999999999999999"),
                                    std::string("Reg.12abc"), longName + ".7", std::string("Dev.1.2")}) {
    ASSERT_TRUE(lfCreateDirectory(("CloudStorage/" + folder).c_str(), false)) << folder;
  }
  writeRaw("CloudStorage/Reg.5", {1, 2, 3});  // a file, not a folder
  nhReference<lfCloudStorageManager> manager(nhNew<lfCloudStorageManager>());
  lfCloudStorageSettings settings;
  settings.fileCount = 2;
  ASSERT_EQ(manager->setUp(settings), 0);
  // Collecting into a set makes the comparison independent of the order in which the directory is
  // listed, but it merges equal entries, which is why the count is checked separately.
  auto listed = [](const lfCloudStorageSlots& slots) {
    std::set<std::pair<std::string, uint64_t>> out;
    for (const lfCloudStorageUserFolder& folder : slots.userFolders()) out.insert({folder.name, folder.userId});
    return out;
  };
  // The id is read up to the first character that isn't a digit, so "12abc" gives 12 and "1.2"
  // gives 1, while a number too large for 64 bits becomes the largest value. The 70-letter name is
  // cut to 63.
  const std::set<std::pair<std::string, uint64_t>> expected = {
      {"Anon", 0},           {"Reg", 4242},         {"Reg", UINT64_MAX}, {"Reg", 12},
      {longName.substr(0, 63), 7}, {"Dev", 1},
  };
  // Two folders give ("Reg", UINT64_MAX): the largest id and one beyond it.
  EXPECT_EQ(manager->requests().slots().userFolders().size(), expected.size() + 1);
  EXPECT_EQ(listed(manager->requests().slots()), expected);

  // Selecting a user makes its folder and lists the folders again.
  make(1);
  auto withNew = expected;
  withNew.insert({"Reg", 42});
  EXPECT_EQ(listed(_slots), withNew);

}

TEST_F(CloudSlotsTest, UnreadableUserFoldersGive6) {
  // A plain file occupies the name of the folder that holds the user folders, so it can neither be
  // listed nor hold a new user folder.
  writeRaw("CloudStorage", {0});  // not a folder
  lfCloudStorageSlots slots;
  ASSERT_TRUE(slots.configure(1, 0));
  EXPECT_EQ(slots.scanUserFolders(), 6);
  EXPECT_TRUE(slots.userFolders().empty());
  EXPECT_EQ(slots.selectUser(42, false), 6);
  // A failed selection leaves no user folder chosen, so later code can't mistake the user for a
  // selected one.
  EXPECT_STREQ(slots.getUserFolder(), "");
  nhReference<lfCloudStorageManager> manager(nhNew<lfCloudStorageManager>());
  lfCloudStorageSettings settings;
  settings.fileCount = 1;
  EXPECT_EQ(manager->setUp(settings), 6);
  EXPECT_EQ(manager->setUp(settings), 6);  // configured all the same
}
