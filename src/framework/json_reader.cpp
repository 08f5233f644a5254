#include "framework/json_reader.h"

#include "framework/json_plain_run.h"
#include "util/utf8.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace zelvik::fw {
namespace {

using Object = Json::object_t;
using Array = Json::array_t;

enum class Kind : std::uint8_t { Object, Array };

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// An open container that is being built. The containers beyond the bound are only checked, never
// built: they have no frame.
struct Frame {
  Json* value;
  Kind kind;
  // Objects: the key whose value is being read, as stored in the object.
  const std::string* key = nullptr;
  // Objects: the keys that hold a discarded value (the place of a container that was not kept),
  // in the object's own order. The library's callback removes the first of them whenever an
  // object inside this one ends.
  std::unique_ptr<std::set<std::string, std::less<>>> discarded;
};

class Reader {
public:
  Reader(std::string_view text, int max_depth, BoundedJson& out)
      : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth), out_(out) {}

  // False when the text is not JSON.
  bool run();

private:
  bool at_end() const { return p_ == end_; }
  void skip_white_space() {
    while (p_ != end_ && is_white_space(*p_))
      ++p_;
  }
  bool top_is_kept() const { return kept_.size() == kinds_.size(); }

  bool read_string(std::string& out);
  bool read_escape(std::string& out);
  bool read_number(Json& out);
  bool read_literal(std::string_view word);
  bool read_scalar();
  void open(Kind kind);
  void close();
  void place(Json&& v);
  void mark_discarded(Frame& parent);

  const char* p_;
  const char* end_;
  const int max_depth_;
  BoundedJson& out_;
  std::vector<Kind> kinds_; // every open container, outermost first
  std::vector<Frame> kept_; // the open containers being built: always the first of them
  std::string key_;         // the key just read
  std::string scratch_;     // strings inside containers that are not kept
};

bool Reader::run() {
  if (!at_end() && static_cast<unsigned char>(*p_) == 0xEF) {
    if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
        static_cast<unsigned char>(p_[2]) != 0xBF)
      return false;
    p_ += 3;
  }
  enum class Next { Value, Key, AfterValue };
  Next next = Next::Value;
  for (;;) {
    switch (next) {
    case Next::Value:
      skip_white_space();
      if (at_end())
        return false;
      if (*p_ == '{' || *p_ == '[') {
        const bool object = *p_ == '{';
        ++p_;
        open(object ? Kind::Object : Kind::Array);
        skip_white_space();
        if (!at_end() && *p_ == (object ? '}' : ']')) {
          ++p_;
          close();
          next = Next::AfterValue;
        } else {
          next = object ? Next::Key : Next::Value;
        }
        break;
      }
      if (!read_scalar())
        return false;
      next = Next::AfterValue;
      break;
    case Next::Key:
      // White space is already skipped.
      if (at_end() || *p_ != '"')
        return false;
      ++p_;
      key_.clear();
      if (!read_string(key_))
        return false;
      skip_white_space();
      if (at_end() || *p_ != ':')
        return false;
      ++p_;
      next = Next::Value;
      break;
    case Next::AfterValue:
      skip_white_space();
      if (kinds_.empty())
        return at_end() || *p_ == '\0'; // the library takes a NUL byte for the end of the text
      if (at_end())
        return false;
      if (*p_ == ',') {
        ++p_;
        if (kinds_.back() == Kind::Object) {
          skip_white_space();
          next = Next::Key;
        } else {
          next = Next::Value;
        }
      } else if (*p_ == (kinds_.back() == Kind::Object ? '}' : ']')) {
        ++p_;
        close();
      } else {
        return false;
      }
      break;
    }
  }
}

bool Reader::read_scalar() {
  const bool keep = top_is_kept();
  switch (*p_) {
  case '"': {
    ++p_;
    if (!keep) {
      scratch_.clear();
      return read_string(scratch_);
    }
    std::string s;
    if (!read_string(s))
      return false;
    place(Json(std::move(s)));
    return true;
  }
  case 't':
  case 'f':
  case 'n': {
    const std::string_view word = *p_ == 't' ? "true" : *p_ == 'f' ? "false" : "null";
    if (!read_literal(word))
      return false;
    if (keep)
      place(word == "null" ? Json(nullptr) : Json(word == "true"));
    return true;
  }
  default: {
    Json n;
    if (!read_number(n))
      return false;
    if (keep)
      place(std::move(n));
    return true;
  }
  }
}

