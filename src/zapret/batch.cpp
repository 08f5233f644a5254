#include "zapret/batch.h"

#include "util/text.h"

namespace zelvik::zapret {

namespace {

constexpr std::string_view kLaunchOpening = "start \"zapret: ";

std::string_view trim_end(std::string_view s) {
  std::string_view t = util::trim_white_space(s);
  if (t.empty())
    return {};
  return s.substr(0, static_cast<std::size_t>(t.data() + t.size() - s.data()));
}

// The next code point of valid UTF-8 at `i`, and its length.
std::pair<char32_t, std::size_t> next_code_point(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, len};
}

std::vector<std::string_view> trimmed_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
    lines.push_back(util::trim_white_space(line));
    if (lf == std::string_view::npos)
      break;
    start = lf + 1;
  }
  return lines;
}

} // namespace

std::vector<std::pair<std::string, std::string>> batch_variables(std::string_view media_domain) {
  std::string ws_profile = "--name=GooglevideoWS --filter-tcp=443 --hostlist-domains=" +
                           std::string(media_domain) +
                           " --payload=all --in-range=-s1 --lua-desync=wssize_first_retry "
                           "--lua-desync=wssize_compensate --in-range=x "
                           "--lua-desync=wssize:wsize=1:scale=1 --payload=tls_client_hello "
                           "--lua-desync=multidisorder:pos=1,midsld-1:ip_id=zero --new";
  return {
      {"%BIN%", ".\\"},
      {"%LUA%", "..\\lua\\"},
      {"%LISTS%", "..\\lists\\"},
      {"%GameFilter%", "12"},
      {"%GameFilterTCP%", "12"},
      {"%GameFilterUDP%", "12"},
      {"%YoutubeWSOptions%", "--wf-tcp-empty=1 --ipcache-hostname=1 "
                             "--lua-init=@..\\lua\\wssize-compensate.lua "
                             "--lua-init=@..\\lua\\wssize-retry.lua"},
      {"%YoutubeWSProfile%", std::move(ws_profile)},
  };
}

Result<LaunchLine> find_launch_line(std::string_view text) {
  auto lines = trimmed_lines(text);
  std::size_t at = 0;
  while (at < lines.size() && !lines[at].starts_with(kLaunchOpening))
    ++at;
  if (at == lines.size())
    return fail("missing launch line");
  std::string_view line = lines[at];
  LaunchLine out;
  std::string_view rest;
  for (std::string_view engine : {std::string_view("winws2.exe"), std::string_view("winws.exe")}) {
    std::string marker = "\"%BIN%" + std::string(engine) + "\" ";
    if (auto pos = line.find(marker); pos != std::string_view::npos) {
      out.engine = std::string(engine);
      rest = line.substr(pos + marker.size());
      break;
    }
  }
  if (out.engine.empty())
    return fail("no engine named");
  std::string_view piece = rest;
  for (;;) {
    if (!piece.ends_with('^')) {
      out.options += trim_end(piece);
      break;
    }
    piece.remove_suffix(1);
    out.options += trim_end(piece);
    out.options += ' ';
    do
      ++at;
    while (at < lines.size() && lines[at].empty());
    if (at == lines.size())
      break; // the file ends inside a continuation: what was gathered stands
    piece = lines[at];
  }
  return out;
}

Result<std::vector<std::string>> split_options(std::string_view s) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size();) {
    auto [c, len] = next_code_point(s, i);
    if (c == '%')
      return fail("unsupported batch variable");
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '^') {
      if (i + 1 < s.size()) {
        auto [n, nlen] = next_code_point(s, i + 1);
        (void)n;
        current.append(s.substr(i + 1, nlen));
        len += nlen;
      }
    } else if (!quoted && util::is_unicode_white_space(c)) {
      if (!current.empty())
        args.push_back(std::exchange(current, {}));
    } else {
      current.append(s.substr(i, len));
    }
    i += len;
  }
  if (!current.empty())
    args.push_back(std::move(current));
  if (quoted || args.empty())
    return fail("invalid options");
  for (const auto& a : args)
    if (!a.starts_with("--"))
      return fail("invalid options");
  return args;
}

Result<EngineCommand> parse_profile_batch(std::string_view bytes, std::string_view media_domain) {
  if (!util::is_valid_utf8(bytes))
    return fail("not UTF-8");
  ZV_TRY(LaunchLine line, find_launch_line(bytes));
  for (const auto& [name, value] : batch_variables(media_domain)) {
    std::size_t pos = 0;
    while ((pos = line.options.find(name, pos)) != std::string::npos) {
      line.options.replace(pos, name.size(), value);
      pos += value.size();
    }
  }
  ZV_TRY(auto args, split_options(line.options));
  return EngineCommand{std::move(line.engine), std::move(args)};
}

} // namespace zelvik::zapret
