/*
 * Checks how the UI instance picks its root object from an object file and what its clean-up
 * undoes. The files are added under ram:/data/ui and opened through ui:/, so the fixture sets the
 * file roots before a test calls initialize.
 */
#include <gtest/gtest.h>

#include "framework/systems/data_loading.h"
#include "tests/framework/systems/systems_fixture.h"
#include "tests/support/report_capture.h"
#include "ui/trellis/trellis_instance.h"

using namespace Core;
KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)

namespace {

class TrellisInstanceTest : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    ASSERT_EQ(systems->setFileRoots(), 0);
    ui = TrellisInstance::getInstance();
    ASSERT_NE(ui, nullptr);
  }
  TrellisInstance* ui = nullptr;
};

TEST_F(TrellisInstanceTest, TheRootIsTheFilesFirstRootAndTheCleanUpUnloadsTheFile) {
  // The first object is also marked as a root but is no TrellisRoot, so the choice has to go by
  // type, not by position.
  addObjectFile("ram:/data/ui/trellisroot.kwz",
                "<object refname=\"notARoot\" type=\"TestBuildInfo\" root=\"true\"/>\n"
                "<object refname=\"root\" type=\"TrellisRoot\" root=\"true\"/>\n");
  ASSERT_EQ(ui->initialize("ui:/trellisroot.kwz"), 0);
  Core::kwObjectDirectory* directory = findObjectDirectory("ui:/trellisroot.kwz");
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(ui->_root, directory->getObjectByName("root"));
  EXPECT_TRUE(ui->_initialized);
  ui->cleanup();
  EXPECT_EQ(ui->_root, nullptr);
  EXPECT_FALSE(ui->_initialized);
  EXPECT_EQ(findObjectDirectory("ui:/trellisroot.kwz"), nullptr);
}

TEST_F(TrellisInstanceTest, WithoutARootFileOrARootInItTheRootIsEmptyAndNothingIsReported) {
  Core::kwReportCapture capture;
  ASSERT_EQ(ui->initialize("ui:/trellisroot.kwz"), 0);
  ASSERT_NE(ui->_root, nullptr);
  // Cleaned up in between, so the second initialize starts without the first one's root.
  ui->cleanup();
  addObjectFile("ram:/data/ui/other.kwz", "<object refname=\"notARoot\" type=\"TestBuildInfo\" root=\"true\"/>\n");
  ASSERT_EQ(ui->initialize("ui:/other.kwz"), 0);
  ASSERT_NE(ui->_root, nullptr);
  EXPECT_TRUE(ui->_root->isOfType(TrellisRoot::getClassMetaSafe()));
  // The capture began before the first initialize, so this covers the absent file and the file
  // without a TrellisRoot.
  EXPECT_TRUE(capture.reports().empty());
  ui->cleanup();
}

}  // namespace