bool Reader::read_literal(std::string_view word) {
  if (std::size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
    return false;
  p_ += word.size();
  return true;
}

// The string after its opening quote, up to and with its closing quote, decoded onto `out`.
bool Reader::read_string(std::string& out) {
  const char* run = p_;
  for (;;) {
    p_ = skip_plain_json_bytes(p_, end_);
    if (at_end())
      return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out.append(run, p_);
      ++p_;
      return true;
    }
    if (c >= 0x80) {
      const std::size_t n = util::utf8_sequence_length({p_, std::size_t(end_ - p_)});
      if (n == 0)
        return false;
      p_ += n;
      continue;
    }
    if (c != '\\')
      return false; // a control character
    out.append(run, p_);
    ++p_;
    if (!read_escape(out))
      return false;
    run = p_;
  }
}

// One escape after its backslash.
bool Reader::read_escape(std::string& out) {
  if (at_end())
    return false;
  const char c = *p_++;
  switch (c) {
  case '"':
  case '\\':
  case '/':
    out += c;
    return true;
  case 'b':
    out += '\b';
    return true;
  case 'f':
    out += '\f';
    return true;
  case 'n':
    out += '\n';
    return true;
  case 'r':
    out += '\r';
    return true;
  case 't':
    out += '\t';
    return true;
  case 'u':
    break;
  default:
    return false;
  }
  auto code_unit = [this]() -> int {
    if (end_ - p_ < 4)
      return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit(p_[i]);
      if (d < 0)
        return -1;
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  };
  const int first = code_unit();
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
    return false;
  char32_t cp = static_cast<char32_t>(first);
  if (first >= 0xD800 && first <= 0xDBFF) {
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
      return false;
    p_ += 2;
    const int second = code_unit();
    if (second < 0xDC00 || second > 0xDFFF)
      return false;
    cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<char32_t>(second - 0xDC00);
  }
  util::append_utf8(out, cp);
  return true;
}

// A number as the library reads it: an integer without a sign is unsigned, with a minus sign
// signed, and one that does not fit, or has a fraction or an exponent, a double. A double that
// overflows is refused.
bool Reader::read_number(Json& out) {
  const char* start = p_;
  bool negative = false, fraction = false;
  auto digit = [this] { return !at_end() && *p_ >= '0' && *p_ <= '9'; };
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (!digit())
    return false;
  if (*p_ == '0') {
    ++p_;
  } else {
    while (digit())
      ++p_;
  }
  const std::size_t int_digits = std::size_t(p_ - start) - (negative ? 1 : 0);
  if (!at_end() && *p_ == '.') {
    fraction = true;
    ++p_;
    if (!digit())
      return false;
    while (digit())
      ++p_;
  }
  if (!at_end() && (*p_ == 'e' || *p_ == 'E')) {
    fraction = true;
    ++p_;
    if (!at_end() && (*p_ == '+' || *p_ == '-'))
      ++p_;
    if (!digit())
      return false;
    while (digit())
      ++p_;
  }
  const std::string_view token(start, std::size_t(p_ - start));
  if (!fraction && int_digits <= 18) {
    // Fits in either kind: no conversion can fail.
    std::uint64_t v = 0;
    for (char c : token.substr(negative ? 1 : 0))
      v = v * 10 + std::uint64_t(c - '0');
    if (negative)
      out = Json(-static_cast<std::int64_t>(v));
    else
      out = Json(v);
    return true;
  }
  // The library converts with the C library, the decimal point in the locale's form.
  std::string text(token);
  errno = 0;
  char* stop = nullptr;
  if (!fraction && !negative) {
    const unsigned long long v = std::strtoull(text.c_str(), &stop, 10);
    if (errno == 0) {
      out = Json(static_cast<std::uint64_t>(v));
      return true;
    }
  } else if (!fraction) {
    const long long v = std::strtoll(text.c_str(), &stop, 10);
    if (errno == 0) {
      out = Json(static_cast<std::int64_t>(v));
      return true;
    }
  }
  const std::lconv* locale = std::localeconv();
  const char point = locale && locale->decimal_point ? locale->decimal_point[0] : '.';
  if (point != '.')
    for (char& c : text)
      if (c == '.')
        c = point;
  const double v = std::strtod(text.c_str(), &stop);
  if (!std::isfinite(v))
    return false;
  out = Json(v);
  return true;
}

