#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Eagl {
class EAGLLayer;
}

namespace GameProgram {

// Writes presented frames as PNG files: the layer's present hook (on the
// presenting thread, the draw thread when drawing is threaded) keeps a copy
// of every Nth frame the present read back (presents N, 2N, ...); the main
// thread hands the kept frames to a writer thread, which writes them in
// order, each straight into FOLDER/frame-NNNNN.png (NNNNN the present's
// number from 1) while the next frames render. The files hold what the engine's PNG saver writes for an
// RGBA8 image (the same chunks, rows top first), compressed for speed
// (zlib level 1, every row with the Sub filter).
class FrameCapture {
 public:
  FrameCapture(std::string folder, long long every) : _folder(std::move(folder)), _every(every < 1 ? 1 : every) {}
  ~FrameCapture();
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  // Hooks the layer (once it exists); false when the folder cannot be
  // made.
  bool attach(Eagl::EAGLLayer* layer);
  void detach();
  // What the present hook does with each present (any one thread at a
  // time): counts it and keeps a copy of every Nth frame (RGBA8, rows
  // bottom first, width * height * 4 bytes; an empty frame is counted but
  // not kept).
  void keep(int width, int height, const std::vector<uint8_t>& pixels);
  // Hands the frames kept so far to the writer (main thread; it waits while
  // the writer is kQueueLimit frames behind). False when a frame could not
  // be written since the last call (reported on stderr).
  bool writePending();
  // Hands over what is left and waits until every frame is written, then
  // stops the writer; false when one could not be written.
  bool finish();
  long long written() const { return _written.load(std::memory_order_acquire); }
  // Frames that could not be written (the first one is reported).
  long long failures() const { return _failures.load(std::memory_order_acquire); }

  // One frame (RGBA8, rows bottom first, width * height * 4 bytes) as a PNG
  // file at path, as the writer writes it; false when it could not be
  // written, and then no file is left at path and why (when given) tells
  // the reason.
  static bool writePng(const std::string& path, int width, int height, const uint8_t* pixels,
                       std::string* why = nullptr);

  static constexpr size_t kQueueLimit = 8;

 private:
  struct Kept {
    long long number = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, rows bottom first
  };
  bool write(const Kept& frame);
  void writerLoop();

  std::string _folder;
  long long _every = 1;
  Eagl::EAGLLayer* _layer = nullptr;
  std::mutex _mutex;
  long long _presents = 0;  // under _mutex
  std::vector<Kept> _kept;  // under _mutex

  // The writer's queue and state, under _queueMutex.
  std::mutex _queueMutex;
  std::condition_variable _queueChanged;
  std::deque<Kept> _queue;
  bool _stopping = false;  // no more frames come
  bool _failed = false;    // a frame failed since the last writePending
  bool _everFailed = false;
  std::thread _writer;
  std::atomic<long long> _written{0};
  std::atomic<long long> _failures{0};
};

}  // namespace GameProgram
