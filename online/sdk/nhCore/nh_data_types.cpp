/*
 * Expands the shared type list into one switch case per code, so names follow the list.
 */
#include "online/sdk/nhCore/nh_data_types.h"

const char* nhGetDataTypeName(uint32_t code) {
  switch (code) {
#define NH_DATA_TYPE_CASE(code, name, text) \
  case code:                                \
    return text;
    NH_DATA_TYPES(NH_DATA_TYPE_CASE)
#undef NH_DATA_TYPE_CASE
    default:
      return "Unknown Type";
  }
}
