# Configure-time scrambling of the texts the installer keeps scrambled: each
# byte plus the key byte at its position, modulo 256, the key repeating from
# its first byte (the inverse of UnscrambleText). Only the scrambled bytes go
# into the program.

# Sets `out` to the scrambled bytes of `text` under `key` as a C initialiser
# list ("0x.., 0x..").
function(orvalis_scramble key text out)
  string(HEX "${key}" keyHex)
  string(HEX "${text}" textHex)
  string(LENGTH "${keyHex}" keyDigits)
  string(LENGTH "${textHex}" textDigits)
  set(bytes "")
  set(k 0)
  set(t 0)
  while(t LESS textDigits)
    string(SUBSTRING "${textHex}" ${t} 2 textByte)
    string(SUBSTRING "${keyHex}" ${k} 2 keyByte)
    math(EXPR sum "(0x${textByte} + 0x${keyByte}) % 256" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND bytes ${sum})
    math(EXPR t "${t} + 2")
    math(EXPR k "(${k} + 2) % ${keyDigits}")
  endwhile()
  list(JOIN bytes ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
