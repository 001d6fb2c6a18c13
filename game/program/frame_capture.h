#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Eagl {
class EAGLLayer;
}

namespace GameProgram {

// Writes presented frames as PNG files: the layer's present hook (on the
// presenting thread, the draw thread when drawing is threaded) keeps a copy
// of every Nth frame the present read back (presents N, 2N, ...); the main
// thread writes the kept frames through a kwImage2 and the engine's PNG
// saver as FOLDER/frame-NNNNN.png (NNNNN the present's number from 1).
class FrameCapture {
 public:
  FrameCapture(std::string folder, long long every) : _folder(std::move(folder)), _every(every < 1 ? 1 : every) {}
  // Hooks the layer (once it exists); false when the folder cannot be
  // made.
  bool attach(Eagl::EAGLLayer* layer);
  void detach();
  // Writes the frames kept so far (main thread); false when one could not
  // be written (reported on stderr).
  bool writePending();
  long long written() const { return _written; }

 private:
  struct Kept {
    long long number = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, rows bottom first
  };
  bool write(const Kept& frame);

  std::string _folder;
  long long _every = 1;
  Eagl::EAGLLayer* _layer = nullptr;
  std::mutex _mutex;
  long long _presents = 0;  // under _mutex
  std::vector<Kept> _kept;  // under _mutex
  long long _written = 0;
};

}  // namespace GameProgram
