// Profile batch files taken apart without a shell: the launch line, continuations, variables and
// the argument rules, over lines written the way the package writes them.
#include "zapret/batch.h"
#include "zapret/profiles.h"
#include "zapret_package_fixture.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::zapret;
using Args = std::vector<std::string>;

namespace {

constexpr std::string_view kMedia = "media.example15"; // 15 characters, as the build setting

std::string launch(const std::string& rest) {
  return "@echo off\r\nset \"BIN=%~dp0bin\\\"\r\nstart \"zapret: %~n0\" /min " + rest + "\r\n";
}

TEST(ZapretProfiles, AnswerHoldsTheAutomaticNameThenTheTable) {
  OJson a = profiles_answer();
  ASSERT_EQ(a.size(), 25u);
  EXPECT_EQ(a.front(), "zelvik-auto");
  EXPECT_EQ(a[1], "general");
  EXPECT_EQ(a[2], "general (ALT)");
  EXPECT_EQ(a[3], "general (ALT2)");
  EXPECT_EQ(a[15], "general (ALT14)");
  EXPECT_EQ(a[16], "general (EXP)");
  EXPECT_EQ(a[17], "general (FAKE TLS AUTO)");
  EXPECT_EQ(a.back(), "general (SIMPLE FAKE ALT2)");
  EXPECT_TRUE(is_profile("general (ALT)"));
  EXPECT_FALSE(is_profile("General"));
  EXPECT_FALSE(is_profile("zelvik-auto"));
  EXPECT_FALSE(is_profile("general (ALT) "));
}

TEST(ZapretBatch, VariableValuesAreExact) {
  auto vars = batch_variables(kMedia);
  ASSERT_EQ(vars.size(), 8u);
  const std::vector<std::string> order = {"%BIN%",          "%LUA%",          "%LISTS%",
                                          "%GameFilter%",   "%GameFilterTCP%", "%GameFilterUDP%",
                                          "%YoutubeWSOptions%", "%YoutubeWSProfile%"};
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(vars[i].first, order[i]);
  EXPECT_EQ(vars[0].second, ".\\");
  EXPECT_EQ(vars[1].second, "..\\lua\\");
  EXPECT_EQ(vars[2].second, "..\\lists\\");
  EXPECT_EQ(vars[6].second.size(), 114u);
  EXPECT_EQ(vars[7].second.size(), 299u);
  auto ws = split_options(vars[7].second);
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->size(), 12u);
  EXPECT_EQ((*ws)[2], "--hostlist-domains=media.example15");
  EXPECT_EQ(ws->back(), "--new");
}

struct Case {
  const char* what;
  std::string text;
  std::optional<EngineCommand> want; // nothing: refused
};

