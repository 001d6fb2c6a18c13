#include <gtest/gtest.h>

#include <string>

#include "core/io/xml/xml_document.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/threads/mutex.h"
#include "tests/support/object_system_environment.h"

// The document as a registered class: made through its meta object, with
// the parse lock that its registration creates.

namespace Core {
namespace {

TEST(XmlRegistered, RegistrationCreatesTheParseLockInStatic) {
  ASSERT_NE(kwXmlDocument::getClassMetaSafe(), nullptr);
  kwMutex* lock = kwXmlDocument::getParseLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->isActive());
  // Every pool id is the environment's pool here, "Static" included.
  EXPECT_TRUE(ObjectSystemEnvironment::pool->contains(lock));
}

TEST(XmlRegistered, InstancesLiveInTheirPoolAndLeaveNothingBehind) {
  // Registered before the test pool binds every id to itself, so that the
  // class's own records (and the parse lock) stay outside it.
  ASSERT_NE(kwXmlDocument::getClassMetaSafe(), nullptr);
  TrackingTestPool pool("Documents");
  kwXmlDocument* document = kwXmlDocument::instantiateFromPool(&pool);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->getDocumentPool(), &pool);
  EXPECT_TRUE(pool.contains(document->getTree()));
  std::string text = "<big>";
  for (int i = 0; i < 5000; ++i) text += "<item index='" + std::to_string(i) + "'/>";
  text += "</big>";
  ASSERT_EQ(document->parse(text.c_str()), 0);
  kwXmlNode* added = document->createNode("added");
  ASSERT_EQ(kwXmlAppendNode(document->getFirstNode(), added), 0);
  ASSERT_EQ(kwXmlSetAttribute(added, "k", "v"), 0);
  EXPECT_GT(pool.liveBlocks(), 3u);
  kwObjectRelease(document);
  EXPECT_EQ(pool.liveBlocks(), 0u);
  EXPECT_EQ(pool.faults, 0);
}

}  // namespace
}  // namespace Core
