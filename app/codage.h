// Unit codage: the unscrambler of the texts the program keeps scrambled.
#pragma once

#include <string>

// The plain form of `text` under `key`: each byte minus the key byte at the
// same position, modulo 256, the key repeating from its first byte. An empty
// text gives an empty result; an empty key gives the text unchanged.
std::string UnscrambleText(const std::string& key, const std::string& text);
