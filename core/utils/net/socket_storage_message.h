#pragma once

#include <cstdint>

#include "core/utils/net/net_buffer.h"

namespace Core {
class kwFileWorkItem;
}

// The messages between the socket storage device and its development host.
// Every integer is a 32-bit little-endian word; a string is a word holding
// its byte length followed by that many characters (no terminator); a block
// is a length word followed by that many bytes.
//
// Request (device -> host):
//   word 0  total length in bytes, this word included
//   word 1  work-item type
//   then by type:
//     1 exists, 6 make directory, 7 remove directory, 10 remove: path
//     2 open        access flags (the item's _flags); path
//     3 close       handle
//     4 read        handle; offset; size
//     5 write       handle; offset; size; data (block of size bytes)
//     8 list files  flags; path; pattern (the last name of the item's list,
//                   taken off the list)
//   The path is the item's native path; the offset travels as 32 bits, so an
//   item reaching beyond 4 GiB has no request form.
//
// Reply (host -> device):
//   word 0  total length n, header included (12 at least: header and flag)
//   word 1  not read
//   word 2  success flag (non-zero: success), then by type on success:
//     2 open   handle; size (not negative)
//     4 read   count (at most the size asked); count bytes
//     5 write  count (at most the size written)
//     8 list   count; count strings
//   Every count is checked against the request and against the bytes that
//   follow it; a reply longer than its request can need is refused before
//   it is read (kwSocketReplyLimit).

namespace Utils {

constexpr uint32_t kwSocketHeaderBytes = 8;
constexpr uint32_t kwSocketFlagBytes = 4;
constexpr uint32_t kwSocketMinimumReply = kwSocketHeaderBytes + kwSocketFlagBytes;
// The largest reply to a list request.
constexpr uint32_t kwSocketListReplyLimit = 1u << 20;
// The largest request (a write): header, three words and the data block.
constexpr uint64_t kwSocketRequestLimit = UINT32_MAX;

enum kwSocketReplyResult : int {
  kSocketReplySucceeded = 0,  // flag set, payload applied
  kSocketReplyRefused = 1,    // flag 0: the host could not do it
  kSocketReplyMalformed = 2,  // a count or length that does not fit
};

// Writes the item's request into out (emptied first). A list request takes
// the pattern off the item's list. 1 when the type has no request form, the
// item lacks what its form needs (descriptor, list with a pattern), or the
// item reaches beyond what 32-bit fields hold.
int kwEncodeSocketRequest(Core::kwFileWorkItem* item, kwNetBuffer& out);

// The largest reply length (header included) the item's request can be
// answered with.
uint32_t kwSocketReplyLimit(const Core::kwFileWorkItem* item);

// Applies a reply's payload (the bytes after the 8-byte header) to the item:
// descriptor handle and size, read bytes, bytes processed, listed names. The
// item's status is not set here. Nothing is changed for a refused or
// malformed reply, except that a list reply stops at its first bad name
// (the names before it stay appended).
kwSocketReplyResult kwApplySocketReply(Core::kwFileWorkItem* item, const uint8_t* payload, uint32_t length);

}  // namespace Utils
