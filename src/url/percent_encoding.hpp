#pragma once
// https://url.spec.whatwg.org/#percent-encoded-bytes

#include <string>
#include <string_view>

namespace vq::url {

// https://url.spec.whatwg.org/#c0-control-percent-encode-set and the sets built on it.
// Each set contains the previous one it is defined from; every non-ASCII code
// point is in all of them.
enum class PercentEncodeSet {
  C0Control,       // C0 controls and everything above U+007E
  Fragment,        // C0Control + space " < > `
  Query,           // C0Control + space " # < >
  SpecialQuery,    // Query + '
  Path,            // Query + ? ^ ` { }
  Userinfo,        // Path + / : ; = @ [ \ ] |
  Component,       // Userinfo + $ % & + ,
  FormUrlencoded,  // Component + ! ' ( ) ~
};

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// One byte of already valid UTF-8: "%XX" (upper-case hex) when in `set`.
void append_percent_encoded_byte(std::string& out, unsigned char byte, PercentEncodeSet set);

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// `input` is read as UTF-8 (ill-formed sequences count as U+FFFD). With
// `space_as_plus`, U+0020 becomes "+" (the urlencoded serializer's form).
std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set, bool space_as_plus = false);
void append_utf8_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set,
                                 bool space_as_plus = false);

// https://url.spec.whatwg.org/#percent-decode: bytes in, bytes out ("%" not
// followed by two hex digits stays as it is).
std::string percent_decode(std::string_view input);

}  // namespace vq::url
