#pragma once

#include <cstddef>
#include <cstdint>

// The load-time verifier of method bodies: a library is refused, naming the
// method, when one of its bodies
//   - does not decode: an instruction runs past the body's end, or an
//     unsupported opcode carries operands (which the interpreter would read
//     as opcodes);
//   - holds a private opcode (0xF0-0xF5 come only from the interpreter's
//     own rewriting, never from a file);
//   - uses an argument or local index outside its method's counts, or a
//     token outside the table it indexes;
//   - branches outside the body or into an instruction, or falls off its
//     end;
//   - takes more values from the evaluation stack than it holds, goes past
//     its declared maximum, or reaches an instruction with two heights.
// Stack effects are those of this interpreter (unsupported opcodes without
// operands have none; ldvirtftn consumes its object; a call takes and
// gives what its method record says). Only code reachable from the first
// byte is followed; the decoding covers every byte.
//
// A verified body needs, beyond its declared maximum, one slot while newobj
// puts the new object below the constructor's arguments: the verifier
// gives each definition the evaluation-stack slots its frames need.
//
// After the load resolves the method references, a reference or
// definition whose method takes another number of arguments or gives a
// result where its record gives none (or the other way round) is
// withdrawn from the token tables, since the verified stack heights rest on
// the records: a call through it ends the thread as an unresolved one does.

namespace DotNet {

class DotNetLibrary;
class LibraryImage;

// 0 when every body verifies, with stackSlots[i] (one per method
// definition) the stack slots definition i's frames need; otherwise 1 and
// a message naming the method and the fault in why (size bytes).
int verifyLibraryBodies(const LibraryImage& image, int32_t* stackSlots, char* why, size_t size);

// Takes methods out of the library's token tables whose shape differs from
// their records (reported as a warning each).
void withdrawMisshapenMethods(const LibraryImage& image, DotNetLibrary* library);

}  // namespace DotNet
