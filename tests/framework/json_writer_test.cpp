// The bridge's JSON writer against the JSON library's compact dump: byte for byte the same text,
// invalid UTF-8 replaced where and as the library replaces it.
#include "framework/bridge.h"
#include "framework/json_writer.h"
#include "support/json_reference.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvik;

namespace {

// append_json adds to the end of the string it is given, so each call starts from an empty one and
// the result holds this value's text alone.
std::string written(const OJson& v) {
  std::string out;
  fw::append_json(out, v);
  return out;
}

TEST(JsonWriter, WritesWhatTheLibraryDumps) {
  struct Case {
    const char* name;
    OJson value;
  };
  std::string every_byte;
  // The counter is an int because an 8-bit one could never reach 256. In ascending order no lead
  // byte is followed by a continuation byte, so each of the 128 bytes from 0x80 up is invalid
  // UTF-8 on its own.
  for (int c = 0; c < 256; ++c)
    every_byte += static_cast<char>(c);
  const Case cases[] = {
      {"scalars", OJson::array({nullptr, true, false, 0, -1, 42u})},
      {"integer limits", OJson::array({std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::uint64_t>::max()})},
      {"doubles", OJson::array({1.0, -0.0, 0.1, 1e300, 5e-324, 123456789.125})},
      {"keys in their own order", OJson{{"z", 1}, {"a", OJson::object()}, {"m", OJson::array()}}},
      {"escapes and control characters", "\"\\/\b\f\n\r\t\x01\x1f\x7f"},
      {"UTF-8 kept as it is", "\xD0\xB6\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"long plain string", std::string(17 * 1024, 'x')},
      {"invalid UTF-8 replaced", "ok\xC3(\xE2\x82\xF0\x9F\x98\xED\xA0\x80\xFF end\xE2"},
      {"invalid UTF-8 in a key", OJson{{"k\xC0\x80", "v"}}},
      {"every byte", every_byte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.value), test::reference_dump(c.value));
  }
}

TEST(JsonWriter, AnswersAndEventsAreTheLibrarysRecords) {
  // The quote and the stray 0xFF come after 5000 plain characters, so escaping and replacement are
  // needed at the end of a long run.
  const OJson value{{"state", std::string(5000, 'x') + "\"\xFF"}, {"n", 1.5}};
  OJson reply;
  // 2^64 - 1, the largest 64-bit unsigned value, which a signed 64-bit integer could not hold.
  reply["id"] = 18446744073709551615u;
  reply["ok"] = false;
  reply["value"] = value;
  EXPECT_EQ(fw::reply_message(18446744073709551615u, false, value), test::reference_dump(reply));
  OJson event;
  event["event"] = "core-exit\n";
  event["payload"] = value;
  EXPECT_EQ(fw::event_message("core-exit\n", value), test::reference_dump(event));
}

} // namespace
