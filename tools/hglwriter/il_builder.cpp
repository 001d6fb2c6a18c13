/*
 * Turns a list of recorded instructions into IL bytes and computes the stack depth they need. The
 * builder calls append entries that point into one shared opcode table, and labels remember
 * positions in that list, not byte offsets, so a branch can be recorded before its target exists.
 * bytes() then lays out the list and resolves the labels, while maxStack() walks the same list by
 * control flow. Neither changes the list, so both can run repeatedly and in either order, but
 * labels have to be marked first.
 */
#include "tools/hglwriter/il_builder.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "tools/hglwriter/word_output.h"

namespace Hgl {

namespace {

// Built once on first use and never changed afterwards. Instructions keep pointers to its entries,
// so the vector must not grow or be rebuilt.
const std::vector<OpInfo>& table() {
  static const std::vector<OpInfo> ops = {
#define HGL_OPCODE_INFO(name, text, code, operand, pops, pushes) {Op::name, text, Operand::operand, pops, pushes},
      HGL_OPCODES(HGL_OPCODE_INFO)
#undef HGL_OPCODE_INFO
  };
  return ops;
}

// Codes above 0xFF take a 0xFE prefix plus their low byte: ceq, 0xFE01, is written as FE 01.
int opcodeSize(Op op) { return static_cast<uint16_t>(op) > 0xFF ? 2 : 1; }

// Switch is absent because it falls through to the next instruction when no case matches.
bool endsFlow(Op op) { return op == Op::Ret || op == Op::Br || op == Op::BrS || op == Op::Leave || op == Op::LeaveS; }

}  // namespace

const std::vector<OpInfo>& allOps() { return table(); }

// Linear search; a code outside the table gets the first entry, nop.
const OpInfo& opInfo(Op op) {
  for (const OpInfo& info : table()) {
    if (info.op == op) return info;
  }
  return table().front();
}

IlBuilder::Label IlBuilder::newLabel() {
  _labelAt.push_back(-1);
  return Label{static_cast<int>(_labelAt.size()) - 1};
}

// Stores the index the next added instruction will get. Marking at the end of the body is valid,
// and marking a label again moves it. An id this builder does not know is ignored.
IlBuilder& IlBuilder::mark(Label label) {
  if (label.id >= 0 && label.id < static_cast<int>(_labelAt.size())) _labelAt[static_cast<size_t>(label.id)] = static_cast<int>(_code.size());
  return *this;
}

int IlBuilder::add(Instruction instruction) {
  if (instruction.info != nullptr) {
    // A table count of -1 leaves the caller's count in place, which is how call() passes its own
    // numbers through. Ret also has -1 for pops, but takes its count from the builder's
    // constructor argument.
    if (instruction.info->pops >= 0) instruction.pops = instruction.info->pops;
    if (instruction.info->pushes >= 0) instruction.pushes = instruction.info->pushes;
    if (instruction.info->op == Op::Ret) instruction.pops = _returnsValue ? 1 : 0;
  }
  _code.push_back(std::move(instruction));
  return static_cast<int>(_code.size()) - 1;
}

IlBuilder& IlBuilder::op(Op code) { return op(code, 0); }

IlBuilder& IlBuilder::op(Op code, int32_t value) {
  Instruction instruction;
  instruction.info = &opInfo(code);
  instruction.value = value;
  add(std::move(instruction));
  return *this;
}

IlBuilder& IlBuilder::opFloat(Op code, float value) {
  Instruction instruction;
  instruction.info = &opInfo(code);
  instruction.floatValue = value;
  add(std::move(instruction));
  return *this;
}

IlBuilder& IlBuilder::branch(Op code, Label target) {
  Instruction instruction;
  instruction.info = &opInfo(code);
  instruction.label = target.id;
  add(std::move(instruction));
  return *this;
}

IlBuilder& IlBuilder::switchTable(const std::vector<Label>& targets) {
  Instruction instruction;
  instruction.info = &opInfo(Op::Switch);
  for (const Label& label : targets) instruction.labels.push_back(label.id);
  add(std::move(instruction));
  return *this;
}

IlBuilder& IlBuilder::call(Op code, uint32_t token, int arguments, bool pushesValue) {
  Instruction instruction;
  instruction.info = &opInfo(code);
  instruction.value = static_cast<int32_t>(token);
  instruction.pops = arguments;
  instruction.pushes = pushesValue ? 1 : 0;
  // A constructor call leaves the new object on the stack, whatever pushesValue says.
  if (code == Op::Newobj) instruction.pushes = 1;
  add(std::move(instruction));
  return *this;
}

IlBuilder& IlBuilder::raw(std::initializer_list<uint8_t> bytes) { return raw(std::vector<uint8_t>(bytes)); }

IlBuilder& IlBuilder::raw(const std::vector<uint8_t>& bytes) {
  Instruction instruction;
  // With info left null, the entry is copied verbatim and counts as no pops and no pushes.
  instruction.rawBytes = bytes;
  add(std::move(instruction));
  return *this;
}

IlBuilder& IlBuilder::ldcI4(int32_t value) {
  // Relies on the codes for -1 to 8 being consecutive, 0x15 to 0x1E: value 5 gives 0x16 + 5 =
  // 0x1B. Beyond that, 100 takes two bytes and 200 takes five.
  if (value >= -1 && value <= 8) return op(static_cast<Op>(static_cast<uint16_t>(Op::LdcI4_0) + value));
  if (value >= -128 && value <= 127) return op(Op::LdcI4S, value);
  return op(Op::LdcI4, value);
}

namespace {

// Must agree with what bytes() emits for each operand kind, since branch offsets are computed from
// these sizes. A switch with 3 targets is 1 + 4 + 12 = 17 bytes.
int instructionSize(const OpInfo* info, size_t rawSize, size_t switchCount) {
  if (info == nullptr) return static_cast<int>(rawSize);
  int size = opcodeSize(info->op);
  switch (info->operand) {
    case Operand::kNone:
      break;
    case Operand::kInt8:
    case Operand::kIndex8:
    case Operand::kBranch8:
      size += 1;
      break;
    case Operand::kInt32:
    case Operand::kFloat32:
    case Operand::kIndex32:
    case Operand::kToken:
    case Operand::kBranch32:
      size += 4;
      break;
    case Operand::kSwitch:
      size += 4 + 4 * static_cast<int>(switchCount);
      break;
  }
  return size;
}

}  // namespace

std::vector<uint8_t> IlBuilder::bytes() const {
  _error.clear();
  // start[i] is the byte offset of instruction i. The extra last entry holds the total size and
  // serves labels marked at the end.
  std::vector<int> start(_code.size() + 1, 0);
  for (size_t i = 0; i < _code.size(); ++i) {
    const Instruction& in = _code[i];
    start[i + 1] = start[i] + instructionSize(in.info, in.rawBytes.size(), in.labels.size());
  }
  auto target = [&](int label, int* out) {
    if (label < 0 || label >= static_cast<int>(_labelAt.size()) || _labelAt[static_cast<size_t>(label)] < 0) {
      _error = "a branch names a label that was never placed";
      return false;
    }
    *out = start[static_cast<size_t>(_labelAt[static_cast<size_t>(label)])];
    return true;
  };
  std::vector<uint8_t> out;
  for (size_t i = 0; i < _code.size(); ++i) {
    const Instruction& in = _code[i];
    if (in.info == nullptr) {
      out.insert(out.end(), in.rawBytes.begin(), in.rawBytes.end());
      continue;
    }
    const uint16_t code = static_cast<uint16_t>(in.info->op);
    if (code > 0xFF) out.push_back(0xFE);
    out.push_back(static_cast<uint8_t>(code & 0xFF));
    // Branch offsets count from the end of the instruction: a two-byte br.s at offset 0 with its
    // target at 5 stores 3.
    const int next = start[i + 1];
    switch (in.info->operand) {
      case Operand::kNone:
        break;
      case Operand::kInt8:
      case Operand::kIndex8:
        // Keeps the low eight bits, so -1 becomes 0xFF.
        out.push_back(static_cast<uint8_t>(in.value));
        break;
      case Operand::kInt32:
      case Operand::kIndex32:
      case Operand::kToken:
        putWord(out, static_cast<uint32_t>(in.value));
        break;
      case Operand::kFloat32: {
        uint32_t bits = 0;
        // Copies the bit pattern without a numeric conversion; 1.0f becomes 0x3F800000.
        std::memcpy(&bits, &in.floatValue, sizeof(bits));
        putWord(out, bits);
        break;
      }
      case Operand::kBranch8: {
        int to = 0;
        if (!target(in.label, &to)) return {};
        const int offset = to - next;
        if (offset < -128 || offset > 127) {
          _error = std::string("a short branch (") + in.info->text + ") does not reach its label";
          return {};
        }
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(offset)));
        break;
      }
      case Operand::kBranch32: {
        int to = 0;
        if (!target(in.label, &to)) return {};
        putWord(out, static_cast<uint32_t>(to - next));
        break;
      }
      case Operand::kSwitch:
        putWord(out, static_cast<uint32_t>(in.labels.size()));
        for (int label : in.labels) {
          int to = 0;
          if (!target(label, &to)) return {};
          // Every case is relative to the end of the whole table, not to its own word.
          putWord(out, static_cast<uint32_t>(to - next));
        }
        break;
    }
  }
  return out;
}

