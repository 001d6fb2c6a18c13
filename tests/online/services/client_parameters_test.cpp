// The client parameters: the remote settings file applied to the store.

#include <gtest/gtest.h>

#include <string>

#include "online/services/config/client_parameters.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Feeds settings text straight to the apply step and reads the result back from a freshly opened
// store. Parameters land in the remote variable class, while the file's version is kept in the
// persistent class, so clearing the former does not lose the latter.
class ClientParametersTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store = open();
  }
  // Passes an explicit length, so the text is not required to end in a zero.
  bool apply(const std::string& text) { return lfClientParameters::apply(text.data(), uint32_t(text.size())); }
  std::string value(const char* key) {
    nhString out;
    // A failed read becomes a visible marker, which keeps a missing key apart from one stored as
    // an empty string.
    if (store->getStringValue(key, out, LF_STORAGE_REMOTE_VARIABLE) != 0) return "<none>";
    return out.getBuffer();
  }
  float version() {
    // Starts at -1 because 0 is a real result: it is what a file without a version attribute
    // stores.
    float v = -1.0f;
    store->getFloat("parameters_version", &v, LF_STORAGE_PERSISTENT);
    return v;
  }
  lfKeyValueStore* store = nullptr;
};

// Keeps each Loamfast event as "code:user id" in order of arrival, so a test can compare whole
// sequences. The type is checked before the cast, since the dispatcher hands over events through
// their base class.
class Recorder : public lfNetworkEventHandler {
 public:
  void handleEvent(lfNetworkEvent* event) override {
    if (event->_type == LF_EVENT_LOAMFAST) {
      auto* e = static_cast<lfLoamfastEvent*>(event);
      seen.push_back(std::to_string(e->_code) + ":" + std::to_string(e->_userId));
    }
  }
  std::vector<std::string> seen;
};

}  // namespace