void Reader::place(Json&& v) {
  if (kinds_.empty()) {
    out_.value = std::move(v);
    return;
  }
  Frame& top = kept_.back();
  if (top.kind == Kind::Array) {
    top.value->get_ref<Array&>().push_back(std::move(v));
    return;
  }
  top.value->get_ref<Object&>().insert_or_assign(key_, std::move(v));
  if (top.discarded)
    top.discarded->erase(key_);
}

// The library's callback leaves a discarded value under the key of a container it did not keep.
void Reader::mark_discarded(Frame& parent) {
  auto& object = parent.value->get_ref<Object&>();
  object.insert_or_assign(key_, Json(Json::value_t::discarded));
  if (!parent.discarded)
    parent.discarded = std::make_unique<std::set<std::string, std::less<>>>();
  parent.discarded->insert(key_);
}

void Reader::open(Kind kind) {
  const bool parent_kept = top_is_kept();
  const std::size_t depth = kinds_.size();
  bool keep = parent_kept && !out_.too_deep;
  if (keep && depth >= std::size_t(std::max(max_depth_, 0))) {
    keep = false;
    out_.too_deep = true;
    // Each open container's place of the next level: its current key (the one just read for
    // the innermost), or nothing in an array.
    out_.deep_path.clear();
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const Frame& f = kept_[i];
      if (f.kind == Kind::Array)
        out_.deep_path.emplace_back();
      else
        out_.deep_path.push_back(i + 1 == kept_.size() ? key_ : *f.key);
    }
  }
  kinds_.push_back(kind);
  if (!keep) {
    if (parent_kept && depth > 0 && kept_.back().kind == Kind::Object)
      mark_discarded(kept_.back());
    return;
  }
  Json fresh(kind == Kind::Object ? Json::value_t::object : Json::value_t::array);
  Json* slot;
  if (depth == 0) {
    out_.value = std::move(fresh);
    slot = &out_.value;
  } else if (Frame& parent = kept_.back(); parent.kind == Kind::Array) {
    auto& array = parent.value->get_ref<Array&>();
    array.push_back(std::move(fresh));
    slot = &array.back();
  } else {
    auto& object = parent.value->get_ref<Object&>();
    auto it = object.insert_or_assign(key_, std::move(fresh)).first;
    if (parent.discarded)
      parent.discarded->erase(key_);
    parent.key = &it->first;
    slot = &it->second;
  }
  kept_.push_back(Frame{slot, kind, nullptr, nullptr});
}

void Reader::close() {
  const Kind kind = kinds_.back();
  if (top_is_kept())
    kept_.pop_back();
  kinds_.pop_back();
  // When an object ends, the library's callback removes the first discarded value of the object
  // around it, if that one is kept.
  if (kind != Kind::Object || kinds_.empty() || !top_is_kept())
    return;
  Frame& parent = kept_.back();
  if (parent.kind != Kind::Object || !parent.discarded || parent.discarded->empty())
    return;
  auto first = parent.discarded->begin();
  parent.value->get_ref<Object&>().erase(*first);
  parent.discarded->erase(first);
}

} // namespace

BoundedJson parse_bounded(std::string_view text, int max_depth) {
  BoundedJson out;
  Reader reader(text, max_depth, out);
  if (!reader.run())
    out.value = Json(Json::value_t::discarded);
  return out;
}

} // namespace zelvik::fw
