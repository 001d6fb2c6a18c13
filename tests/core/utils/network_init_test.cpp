/*
 * Checks that nested network activations are counted and that only the outermost ones reach the
 * platform class. The portable class finds its platform through an instantiate function on its
 * meta object, and the fixture points that at a fake which logs calls and returns preset results.
 * Tests compare the returned value, the call log and the active count. The later tests run without
 * the fixture: one uses the Linux class, the other feeds getLocalAddresses from a fixed interface
 * list.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/interface_address_source.h"
#include "core/utils/linux_network_init.h"
#include "core/utils/meta_function_call.h"
#include "core/utils/network_init.h"
#include "tests/support/object_system_environment.h"

using Utils::kwNetworkInit;

namespace {

// A platform class of the test's own: records every platform call and
// answers with the results the test sets.
std::vector<std::string> gCalls;
// SetUp clears only gCalls, so a test that changes these results must set them back to 0 itself.
int gActivateResult = 0;
int gDeactivateResult = 0;

// Its functions are reached through the records that addFakeFunctions attaches to the meta object
// under their names, not by overriding.
class FakeNetworkPlatform : public kwNetworkInit {
  KW_CLASS(FakeNetworkPlatform, kwNetworkInit, KW_NO_FIELDS)
  static int activate() {
    gCalls.push_back("activate");
    return gActivateResult;
  }
  static int deactivate() {
    gCalls.push_back("deactivate");
    return gDeactivateResult;
  }
};

void addFakeFunctions(Core::kwMetaObject* meta) {
  // Names and records are matched by position, so both must keep the same order; the null ends the
  // list.
  static const char* const names[] = {"activate", "deactivate", nullptr};
  static uintptr_t records[2][4];
  Utils::kwSetFunctionRecord(records[0], &FakeNetworkPlatform::activate);
  Utils::kwSetFunctionRecord(records[1], &FakeNetworkPlatform::deactivate);
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(FakeNetworkPlatform, KW_NO_FIELDS, Core::kwClassStep{&addFakeFunctions})

namespace {

class NetworkInit : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    kwNetworkInit::getClassMetaSafe()->setInstantiateFunction(&FakeNetworkPlatform::getClassMetaSafe);
  }
  void TearDown() override {
    // The real platform class must be back in place for the registration test, which expects it.
    kwNetworkInit::getClassMetaSafe()->setInstantiateFunction(&Utils::kwLinuxNetworkInit::getClassMetaSafe);
    // Tests may end with activations outstanding, as the reactivate test does with two, and the
    // count is shared by the whole class.
    kwNetworkInit::_activeCount = 0;
  }
};

TEST_F(NetworkInit, ActivationsNestAndOnlyTheOutermostReachThePlatform) {
  EXPECT_FALSE(kwNetworkInit::getActive());
  EXPECT_EQ(kwNetworkInit::activate(), 0);
  EXPECT_EQ(kwNetworkInit::activate(), 0);
  // The count goes from 2 to 1, so the platform is not called and the network stays active.
  EXPECT_EQ(kwNetworkInit::deactivate(), 0);
  EXPECT_TRUE(kwNetworkInit::getActive());
  EXPECT_EQ(gCalls, std::vector<std::string>{"activate"});

  gDeactivateResult = 4;
  EXPECT_EQ(kwNetworkInit::deactivate(), 4);  // the platform's answer
  EXPECT_FALSE(kwNetworkInit::getActive());
  EXPECT_EQ(gCalls, (std::vector<std::string>{"activate", "deactivate"}));
  EXPECT_EQ(kwNetworkInit::deactivate(), 1);  // nothing left to undo
  EXPECT_EQ(gCalls.size(), 2u);
  gDeactivateResult = 0;
}

TEST_F(NetworkInit, FailedPlatformStartIsUndoneAndLeavesTheCountAtZero) {
  gActivateResult = 5;
  gDeactivateResult = 7;
  // The start failed with 5, yet the caller gets 7, the answer of the deactivate that undoes it.
  // Two different values show which one is passed on.
  EXPECT_EQ(kwNetworkInit::activate(), 7);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"activate", "deactivate"}));
  EXPECT_FALSE(kwNetworkInit::getActive());
  gActivateResult = gDeactivateResult = 0;
}

TEST_F(NetworkInit, ReactivateRestartsThePlatformAndKeepsTheCount) {
  EXPECT_EQ(kwNetworkInit::reactivate(), 1);  // not active: nothing happens
  EXPECT_TRUE(gCalls.empty());

  kwNetworkInit::activate();
  kwNetworkInit::activate();
  // Drops the entry of the first activation, so the log holds only the restart.
  gCalls.clear();
  gActivateResult = 3;
  gDeactivateResult = 0;
  EXPECT_EQ(kwNetworkInit::reactivate(), 0);  // the failed start's undo answered 0
  EXPECT_EQ(gCalls, (std::vector<std::string>{"deactivate", "activate", "deactivate"}));
  // Both activations still count, although the platform's start failed.
  EXPECT_EQ(kwNetworkInit::_activeCount, 2);
  gActivateResult = 0;
}

TEST_F(NetworkInit, WithoutAPlatformClassActivationFails) {
  kwNetworkInit::getClassMetaSafe()->setInstantiateFunction(nullptr);
  EXPECT_EQ(kwNetworkInit::activate(), 1);
  EXPECT_EQ(kwNetworkInit::getReady(), 0);
  Core::kwTDataList<uint32_t> list;
  EXPECT_EQ(kwNetworkInit::getLocalAddresses(&list), 1);
  EXPECT_FALSE(kwNetworkInit::getActive());
}

TEST(NetworkInitRegistration, PortableAndPlatformClassesNameEachOther) {
  Core::kwMetaObject* portable = kwNetworkInit::getClassMetaSafe();
  Core::kwMetaObject* platform = Utils::kwLinuxNetworkInit::getClassMetaSafe();
  ASSERT_NE(portable, nullptr);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->getParent(), portable);
  EXPECT_EQ(kwNetworkInit::getPlatformMeta(), platform);
  ASSERT_NE(platform->getSaveMetaFunction(), nullptr);
  EXPECT_EQ(platform->getSaveMetaFunction()(), portable);
  for (const char* name : {"activate", "deactivate", "reactivate", "getReady", "getActive", "getLocalAddresses"}) {
    EXPECT_NE(portable->getMetaFunction(name), nullptr) << name;
  }
  // The platform's own answers, reached by name.
  EXPECT_EQ(kwNetworkInit::activate(), 0);
  EXPECT_EQ(kwNetworkInit::getReady(), 1);
  EXPECT_EQ(kwNetworkInit::deactivate(), 0);
}

// A fixed interface list.
class FakeAddresses : public Utils::kwInterfaceAddressSource {
 public:
  int forEachAddress(Visitor visit, void* user) override {
    // Fails before visiting any entry, like an interface list that cannot be read.
    if (fail) return 1;
    for (const Utils::kwInterfaceAddress& entry : entries) visit(entry, user);
    return 0;
  }
  std::vector<Utils::kwInterfaceAddress> entries;
  bool fail = false;
};

// The value is in network byte order, the form in which in_addr holds it, so list entries can be
// compared with it directly.
uint32_t ipv4(const char* text) {
  in_addr address{};
  inet_pton(AF_INET, text, &address);
  return address.s_addr;
}

TEST(LocalAddresses, EveryIPv4AddressExceptThoseOfTheInterfaceNamedLo) {
  FakeAddresses source;
  // Three of the six entries qualify: "lo0", the IPv4 entry of "eth0" and "lo:1". With the address
  // already in the list that makes four.
  source.entries = {
      {"lo", true, AF_INET, ipv4("127.0.0.1")},
      {"lo0", true, AF_INET, ipv4("127.0.0.1")},  // another loopback name is kept
      {"eth0", false, 0, 0},                       // no address
      {"eth0", true, AF_INET6, 0},
      {"eth0", true, AF_INET, ipv4("10.0.0.2")},
      {"lo:1", true, AF_INET, ipv4("127.0.0.2")},  // only "lo" exactly is skipped
  };
  Utils::kwSetInterfaceAddressSource(&source);
  Core::kwTDataList<uint32_t> list;
  list.append(ipv4("192.168.1.1"));  // appended after what the list holds
  EXPECT_EQ(kwNetworkInit::getLocalAddresses(&list), 0);
  // Stops the test on a wrong count, because the checks below index the list.
  ASSERT_EQ(list.getCount(), 4);
  EXPECT_EQ(list[0], ipv4("192.168.1.1"));
  EXPECT_EQ(list[1], ipv4("127.0.0.1"));
  EXPECT_EQ(list[2], ipv4("10.0.0.2"));
  EXPECT_EQ(list[3], ipv4("127.0.0.2"));

  // Nothing to add, an unreadable list, a null list: 1.
  source.entries = {{"lo", true, AF_INET, ipv4("127.0.0.1")}, {"eth0", true, AF_INET6, 0}};
  Core::kwTDataList<uint32_t> empty;
  // The source itself succeeds here; the 1 says that no address was added.
  EXPECT_EQ(kwNetworkInit::getLocalAddresses(&empty), 1);
  EXPECT_EQ(empty.getCount(), 0);
  source.fail = true;
  EXPECT_EQ(kwNetworkInit::getLocalAddresses(&empty), 1);
  EXPECT_EQ(kwNetworkInit::getLocalAddresses(nullptr), 1);
  // A list of elements that are not 4 bytes is refused.
  source.fail = false;
  // The entry is a valid one, so only the 8-byte elements of the list can cause the refusal.
  source.entries = {{"eth0", true, AF_INET, ipv4("10.0.0.2")}};
  Core::kwTDataList<uint64_t> wide;
  EXPECT_EQ(kwNetworkInit::getLocalAddresses(&wide), 1);
  EXPECT_EQ(wide.getCount(), 0);
  // The source lives on this test's stack and must be unset before it goes out of scope.
  Utils::kwSetInterfaceAddressSource(nullptr);
}

}  // namespace
