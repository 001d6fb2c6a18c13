/*
 * Runs a transport against the simulated reader, frame by frame, on the simulator's clock. Because
 * commands reach the simulator at the end of a frame, their replies arrive in the next frame at
 * the earliest, even with zero latency.
 */
#include "plinth/sim/plinth_sim_rig.h"

#include <cmath>

PlinthSimRig::PlinthSimRig()
    : _manager(_loop),
      _accessory(std::make_shared<PlatformAccessory::MemoryAccessory>(
          "Plinth", std::vector<std::string>{PlinthTransport::kProtocolString})),
      _transport(&_manager, &_cipher) {
  _transport.setClock([this] { return static_cast<double>(_sim.now()) / 1e6; });
}

bool PlinthSimRig::start(int maxFrames) {
  _manager.plugIn(_accessory);
  _transport.enable();
  _transport.connect();
  protocol().setAntennaWanted(true);
  return runUntil([this] { return protocol().state() == kPlinthReady && protocol().antennaState(); }, maxFrames);
}

void PlinthSimRig::frame(float seconds) {
  // A negative, zero or non-finite time leaves the clock still, yet the update below still
  // receives the raw value.
  const double us = std::isfinite(seconds) && seconds > 0 ? static_cast<double>(seconds) * 1e6 : 0.0;
  _sim.advance(static_cast<uint64_t>(us));
  for (const PlinthReaderSim::Report& report : _sim.takeDue()) _accessory->deliver(report.data(), report.size());
  _loop.pump();
  if (_update) {
    _update(seconds);
  } else {
    _transport.update(seconds);
  }
  _loop.pump();
  const std::vector<uint8_t> bytes = _accessory->takeWritten();
  _written.insert(_written.end(), bytes.begin(), bytes.end());
  size_t used = 0;
  while (_written.size() - used >= PlinthReaderSim::kReportSize) {
    _sim.receive(_written.data() + used, PlinthReaderSim::kReportSize);
    used += PlinthReaderSim::kReportSize;
  }
  // Keeps a partial report for the next frame: of 40 bytes, 32 are delivered and 8 stay.
  _written.erase(_written.begin(), _written.begin() + static_cast<long>(used));
  ++_frames;
}

bool PlinthSimRig::runUntil(const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    frame();
    if (done()) return true;
  }
  return false;
}

void PlinthSimRig::runFrames(int count, float seconds) {
  for (int i = 0; i < count; ++i) frame(seconds);
}