// For ldarg.0, ldarg.1, add, ret with a result, the heights after each step are 1, 2, 1, 0, so the
// answer is 2. An empty body gives 0.
int IlBuilder::maxStack() const {
  // Heights at the start of each instruction, found by following every
  // path once (a valid body reaches an instruction with one height only).
  std::vector<int> height(_code.size(), -1);
  std::deque<size_t> work;
  int best = 0;
  auto reach = [&](int index, int h) {
    if (index < 0 || index >= static_cast<int>(_code.size())) return;
    // The first height to arrive wins and later ones are not compared. This also ends the walk on
    // loops, as each instruction is queued at most once.
    if (height[static_cast<size_t>(index)] >= 0) return;
    height[static_cast<size_t>(index)] = h;
    work.push_back(static_cast<size_t>(index));
  };
  auto labelIndex = [&](int label) {
    return label >= 0 && label < static_cast<int>(_labelAt.size()) ? _labelAt[static_cast<size_t>(label)] : -1;
  };
  reach(0, 0);
  while (!work.empty()) {
    const size_t i = work.front();
    work.pop_front();
    const Instruction& in = _code[i];
    int h = height[i];
    if (in.info == nullptr) {
      reach(static_cast<int>(i) + 1, h);
      continue;
    }
    h -= in.pops;
    // Tested before the pushes are added, so dup on an empty stack fails even though its net
    // effect is positive.
    if (h < 0) return -1;
    h += in.pushes;
    best = std::max(best, h);
    const Op op = in.info->op;
    if (op == Op::Leave || op == Op::LeaveS) {
      // Leave empties the evaluation stack, so its target starts at 0 whatever the height here.
      reach(labelIndex(in.label), 0);
      continue;
    }
    if (in.info->operand == Operand::kBranch8 || in.info->operand == Operand::kBranch32) reach(labelIndex(in.label), h);
    // Only switch fills this list; its targets see the height after the selector is popped.
    for (int label : in.labels) reach(labelIndex(label), h);
    if (!endsFlow(op)) reach(static_cast<int>(i) + 1, h);
  }
  return best;
}

}  // namespace Hgl