TEST(ZapretBatch, LaunchLineTable) {
  const std::vector<Case> cases = {
      {"CR LF like LF", launch("\"%BIN%winws.exe\" --a=1 --b"), EngineCommand{"winws.exe", {"--a=1", "--b"}}},
      {"LF only", "start \"zapret: x\" /min \"%BIN%winws.exe\" --a=1 --b\n",
       EngineCommand{"winws.exe", {"--a=1", "--b"}}},
      {"three-line continuation joined by single spaces",
       launch("\"%BIN%winws.exe\" --a ^\r\n   --b   ^\r\n\r\n\t--c=\"x y\""),
       EngineCommand{"winws.exe", {"--a", "--b", "--c=x y"}}},
      {"a caret at the end of the file keeps what was gathered",
       "start \"zapret: x\" \"%BIN%winws.exe\" --a ^\r\n--b ^\r\n",
       EngineCommand{"winws.exe", {"--a", "--b"}}},
      {"winws2 wins over winws on the same line",
       launch("\"%BIN%winws.exe\" \"%BIN%winws2.exe\" --a"), EngineCommand{"winws2.exe", {"--a"}}},
      {"lists variable with single backslashes",
       launch("\"%BIN%winws.exe\" --ipset=%LISTS%ipset-all.txt --filter-udp=%GameFilterUDP%"),
       EngineCommand{"winws.exe", {"--ipset=..\\lists\\ipset-all.txt", "--filter-udp=12"}}},
      {"quoted list path", launch("\"%BIN%winws.exe\" --hostlist=\"%LISTS%list general.txt\""),
       EngineCommand{"winws.exe", {"--hostlist=..\\lists\\list general.txt"}}},
      {"bin and lua variables",
       launch("\"%BIN%winws.exe\" --fake=\"%BIN%quic.bin\" --lua-init=@%LUA%a.lua "
              "--wf-tcp=80,%GameFilterTCP% --x=%GameFilter%"),
       EngineCommand{"winws.exe",
                     {"--fake=.\\quic.bin", "--lua-init=@..\\lua\\a.lua", "--wf-tcp=80,12", "--x=12"}}},
      {"caret escapes inside quotes", launch("\"%BIN%winws.exe\" \"--x=a^!b\""),
       EngineCommand{"winws.exe", {"--x=a!b"}}},
      {"caret escapes a quote and a space", launch("\"%BIN%winws.exe\" --x=a^\"b^ c"),
       EngineCommand{"winws.exe", {"--x=a\"b c"}}},
      {"the first launch line counts",
       launch("\"%BIN%winws.exe\" --first") + "start \"zapret: y\" \"%BIN%winws2.exe\" --second\r\n",
       EngineCommand{"winws.exe", {"--first"}}},
      {"unknown variable", launch("\"%BIN%winws.exe\" --x=%TEMP%\\a"), std::nullopt},
      {"percent inside quotes", launch("\"%BIN%winws.exe\" \"--x=100%\""), std::nullopt},
      {"unmatched quote", launch("\"%BIN%winws.exe\" --x=\"a"), std::nullopt},
      {"argument not an option", launch("\"%BIN%winws.exe\" --a b"), std::nullopt},
      {"no options", launch("\"%BIN%winws.exe\" "), std::nullopt},
      {"no launch line", "@echo off\r\nwinws.exe --a\r\n", std::nullopt},
      {"launch opening is case-sensitive", "Start \"zapret: x\" \"%BIN%winws.exe\" --a\r\n",
       std::nullopt},
      {"no engine marker", launch("\"%BIN%other.exe\" --a"), std::nullopt},
      {"engine outside bin", launch("\"C:\\x\\winws.exe\" --a"), std::nullopt},
      {"shell syntax is not an option", launch("\"%BIN%winws.exe\" --a & calc.exe"), std::nullopt},
      {"redirection is refused", launch("\"%BIN%winws.exe\" --a >out.txt"), std::nullopt},
      {"invalid UTF-8", launch("\"%BIN%winws.exe\" --a=\xC3("), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_profile_batch(c.text, kMedia);
    if (c.want) {
      ASSERT_TRUE(r) << c.what << ": " << r.error();
      EXPECT_EQ(*r, *c.want) << c.what;
    } else {
      EXPECT_FALSE(r) << c.what;
    }
  }
}

TEST(ZapretBatch, CutInsideAUtf8SequenceIsRefused) {
  std::string text = launch("\"%BIN%winws.exe\" --a=");
  text.append(kBatchReadCap - text.size() - 1, 'a');
  text += "\xD0\xB9"; // one two-byte character across the cut
  ASSERT_GT(text.size(), kBatchReadCap);
  EXPECT_FALSE(parse_profile_batch(std::string_view(text).substr(0, kBatchReadCap), kMedia));
  EXPECT_TRUE(parse_profile_batch(text, kMedia));
}

TEST(ZapretBatch, ThePackagesLaunchLineExpands) {
  auto r = parse_profile_batch(test::profile_batch(), kMedia);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->engine, "winws.exe");
  ASSERT_EQ(r->args.size(), 11u + 12u + 5u);
  EXPECT_EQ(r->args[0], "--wf-tcp=80,443,2053,2083,2087,2096,8443,12");
  EXPECT_EQ(r->args[1], "--wf-udp=443,19294-19344,50000-50100,12");
  EXPECT_EQ(r->args[3], "--hostlist=..\\lists\\list-general.txt");
  EXPECT_EQ(r->args[9], "--dpi-desync-fake-quic=.\\quic_initial_www_google_com.bin");
  EXPECT_EQ(r->args[10], "--new");
  EXPECT_EQ(r->args[11], "--name=GooglevideoWS");
  EXPECT_EQ(r->args[22], "--new");
  EXPECT_EQ(r->args[23], "--filter-udp=12");
  EXPECT_EQ(r->args.back(), "--dpi-desync-any-protocol=1");
}

} // namespace
