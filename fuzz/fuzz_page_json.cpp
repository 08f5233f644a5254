// The bridge's JSON reader and writer against the JSON library on every input.
//
// Input: the text, read with small depth bounds (so that short texts reach them) and with the
// bridge's own. The reader must accept exactly what the library's
// parser with its depth callback accepts and build the same value (number kinds, duplicate keys,
// what is left of a text nested too deep). The writer must write byte for byte what the library
// dumps: of that value, and of the raw text as a string and as a key (invalid UTF-8 included).
#include "framework/json_reader.h"
#include "framework/json_writer.h"
#include "support/json_reference.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace zelvik;

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

void check_written(const OJson& v) {
  std::string out = "prefix";
  fw::append_json(out, v);
  check(out == "prefix" + test::reference_dump(v));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int max_depth : {1, 2, 3, fw::kMaxPageJsonDepth}) {
    const fw::BoundedJson fast = fw::parse_bounded(text, max_depth);
    const fw::BoundedJson reference = test::reference_parse_bounded(text, max_depth);
    check(test::same_bounded(fast, reference));
    if (!fast.value.is_discarded())
      check_written(OJson(fast.value));
  }
  check_written(OJson(std::string(text)));
  check_written(OJson{{std::string(text), OJson::array({1, text.size()})}});
  return 0;
}
