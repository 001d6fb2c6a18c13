/*
 * Lets scripts store, read and remove integer and string records in the engine's network database.
 * Each native fetches the database instance, passes on the two strings that address a record and
 * returns the outcome as an integer, with the failure code standing in when there is no instance.
 * The two readers also work on a by-reference third argument, which they load first and store back
 * after the lookup. The table at the end binds the natives to the overloaded script methods, and
 * the class registration takes that table.
 */
#include "script/bindings/netdb_bindings.h"

#include "core/runtime/text/string_ref.h"
#include "core/utils/net/network_database.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

namespace {

constexpr int32_t kFailure = 1;

// Fetched anew on each call and possibly null, so every native tests it before use.
Utils::kwNetworkDatabase* database() { return Utils::kwNetworkDatabase::getInstance(); }

int setInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwNetworkDatabase* db = database();
  return returnInt(result, db != nullptr ? db->setInt(stringArgument(call, 0), stringArgument(call, 1), intArgument(call, 2))
                                         : kFailure);
}

int setString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwNetworkDatabase* db = database();
  return returnInt(result, db != nullptr ? db->setString(stringArgument(call, 0), stringArgument(call, 1),
                                                         stringArgument(call, 2))
                                         : kFailure);
}

// The by-reference argument is written back in every case: on failure it
// keeps the value it had.
int getInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Loading the current value first is what lets the unconditional write-back below leave the
  // variable unchanged when the lookup fails or there is no database.
  int32_t value = call->_parameters[2].getInt();
  Utils::kwNetworkDatabase* db = database();
  const int outcome = db != nullptr ? db->getInt(stringArgument(call, 0), stringArgument(call, 1), &value) : kFailure;
  returnInt(result, outcome);
  DotNetData written;
  written.setInt(value);
  call->_parameters[2].storeIndirect(written);
  return kDotNetExitReturnValue;
}

int getString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Starts from the caller's current text for the same reason as in getInt. The reference object
  // keeps the text while the database may replace it.
  Core::kwStringRef value(stringArgument(call, 2));
  Utils::kwNetworkDatabase* db = database();
  const int outcome = db != nullptr ? db->getString(stringArgument(call, 0), stringArgument(call, 1), &value) : kFailure;
  returnInt(result, outcome);
  // Stored after the outcome is set, and without a test of it, since value holds either the old or
  // the new text.
  call->_parameters[2].storeIndirect(DotNetData(value));
  return kDotNetExitReturnValue;
}

int removeInt(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwNetworkDatabase* db = database();
  return returnInt(result, db != nullptr ? db->removeInt(stringArgument(call, 0), stringArgument(call, 1)) : kFailure);
}

int removeString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Utils::kwNetworkDatabase* db = database();
  return returnInt(result,
                   db != nullptr ? db->removeString(stringArgument(call, 0), stringArgument(call, 1)) : kFailure);
}

// The set and get overloads differ only in the type of the third parameter; the & marks the slots
// that getInt and getString write through.
constexpr NativeEntry kNetDatabaseEntries[] = {
    {"set_Internal", &setInt, "set", "string,string,int"},
    {"set1_Internal", &setString, "set", "string,string,string"},
    {"get_Internal", &getInt, "get", "string,string,int&"},
    {"get1_Internal", &getString, "get", "string,string,string&"},
    {"removeInt_Internal", &removeInt, "removeInt", "string,string"},
    {"removeString_Internal", &removeString, "removeString", "string,string"},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kNetDatabaseNatives, "NetDatabase", kNetDatabaseEntries);

KW_REGISTER_CLASS(NetDatabase, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kNetDatabaseNatives))

}  // namespace DotNet
