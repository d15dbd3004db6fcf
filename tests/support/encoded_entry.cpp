// Entries of every decoded method, encoded by the kit's encoders.
#include "tests/support/encoded_entry.h"

#include <algorithm>

#include "tests/support/deflate_stream.h"
#include "tests/support/implode_encoder.h"
#include "tests/support/reduce_encoder.h"
#include "tests/support/shrink_encoder.h"

Bytes DeflateStoredBlocks(const Bytes& data) {
  DeflateBitWriter out;
  size_t at = 0;
  do {
    const size_t piece = std::min<size_t>(data.size() - at, 65535);
    out.Stored(at + piece == data.size(),
               Bytes(data.begin() + long(at), data.begin() + long(at + piece)));
    at += piece;
  } while (at < data.size());
  return out.Finish();
}

ZipEntryPlan EncodedEntry(const std::string& name, uint16_t method, const Bytes& data) {
  ZipEntryPlan e = StoredEntry(name, data);
  e.method = method;
  if (method == 1) e.compressed = ShrinkEncode(data);
  if (method >= 2 && method <= 5) e.compressed = ReduceEncode(data, method - 1);
  if (method == 6) e.compressed = ImplodeEncode(data, 0);
  if (method == 8) e.compressed = DeflateStoredBlocks(data);
  return e;
}
