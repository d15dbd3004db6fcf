// The compression methods the engine knows: number, name and, for those it
// decodes, the decoder. Dispatch, the supported set and every printed method
// name come from this one table.
#pragma once

#include <cstdint>

#include "engine/decoders.h"

// A decoder as the dispatch calls it: the method number in, a result code out.
using TDecoder = int32_t (*)(uint16_t method);

struct TMethod {
  uint16_t Number;
  const char* Name;  // as a ZIP tool names it: "deflate", "bzip2", ...
  TDecoder Decode;   // null: named in messages, not decoded
};

// The decoded methods first, then the others that ZIP writers use (numbers
// of the application note, section 4.4.5).
inline constexpr TMethod kMethods[] = {
    {0, "stored", [](uint16_t) { return CopyStored(); }},
    {1, "shrink", [](uint16_t) { return Unshrink(); }},
    {2, "reduce (factor 1)", Unreduce},
    {3, "reduce (factor 2)", Unreduce},
    {4, "reduce (factor 3)", Unreduce},
    {5, "reduce (factor 4)", Unreduce},
    {6, "implode", [](uint16_t) { return Explode(); }},
    {8, "deflate", [](uint16_t) { return Inflate(); }},
    {7, "tokenizing", nullptr},
    {9, "Deflate64", nullptr},
    {10, "PKWARE DCL implode", nullptr},
    {12, "bzip2", nullptr},
    {14, "LZMA", nullptr},
    {16, "IBM z/OS CMPSC", nullptr},
    {18, "IBM TERSE", nullptr},
    {19, "IBM LZ77 z", nullptr},
    {20, "Zstandard (old number)", nullptr},
    {93, "Zstandard", nullptr},
    {94, "MP3", nullptr},
    {95, "XZ", nullptr},
    {96, "JPEG", nullptr},
    {97, "WavPack", nullptr},
    {98, "PPMd", nullptr},
    {99, "AES encryption", nullptr},
};

// The table's row for a method number; null for a number it does not name.
constexpr const TMethod* FindMethod(uint16_t number) {
  for (const TMethod& method : kMethods)
    if (method.Number == number) return &method;
  return nullptr;
}

// Bit k set when method k (below 32) has a decoder in the table.
constexpr uint32_t DecodedMethodSet() {
  uint32_t set = 0;
  for (const TMethod& method : kMethods)
    if (method.Decode != nullptr && method.Number < 32) set |= 1u << method.Number;
  return set;
}

constexpr bool MethodIsDecoded(uint16_t number) {
  const TMethod* method = FindMethod(number);
  return method != nullptr && method->Decode != nullptr;
}
