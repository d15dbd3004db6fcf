// Entry names as the ZIP format encodes them, decoded to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// General-purpose flag bit 11: the entry's name (and comment) are UTF-8.
constexpr uint16_t kFlagUtf8Name = 0x0800;

// The name of `length` raw bytes as UTF-8, cut at its first NUL byte and at
// 259 UTF-16 units (never inside a character). With flag bit 11 the bytes are
// UTF-8; without it they are IBM code page 437, the DOS code page of the
// format, read as Windows reads that code page (bytes below 0x80 are ASCII).
// Bytes flagged as UTF-8 that are not well-formed UTF-8 (a writer that set
// the flag over DOS names, or a forged overlong "." or "/") are read as code
// page 437 too, so that every name decodes one way and stays valid text. Plain
// ASCII comes out byte for byte.
std::string DecodeEntryName(const uint8_t* raw, size_t length, uint16_t flags);

// The character that code page 437 gives a byte.
char16_t Cp437Character(uint8_t byte);

// An entry's name as it is extracted, from its record's raw name bytes and
// the UTF-8 name of the record's Unicode Path field (empty when the record
// has none that applies): that UTF-8 name where it is well-formed, else the
// raw name decoded as DecodeEntryName does.
std::string EntryNameOf(const uint8_t* raw, size_t length, uint16_t flags,
                        const std::string& unicodePath);
