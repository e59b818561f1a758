#pragma once
// JSON string texts for the hand-built JSON of the paint reports (appearance
// report, paint descriptors, mesh previews, swatch library).
//
// Writing: document texts are not guaranteed to be UTF-8, and one invalid
// byte inside a JSON text makes a strict reader reject the whole text. The
// writers therefore copy well-formed UTF-8 sequences unchanged and write
// U+FFFD for every byte that does not start one.
//
// Reading: the readers are lenient (an unclosed string runs to the end of the
// text) and decode "\uXXXX" escapes, surrogate pairs included.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace svgscene {

// Length of the well-formed UTF-8 sequence at byte `i` of `s` (1 for ASCII),
// or 0 when the byte there does not start one: a stray continuation byte, a
// truncated or overlong sequence, an encoded surrogate or a code point above
// U+10FFFF.
std::size_t valid_utf8_sequence_length(std::string_view s, std::size_t i);

// Appends the body of a JSON string (no quotes): the double quote and the
// backslash escaped with a backslash, tab, line feed and carriage return as
// \t \n \r, every other byte below 0x20 as \u00xx (lower-case hex),
// well-formed UTF-8 unchanged and every byte that starts no well-formed
// sequence as U+FFFD.
void append_json_escaped(std::string& out, std::string_view text);

// The body of a JSON string, as append_json_escaped.
std::string json_escape(std::string_view text);

// A double-quoted JSON string, its body as append_json_escaped.
void write_json_string_utf8(std::ostream& out, std::string_view text);

// The shared name the paint descriptors and the appearance report use.
inline void write_json_string(std::ostream& out, std::string_view text) { write_json_string_utf8(out, text); }

// Reads the body of a JSON string that starts at `start` (just after its
// opening quote) into `out`, up to the next unescaped double quote; returns
// the position after that quote, or the text's size when the string is never
// closed. "\uXXXX" (four hexadecimal digits, either case) is decoded to UTF-8;
// a high surrogate followed by an escaped low surrogate makes one code point,
// and a surrogate without its partner gives U+FFFD. A backslash before any
// other character (or before a "u" without four digits) gives that character
// itself, so \" gives a quote, \\ a backslash and \n the letter n.
std::size_t read_json_string_body(std::string_view text, std::size_t start, std::string& out);

}  // namespace svgscene