// Within one platform the params are stored first and the removals follow, whatever their order in
// the text; platforms themselves run in document order. So "greeting" is lost although its removal
// stands first, while "gone" is stored as "soon", removed, and stored again as "back" by the later
// platform. Entries without a name are passed over and do not fail the file.
TEST_F(ClientParametersTest, StringParamsOfIosPlatformsAreStoredThenRemoveParamsRun) {
  ASSERT_TRUE(apply(R"(<config version="2.5">
      <platform ios="true">
        <removeParam name="greeting"/>
        <param name="greeting" type="string">hello</param>
        <param name="count" type="int">7</param>
        <param name="kept" type="string">one</param>
        <param name="kept" type="string">two</param>
        <param type="string">nameless</param>
        <param name="empty" type="string"/>
        <param name="gone" type="string">soon</param>
        <removeParam name="gone"/>
        <removeParam/>
      </platform>
      <platform ios="false"><param name="off" type="string">x</param></platform>
      <platform ios="true"><param name="gone" type="string">back</param></platform>
      <platform><param name="bare" type="string">x</param></platform>
      <platform android="true"><param name="other" type="string">x</param></platform>
    </config>)"));
  EXPECT_EQ(version(), 2.5f);
  EXPECT_EQ(value("greeting"), "<none>") << "every removeParam runs after every param";
  EXPECT_EQ(value("kept"), "two") << "a repeated param: the last one holds";
  // A param of type "int" is not stored at all, not even as text.
  EXPECT_EQ(value("count"), "<none>");
  EXPECT_EQ(value("empty"), "<none>");
  EXPECT_EQ(value("gone"), "back") << "a later platform's params follow an earlier one's removals";
  EXPECT_EQ(value("off"), "<none>");
  EXPECT_EQ(value("bare"), "<none>");
  EXPECT_EQ(value("other"), "<none>");
}

// The stored version is compared as a number, so "1" and "1.0" are equal. Clearing needs a stored
// version that differs; the first file has nothing to differ from and leaves "old" alone. The
// platform attribute is accepted here as "yes", "1" and "true".
TEST_F(ClientParametersTest, ANewVersionClearsTheRemoteVariablesAndAnEqualOneKeepsThem) {
  ASSERT_EQ(store->setString("old", "kept", LF_STORAGE_REMOTE_VARIABLE), 0);
  // No stored version yet: nothing is cleared.
  ASSERT_TRUE(apply(R"(<config version="1"><platform ios="yes"><param name="a" type="string">1</param></platform></config>)"));
  EXPECT_EQ(value("old"), "kept");
  // Same version: kept.
  ASSERT_TRUE(apply(R"(<config version="1.0"><platform ios="1"><param name="b" type="string">2</param></platform></config>)"));
  EXPECT_EQ(value("old"), "kept");
  EXPECT_EQ(value("a"), "1");
  EXPECT_EQ(value("b"), "2");
  // A new version: everything of the old file goes first.
  ASSERT_TRUE(apply(R"(<config version="3"><platform ios="true"><param name="c" type="string">3</param></platform></config>)"));
  EXPECT_EQ(value("old"), "<none>");
  EXPECT_EQ(value("a"), "<none>");
  EXPECT_EQ(value("c"), "3");
  EXPECT_EQ(version(), 3.0f);
  // No version attribute reads as 0: a change as well.
  ASSERT_TRUE(apply(R"(<config><platform ios="true"/></config>)"));
  EXPECT_EQ(value("c"), "<none>");
  EXPECT_EQ(version(), 0.0f);
}

TEST_F(ClientParametersTest, DamagedFilesChangeNothing) {
  ASSERT_EQ(store->setString("old", "kept", LF_STORAGE_REMOTE_VARIABLE), 0);
  // Stores version 1 as the baseline; the damaged texts carry other versions, so a partly applied
  // one would show up in the version as well as in the values.
  ASSERT_TRUE(apply(R"(<config version="1"/>)"));
  std::string deep = "<config version=\"9\">";
  // Well-formed but nested 40 deep, so it is the depth that gets it refused.
  for (int i = 0; i < 40; ++i) deep += "<platform ios=\"true\">";
  for (int i = 0; i < 40; ++i) deep += "</platform>";
  deep += "</config>";
  std::string big = R"(<config version="9"><platform ios="true"><param name="big" type="string">)";
  // The value alone fills the size limit, so the surrounding markup pushes the file over it.
  big += std::string(lfClientParameters::kMaxFileBytes, 'x');
  big += "</param></platform></config>";
  const std::string cases[] = {
      "",
      "not xml at all",
      R"(<config version="9"><platform ios="true"><param name="x" type="string">1</param>)",
      R"(<settings version="9"><platform ios="true"><param name="x" type="string">1</param></platform></settings>)",
      deep,
      big,
      std::string("<config version=\"9\"/>\0<config version=\"8\"/>", 44).substr(0, 20),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_FALSE(apply(text));
    EXPECT_EQ(value("old"), "kept");
    EXPECT_EQ(version(), 1.0f);
    EXPECT_EQ(value("big"), "<none>");
  }
  EXPECT_FALSE(lfClientParameters::apply(nullptr, 10));
}

// A fetch that cannot get a connection still has to report its end, with code 4 and the user id it
// was started for. Both ways in are tried: the connected event, and a direct call with a lobby
// title set.
TEST_F(ClientParametersTest, WithoutATitleLobbyConnectionTheFetchEndsWithEvent4) {
  lfNetworkContext* context = lfNetworkContext::get();
  nhReference<Recorder> recorder(nhNew<Recorder>());
  context->getDispatcher().addHandler(recorder.get());
  signIn(false);
  monitor()->_userId = 77;
  {
    lfClientParameters parameters;
    store->setString("app_version", "1.2", LF_STORAGE_PERSISTENT);
    auto* connected = nhNew<lfLoamfastEvent>();
    connected->_code = 1;
    connected->_userId = 77;
    // handleEvent gets the bare pointer, so this reference keeps the event alive during the call
    // and frees it at the end of the block.
    nhReference<lfNetworkEvent> held(connected);
    parameters.handleEvent(connected);
    // The outcome is queued, not delivered on the spot; the recorder sees it once the dispatcher
    // runs.
    context->getDispatcher().dispatchEvents();
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"4:77"}));
    parameters.setTitleLobby(4321);  // no lobby service, so still no connection
    recorder->seen.clear();
    parameters.fetch(nhString("parameters.xml"), 77);
    context->getDispatcher().dispatchEvents();
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"4:77"}));
  }
  // Unregistered while the recorder reference still holds the object, so the dispatcher is not
  // left with a handler that is gone.
  context->getDispatcher().removeHandler(recorder.get());
  context->getDispatcher().dispatchEvents();
}
