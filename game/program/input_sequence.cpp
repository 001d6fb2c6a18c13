/*
 * Turns a text of touch events into a checked list and plays that list frame by frame. Loading
 * reads the whole file and hands it to the parser, which takes each line apart word by word and
 * refuses the text at the first line that breaks a rule. Delivery then walks the list with a
 * cursor that parsing resets, so a sequence must be parsed before its first frame, and frames must
 * be passed in rising order.
 */
#include "game/program/input_sequence.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The next word of s (separated by spaces or tabs), removed from s.
std::string_view word(std::string_view& s) {
  s = trim(s);
  std::size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
  std::string_view w = s.substr(0, end);
  s.remove_prefix(end);
  return w;
}

// The whole word must be consumed and fit the type: "12x" is refused, and so is "-1" for the
// unsigned touch identity.
template <class T>
bool integer(std::string_view w, T& out) {
  if (w.empty()) return false;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && end == w.data() + w.size();
}

// strtof needs a terminated string, which a view does not promise, hence the copy. It also reads
// "inf" and "nan", and turns "1e60" into infinity, so the caller still has to test for finite
// values.
bool number(std::string_view w, float& out) {
  if (w.empty() || w.size() > 64) return false;
  const std::string text(w);
  char* end = nullptr;
  out = std::strtof(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

}  // namespace

bool InputSequence::parse(std::string_view text, float windowWidth, float windowHeight, std::string& error) {
  _events.clear();
  _next = 0;
  std::set<unsigned long long> down;
  long long lastFrame = 1;
  std::size_t lineNumber = 0;
  // A refusal drops the events gathered so far, so a failed parse leaves nothing to deliver.
  auto refuse = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    _events.clear();
    return false;
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    // On a last line without a newline, end is npos: substr then takes the rest, and the next
    // statement empties the text, which ends the loop.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;

    InputSequenceEvent event;
    const std::string_view frameWord = word(line);
    const std::string_view kindWord = word(line);
    const std::string_view idWord = word(line);
    const std::string_view xWord = word(line);
    const std::string_view yWord = word(line);
    // Catches both wrong counts at once: a sixth word is still left in line, and fewer than five
    // leave yWord empty.
    if (!trim(line).empty() || yWord.empty())
      return refuse("expected \"FRAME began|moved|ended ID X Y\"");
    if (!integer(frameWord, event.frame) || event.frame < 1) return refuse("the frame is not a number from 1");
    if (kindWord == "began")
      event.kind = InputSequenceEvent::Began;
    else if (kindWord == "moved")
      event.kind = InputSequenceEvent::Moved;
    else if (kindWord == "ended")
      event.kind = InputSequenceEvent::Ended;
    else
      return refuse("the event is not began, moved or ended");
    if (!integer(idWord, event.id)) return refuse("the touch identity is not a number");
    if (!number(xWord, event.x) || !number(yWord, event.y)) return refuse("a coordinate is not a number");
    if (!std::isfinite(event.x) || !std::isfinite(event.y)) return refuse("a coordinate is not finite");
    // Pixels 0 to width - 1 (and 0 to height - 1): a point at the width or
    // the height lies just past the window.
    if (event.x < 0.0f || event.y < 0.0f || event.x >= windowWidth || event.y >= windowHeight)
      return refuse("the point lies outside the window");
    if (event.frame < lastFrame) return refuse("the frame comes before the line above");
    lastFrame = event.frame;
    if (event.kind == InputSequenceEvent::Began) {
      if (down.count(event.id) != 0) return refuse("the touch is already down");
      // Tested before the insert: with 10 down the eleventh touch passes, with 11 down the next
      // one is refused.
      if (static_cast<int>(down.size()) >= kMaxTouchesDown) return refuse("more than 11 touches down");
      down.insert(event.id);
    } else {
      if (down.count(event.id) == 0) return refuse("the touch is not down");
      // Once ended, an identity may begin again on a later line.
      if (event.kind == InputSequenceEvent::Ended) down.erase(event.id);
    }
    _events.push_back(event);
  }
  return true;
}

bool InputSequence::load(const std::string& path, float windowWidth, float windowHeight, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!parse(text.str(), windowWidth, windowHeight, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

void InputSequence::deliver(long long frame, PlatformView::ScriptedTouchSource& source) {
  // With events at frames 2 and 5 and a first call for frame 5, the first event is passed over for
  // good and the second is sent. Events of later frames stay behind the cursor's stop until their
  // own call.
  while (_next < _events.size() && _events[_next].frame <= frame) {
    const InputSequenceEvent& event = _events[_next++];
    if (event.frame < frame) continue;  // a frame already gone
    std::vector<PlatformView::Touch> touches(1);
    touches[0].id = static_cast<uintptr_t>(event.id);
    touches[0].x = event.x;
    touches[0].y = event.y;
    if (event.kind == InputSequenceEvent::Began)
      source.began(touches);
    else if (event.kind == InputSequenceEvent::Moved)
      source.moved(touches);
    else
      source.ended(touches);
  }
}
