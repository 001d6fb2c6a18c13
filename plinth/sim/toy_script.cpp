#include "plinth/sim/toy_script.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "plinth/reader/plinth_transport.h"

namespace {

// A whole decimal number of at most nine digits.
bool parseNumber(const std::string& word, long& out) {
  if (word.empty() || word.size() > 9) return false;
  long value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool parseToyScript(const std::string& text, const std::string& folder, const ToyImageLoader& loader, ToyScript& out,
                    std::string& error) {
  out.events.clear();
  std::istringstream lines(text);
  std::string line;
  long lineNumber = 0;
  long lastFrame = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    out.events.clear();
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.empty() || w[0][0] == '#') continue;
    ToyScriptEvent event;
    long slot = 0;
    if (!parseNumber(w[0], event.frame)) return fail("the frame \"" + w[0] + "\" is not a number");
    if (event.frame < lastFrame) return fail("frame " + w[0] + " comes after frame " + std::to_string(lastFrame));
    if (w.size() < 3 || !parseNumber(w[2], slot)) return fail("expected FRAME place SLOT TAG or FRAME remove SLOT");
    if (slot >= PlinthReaderSim::kSlotCount) return fail("slot " + w[2] + " is outside 0 to 15");
    event.slot = static_cast<int>(slot);
    if (w[1] == "place" && w.size() == 4) {
      event.kind = ToyScriptEvent::kPlace;
      const std::string path = joinPath(folder, w[3]);
      if (!loader || !loader(path, event.image)) return fail("no tag image \"" + path + "\"");
      if (event.image.size() != static_cast<size_t>(PlinthReaderSim::kTagSize)) {
        return fail("the tag image \"" + path + "\" holds " + std::to_string(event.image.size()) +
                    " bytes, not 1024");
      }
    } else if (w[1] == "remove" && w.size() == 3) {
      event.kind = ToyScriptEvent::kRemove;
    } else {
      return fail("expected FRAME place SLOT TAG or FRAME remove SLOT");
    }
    lastFrame = event.frame;
    out.events.push_back(std::move(event));
  }
  return true;
}

bool loadToyScript(const std::string& path, ToyScript& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open \"" + path + "\"";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  auto loader = [](const std::string& file, std::vector<uint8_t>& bytes) {
    std::ifstream image(file, std::ios::binary);
    if (!image) return false;
    // One byte more than a tag tells a long file from a whole one.
    bytes.assign(PlinthReaderSim::kTagSize + 1, 0);
    image.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(image.gcount()));
    return true;
  };
  return parseToyScript(text.str(), folder, loader, out, error);
}

ToyScriptFeed::ToyScriptFeed(PlatformAccessory::AccessoryManager& manager, ToyScript script)
    : _manager(manager),
      _script(std::move(script)),
      _accessory(std::make_shared<PlatformAccessory::MemoryAccessory>(
          "Plinth", std::vector<std::string>{PlinthTransport::kProtocolString})) {
  _manager.plugIn(_accessory);
}

ToyScriptFeed::~ToyScriptFeed() { _manager.pullOut(_accessory); }

void ToyScriptFeed::beforeUpdate(float seconds) {
  for (; _next < _script.events.size() && _script.events[_next].frame <= _frame; ++_next) {
    const ToyScriptEvent& event = _script.events[_next];
    if (event.kind == ToyScriptEvent::kPlace) {
      _sim.placeTag(event.slot, event.image.data());
    } else {
      _sim.removeTag(event.slot);
    }
  }
  const double us = std::isfinite(seconds) && seconds > 0 ? static_cast<double>(seconds) * 1e6 : 0.0;
  _sim.advance(static_cast<uint64_t>(us));
  for (const PlinthReaderSim::Report& report : _sim.takeDue()) _accessory->deliver(report.data(), report.size());
}

void ToyScriptFeed::afterUpdate() {
  const std::vector<uint8_t> bytes = _accessory->takeWritten();
  _written.insert(_written.end(), bytes.begin(), bytes.end());
  size_t used = 0;
  while (_written.size() - used >= PlinthReaderSim::kReportSize) {
    _sim.receive(_written.data() + used, PlinthReaderSim::kReportSize);
    used += PlinthReaderSim::kReportSize;
  }
  _written.erase(_written.begin(), _written.begin() + static_cast<long>(used));
  ++_frame;
}
