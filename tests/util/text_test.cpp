#include "util/text.h"

#include <gtest/gtest.h>

using namespace zelvik::util;

TEST(Text, Utf8ToUtf16RoundTripsValidTextAndRefusesInvalid) {
  struct Case {
    std::string utf8;
    std::optional<std::u16string> utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xD0\x98\xD0\xBC", u"\u0418\u043C"}, // Cyrillic
      {"\xF0\x9F\x98\x80", u"\U0001F600"},   // outside the BMP: a surrogate pair
      {"\xC0\xAF", std::nullopt},            // overlong
      {"\xED\xA0\x80", std::nullopt},        // an encoded surrogate
      {"\xF4\x90\x80\x80", std::nullopt},    // above U+10FFFF
      {"a\xE2\x82", std::nullopt},           // truncated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
    if (c.utf16) {
      EXPECT_EQ(utf16_to_utf8(*c.utf16), c.utf8);
    }
  }
}

TEST(Text, UnpairedSurrogatesAreNotText) {
  const std::u16string bad[] = {std::u16string(1, char16_t(0xD800)),
                                std::u16string(1, char16_t(0xDC00)),
                                std::u16string{char16_t(0xD83D), u'a'},
                                std::u16string{u'a', char16_t(0xDE00), char16_t(0xD83D)}};
  for (const auto& s : bad) {
    EXPECT_FALSE(is_valid_utf16(s));
    EXPECT_EQ(utf16_to_utf8(s), std::nullopt);
  }
  EXPECT_TRUE(is_valid_utf16(u"\U0001F600x"));
}

TEST(Text, LossyConversionReplacesEachInvalidByte) {
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_lossy("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(utf8_to_utf16_lossy("x\xC0"), u"x\uFFFD");
}

TEST(Text, AsciiFoldIsTheOnlyFolding) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"C:\\App\\X.exe", "c:\\app\\x.exe", true},
      {"\xC3\x89t\xC3\xA9.exe", "\xC3\xA9t\xC3\xA9.exe", false}, // É vs é
      {"abc", "abcd", false},
      {"[", "{", false}, // '[' + 32 is '{': only A-Z fold
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(equal_ascii_fold(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Text, TrimsTheUnicodeWhiteSpaceSetOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {" id\n", "id"},
      {"\t\v\f\r id", "id"},
      {"id\xE3\x80\x80", "id"},                 // U+3000
      {"\xC2\x85\xC2\xA0id\xE1\x9A\x80", "id"}, // U+0085, U+00A0, U+1680
      {"\xE2\x80\x80id\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F", "id"},
      {"id\xE2\x80\x8B", "id\xE2\x80\x8B"}, // U+200B is not White_Space
      {"a b", "a b"},
      {"   ", ""},
      {"id\xFF ", "id\xFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Text, ParsesU32WithOneOptionalPlus) {
  struct Case {
    std::string in;
    std::optional<std::uint32_t> out;
  };
  const Case cases[] = {
      {"0", 0u},
      {"+42", 42u},
      {"0042", 42u},
      {"4294967295", 4294967295u},
      {"4294967296", {}},
      {"", {}},
      {"+", {}},
      {"-", {}},
      {"-1", {}},
      {"++1", {}},
      {"4a", {}},
      {" 1", {}},
      {"99999999999999999999", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_u32(c.in), c.out) << c.in;
}
