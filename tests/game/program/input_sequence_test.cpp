/*
 * Checks that a text script of touch events is parsed against a window size and then played back
 * frame by frame. A sequence is parsed first; deliver then sends one frame's events through a
 * ScriptedTouchSource, which calls the responder set on it. Recorder writes each call down as
 * text, so kind, order and position are compared as plain strings. Refused scripts are checked by
 * their exact message.
 */
#include "game/program/input_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what reaches the view.
class Recorder : public PlatformView::TouchResponder {
 public:
  void touchesBegan(const std::vector<PlatformView::Touch>& t) override { add("began", t); }
  void touchesMoved(const std::vector<PlatformView::Touch>& t) override { add("moved", t); }
  void touchesEnded(const std::vector<PlatformView::Touch>& t) override { add("ended", t); }
  void touchesCancelled(const std::vector<PlatformView::Touch>& t) override { add("cancelled", t); }
  void clearAllTouches() override { log.push_back("clear"); }
  void sourceGone(PlatformView::TouchEventSource*) override {}
  // Writes one line per touch, even when several arrive in one call. Coordinates are cut to whole
  // numbers, so a touch at 100.0, 600.0 with id 1 reads "began 1 100,600".
  void add(const char* kind, const std::vector<PlatformView::Touch>& touches) {
    for (const PlatformView::Touch& t : touches)
      log.push_back(std::string(kind) + " " + std::to_string(t.id) + " " + std::to_string(static_cast<int>(t.x)) +
                    "," + std::to_string(static_cast<int>(t.y)));
  }
  std::vector<std::string> log;
};

TEST(InputSequence, ReadsEventsAndDeliversThemByFrame) {
  InputSequence sequence;
  std::string error;
  // The script also holds a comment behind an event, a carriage return before a line end and a
  // last line with no line end; none of them may add or lose an event.
  ASSERT_TRUE(sequence.parse("# a drag, then a tap\n"
                             "2 began 1 100 600\n"
                             "\n"
                             "3 moved 1 180 600   # right\n"
                             "3 began 2 900 300\r\n"
                             "5 ended 1 180 600\n"
                             "5 ended 2 900 300",
                             1024.0f, 768.0f, error))
      << error;
  ASSERT_EQ(sequence.events().size(), 5u);
  PlatformView::ScriptedTouchSource source;
  Recorder recorder;
  source.setResponder(&recorder);
  std::vector<std::vector<std::string>> perFrame;
  // The frames run from before the first event to after the last. Entry i of perFrame belongs to
  // frame i + 1, and the log is emptied each time so that an event delivered twice would show.
  for (long long frame = 1; frame <= 6; ++frame) {
    recorder.log.clear();
    sequence.deliver(frame, source);
    perFrame.push_back(recorder.log);
  }
  // The recorder is declared after the source and so is destroyed first; this keeps the source
  // from holding a pointer to it.
  source.setResponder(nullptr);
  EXPECT_TRUE(perFrame[0].empty());
  EXPECT_EQ(perFrame[1], (std::vector<std::string>{"began 1 100,600"}));
  EXPECT_EQ(perFrame[2], (std::vector<std::string>{"moved 1 180,600", "began 2 900,300"}));
  EXPECT_TRUE(perFrame[3].empty());
  EXPECT_EQ(perFrame[4], (std::vector<std::string>{"ended 1 180,600", "ended 2 900,300"}));
  EXPECT_TRUE(perFrame[5].empty());
}

TEST(InputSequence, RefusesBadLinesNamingThem) {
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "1 began " + std::to_string(i) + " 10 10\n";
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"1 began 1 10 10\n3 moved 1 20 20\n2 moved 1 30 30\n", "line 3: the frame comes before the line above"},
      {twelve, "line 12: more than 11 touches down"},
      {"1 began 1 nan 10\n", "line 1: a coordinate is not finite"},
      {"1 began 1 inf 10\n", "line 1: a coordinate is not finite"},
      {"1 began 1 1025 10\n", "line 1: the point lies outside the window"},
      {"1 began 1 1024 10\n", "line 1: the point lies outside the window"},
      {"1 began 1 10 768\n", "line 1: the point lies outside the window"},
      {"1 began 1 -1 10\n", "line 1: the point lies outside the window"},
      {"\n1 began 1 10\n", "line 2: expected \"FRAME began|moved|ended ID X Y\""},
      {"1 began 1 10 10 extra\n", "line 1: expected \"FRAME began|moved|ended ID X Y\""},
      {"1 tapped 1 10 10\n", "line 1: the event is not began, moved or ended"},
      {"0 began 1 10 10\n", "line 1: the frame is not a number from 1"},
      {"x began 1 10 10\n", "line 1: the frame is not a number from 1"},
      {"1 began -4 10 10\n", "line 1: the touch identity is not a number"},
      {"1 began 1 1O 10\n", "line 1: a coordinate is not a number"},
      {"1 moved 1 10 10\n", "line 1: the touch is not down"},
      {"1 began 1 10 10\n1 began 1 10 10\n", "line 2: the touch is already down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputSequence sequence;
    std::string error;
    EXPECT_FALSE(sequence.parse(c.text, 1024.0f, 768.0f, error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(sequence.events().empty()) << "a refused file delivers nothing";
  }
  InputSequence sequence;
  std::string error;
  EXPECT_TRUE(sequence.parse("1 began 1 1023.5 767\n1 ended 1 0 0\n", 1024.0f, 768.0f, error))
      << "the last pixels and the origin are inside";
  EXPECT_FALSE(sequence.load("/nonexistent/input-sequence.txt", 1024.0f, 768.0f, error));
  EXPECT_EQ(error, "/nonexistent/input-sequence.txt: cannot be read");
}

}  // namespace
