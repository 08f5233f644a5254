// The bridge's JSON reader against the JSON library's own parser with its depth callback: the same
// texts accepted and refused, the same values with the same number kinds, and the same leftovers
// of a text nested too deep.
#include "framework/json_reader.h"
#include "support/json_reference.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace std::string_literals;

namespace {

// The numbered order carries no meaning; TooDeep means that the text is well formed but nested
// past the bound, while broken text is Refused at any depth.
enum class Verdict { Refused, Accepted, TooDeep };

struct Case {
  const char* name;
  std::string text;
  Verdict verdict;
  // Rows that give a small bound can exercise the depth rule with short, readable texts.
  int max_depth = fw::kMaxPageJsonDepth;
};

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonReader, AcceptsAndBuildsWhatTheLibraryDoes) {
  using enum Verdict;
  // Texts with a NUL use the s suffix, since a plain literal would be cut at its first NUL when
  // converted to std::string. 18446744073709551615 is 2^64 - 1 and -9223372036854775808 is -2^63,
  // so one step beyond either no longer fits an integer and turns into a double. 1e400 is beyond
  // the range of a double and is refused, while 1e-400 merely underflows and is accepted. With a
  // bound of 1, only scalars directly in the outer object survive.
  const Case cases[] = {
      {"a call", R"({"id":7,"cmd":"write_state","args":{"data":"{\"a\":[1,2]}"}})", Accepted},
      {"white space around every token", " \t\r\n{ \"a\" : [ 1 , true ] , \"b\" : null }\n",
       Accepted},
      {"top-level scalars", "\"text\"", Accepted},
      {"empty text", "", Refused},
      {"only white space", " \n ", Refused},
      {"byte order mark", "\xEF\xBB\xBF{}", Accepted},
      {"broken byte order mark", "\xEF\xBB{}", Refused},
      {"NUL after the value ends the text", "{\"a\":1}\0trailing junk"s, Accepted},
      {"NUL inside a container", "[1\0]"s, Refused},
      {"NUL in place of the value", "\0"s, Refused},
      {"text after the value", "{} {}", Refused},
      {"trailing comma", "[1,]", Refused},
      {"missing colon", R"({"a" 1})", Refused},
      {"key that is not a string", "{1:2}", Refused},
      {"literal cut short", "[tru]", Refused},
      {"literal with more letters", "truex", Refused},
      {"duplicate keys: the last wins", R"({"a":1,"b":2,"a":{"c":3}})", Accepted},
      {"escapes", R"(["\"\\\/\b\f\n\r\t\u0000\u00e9\u20AC"])", Accepted},
      {"surrogate pair", R"("\ud83d\ude00")", Accepted},
      {"lone high surrogate", R"("\ud83d")", Refused},
      {"high surrogate before another escape", R"("\ud83d\n")", Refused},
      {"lone low surrogate", R"("\ude00")", Refused},
      {"short unicode escape", R"("\u12")", Refused},
      {"unknown escape", R"("\x41")", Refused},
      {"raw control character", "\"a\tb\"", Refused},
      {"raw DEL", "\"a\x7F\"", Accepted},
      {"two- to four-byte UTF-8", "\"\xD0\xB6\xE2\x82\xAC\xF0\x9F\x98\x80\"", Accepted},
      {"overlong UTF-8", "\"\xC0\x80\"", Refused},
      {"UTF-8 surrogate", "\"\xED\xA0\x80\"", Refused},
      {"UTF-8 above U+10FFFF", "\"\xF4\x90\x80\x80\"", Refused},
      {"UTF-8 cut by the quote", "\"\xE2\x82\"", Refused},
      {"unclosed string", "\"abc", Refused},
      {"long string with escapes and UTF-8 at every word position",
       [] {
         // Runs of 0 to 10 plain letters shift the special characters to varying offsets. Every
         // third one is an escaped quote and the others are a two-byte UTF-8 letter, so a reader
         // that scans several bytes at a time meets both at different positions within a block.
         std::string s = "\"";
         for (int i = 0; i < 300; ++i)
           s += std::string(std::size_t(i % 11), 'x') + (i % 3 == 0 ? "\\\"" : "\xD0\xB6");
         return s + "\"";
       }(),
       Accepted},
      {"unsigned, signed and double numbers", "[0,-0,12,-12,1.5,-0.0,1e2,1E-2,2.5e+3]", Accepted},
      {"largest unsigned", "18446744073709551615", Accepted},
      {"unsigned overflow becomes a double", "18446744073709551616", Accepted},
      {"smallest signed", "-9223372036854775808", Accepted},
      {"signed overflow becomes a double", "-9223372036854775809", Accepted},
      {"double overflow", "[1e400]", Refused},
      {"double underflow", "[1e-400]", Accepted},
      {"leading zero", "[01]", Refused},
      {"fraction without digits", "[1.]", Refused},
      {"exponent without digits", "[1e+]", Refused},
      {"minus alone", "[-]", Refused},
      {"just within the bound", nested(fw::kMaxPageJsonDepth), Accepted},
      {"one level more", nested(fw::kMaxPageJsonDepth + 1), TooDeep},
      {"far too deep", nested(200000), TooDeep},
      {"too deep and broken after the bound", "[[[[1,]]]]", Refused, 2},
      {"path through keys and arrays", R"({"args":{"config":[{"k":[[1]]}]}})", TooDeep, 4},
      // After the first container beyond the bound, no container is kept: the library's callback
      // leaves a discarded value under the key of an array, and each object that ends removes the
      // first discarded value of the object around it.
      {"containers after the bound", R"({"z":[[1]],"a":[2],"b":{},"c":{"d":[]},"e":5})", TooDeep,
       2},
      {"key that held a container given again", R"({"a":[[1]],"a":3,"b":[4]})", TooDeep, 2},
      {"oversized message: only the top level", R"({"id":3,"cmd":"c","args":{"x":1},"z":[]})",
       TooDeep, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fast = fw::parse_bounded(c.text, c.max_depth);
    // Both parsers get the same text and bound, so a difference in value, depth flag or path
    // points to the reader.
    const auto reference = test::reference_parse_bounded(c.text, c.max_depth);
    EXPECT_TRUE(test::same_bounded(fast, reference))
        << "fast: " << fast.value.dump() << "\nreference: " << reference.value.dump();
    // The discarded value is tested first, because broken text has to count as Refused even when
    // the break lies past the bound: "[[[[1,]]]]" with a bound of 2 is Refused, not TooDeep.
    const Verdict verdict = fast.value.is_discarded() ? Refused
                            : fast.too_deep           ? TooDeep
                                                      : Accepted;
    // Checked on top of the comparison, since two parsers that agree could still both differ from
    // the expected verdict.
    EXPECT_EQ(verdict, c.verdict);
  }
}

