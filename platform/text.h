// Small text routines the whole program shares: ASCII case folding, reading a leading decimal
// number, decoding the character references of markup, splitting a path into its steps. Toolkit-free.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// ASCII letters folded to lower case; every other byte (UTF-8 and GB18030 included) unchanged.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
// True when `a` and `b` differ at most in the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
// True when `text` ends with `suffix`, ignoring the case of ASCII letters.
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

// The decimal number at the start of `text` as atoi reads it (blanks, an optional sign, the digits
// up to the first other character; no digits gives 0), without atoi's overflow: a magnitude above
// `limit` gives limit + 1 with the number's sign, so a caller can tell "too large" apart.
// `limit` must be below the largest long long.
long long LeadingDecimal(std::string_view text, long long limit);

// `text` with its character references decoded: the five of XML (&amp; &lt; &gt; &quot; &apos;),
// &#39; and &nbsp; as markup writers use them, and numeric ones (&#20013; &#x4E2D;) as UTF-8.
// A reference it does not know, or one naming no character (0, a surrogate, beyond U+10FFFF),
// stays as it stands and sets `*unknown` when given.
std::string DecodeCharacterReferences(std::string_view text, bool* unknown = nullptr);

// `text` with every byte but ASCII letters, digits, '/', '-', '_', '.' and '~' percent-encoded:
// a path (or one step of it) as it stands in an address, where '#', '?' and '%' in a name stay
// part of the name.
std::string PercentEncodePath(std::string_view text);
// `in` percent-decoded into `out`. Strict: a malformed escape or an encoded NUL refuses the whole
// text (false) rather than passing it on half-decoded.
bool PercentDecode(std::string_view in, std::string& out);
// `address` up to its query or fragment ('?' or '#'), which name no file.
std::string_view WithoutQueryOrFragment(std::string_view address);

// The steps of a '/'-separated path: the parts between slashes, empty ones (from "//" or a slash
// at either end) left out, "." and ".." kept as they stand for the caller to judge.
std::vector<std::string> SplitPathSteps(std::string_view path);

// True for the 1st, 10th, 100th, 1000th… of a repeated event (`count` counts from 1): when a log
// tells of a refusal that a runaway page may repeat without end.
bool IsPowerOfTen(unsigned long count);
