// The fast loop of Inflate: wide one-load decode tables made from a block's
// decode tables, and the loop that decodes codes with them while the input
// buffer and the window leave room for a whole turn.
#pragma once

#include <cstdint>

#include "engine/decode_table.h"
#include "engine/engine_seams.h"
#include "engine/inflate_internal.h"

// Both codes of a block as tables of 32-bit entries with wide roots, so that
// nearly every code resolves in one load; made from the block's own tables,
// they decode every code (and fail on every invalid one) just as those do.
class TFastCodeTables {
 public:
  static constexpr uint32_t kLitRootBits = 11;
  static constexpr uint32_t kDistRootBits = 8;

  // Made from the block's decode tables (null root: a code without a table,
  // every lookup invalid). Not ready when the literal/length code has no
  // table or a code's sub-tables do not fit: the block then keeps to the
  // slow path.
  void Build(const TDecodeEntry* litRoot, int32_t litBits, const TDecodeEntry* distRoot,
             int32_t distBits);
  bool Ready() const { return ready_; }
  const uint32_t* Lit() const { return lit_; }
  const uint32_t* Dist() const { return dist_; }

 private:
  // Enough for every complete literal/length code under an 11-bit root; a
  // distance code (which may be incomplete) that needs more stays slow.
  static constexpr uint32_t kLitCapacity = 2048 + 2304;
  static constexpr uint32_t kDistCapacity = 256 + 1280;

  uint32_t lit_[kLitCapacity];
  uint32_t dist_[kDistCapacity];
  bool ready_ = false;
};

// The variant of the loop (its accumulator's width, BMI2 or not, or none)
// is TEngineSeams::fastLoop and fastLoopExtensions.

// True when the fast loop is on and the input buffer leaves room for a code
// of FastCodes.
bool FastCodesCanRun(const TLocalState& s);

// Decodes codes until the end of the block, an invalid code, a failed write,
// or too little room left for a turn (NextCode). No refill, and so no message
// pumping, happens in it. The state is handed back at a code boundary with
// the whole bytes not consumed given back to the input buffer: the engine's
// own bit input then fetches the same bits, and its refills (with their
// message pumping and progress reports) fall on the same requests as if it
// had decoded every code itself.
TInflateStep FastCodes(TLocalState& s, const TFastCodeTables& tables);