TEST(JsonReader, NumberKindsAreTheLibrarys) {
  // Covers values whose kind is easy to get wrong: -0 stays a signed integer, and 1.0 stays a
  // float though it is whole. Kinds matter because commands check them, for instance when a u16
  // argument refuses 80.0.
  const auto v = fw::parse_bounded("[0,-0,18446744073709551615,18446744073709551616,-1,1.0]").value;
  ASSERT_TRUE(v.is_array());
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
  EXPECT_EQ(v[2].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_TRUE(v[3].is_number_float());
  EXPECT_EQ(v[4].get<std::int64_t>(), -1);
  EXPECT_TRUE(v[5].is_number_float());
}

TEST(JsonReader, TooDeepNamesThePathToTheFirstPartBeyondTheBound) {
  // The outer object is level 1, args 2, the config list 3 and the object in it 4, so the list
  // under "k" is level 5 and exceeds the bound of 4.
  const auto r = fw::parse_bounded(R"({"args":{"config":[{"k":[[1]]}]},"id":1})", 4);
  EXPECT_TRUE(r.too_deep);
  // A list element has no key, so it adds an empty string to the path; the path ends at the key
  // holding the first container that is too deep.
  EXPECT_EQ(r.deep_path, (std::vector<std::string>{"args", "config", "", "k"}));
  // Scalars after the bound are kept: a refused call is still answered to its id.
  EXPECT_EQ(r.value["id"], 1);
}

} // namespace
