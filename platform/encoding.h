// Text kept in memory is UTF-8; files whose format declares GB2312 are written and read as
// GB18030 (a superset of GB2312, so every GB2312 file stays readable and every character the
// user can type stays writable). These are the conversions at that boundary.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Converts UTF-8 to GB18030. Returns false (and leaves `out` empty) when the input is not valid
// UTF-8.
bool Utf8ToGb18030(std::string_view utf8, std::string& out);

// Converts GB18030 (hence also GB2312 and GBK) to UTF-8. Returns false (and leaves `out` empty)
// when the input is not a valid GB18030 byte sequence.
bool Gb18030ToUtf8(std::string_view gb, std::string& out);

// The longest prefix of `utf8` whose GB18030 form takes at most `maxBytes` bytes, cut between two
// characters, never inside one. Text limits stated in GB2312 bytes (the tab caption) are applied
// with it. Decoding stops at the first byte that does not begin a valid UTF-8 character, so the
// result is always valid UTF-8 and a prefix of the input.
std::string CutGb18030Bytes(std::string_view utf8, std::size_t maxBytes);

// What EscapeHtml is for.
enum class HtmlEscape {
  // Element content and quoted attribute values: & " < > ' become character references.
  TextAndAttributes,
  // Element content only: & < > become references, quotes stay (names kept in list files).
  Text,
};
// Escapes text for HTML (and XML) markup. The one way untrusted text (addresses, titles, names)
// enters a page or a list file; a reader decodes the references back, so an escaped address
// still names the same resource.
std::string EscapeHtml(std::string_view text, HtmlEscape what = HtmlEscape::TextAndAttributes);
// The same, appended to `out`.
void AppendEscapedHtml(std::string& out, std::string_view text, HtmlEscape what = HtmlEscape::TextAndAttributes);

// Length in bytes of the valid UTF-8 character at the start of `s`, or 0 when `s` is empty or does
// not begin with one (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t Utf8CharLength(std::string_view s);
