#include "platform/desktop_integration.h"

namespace zelvik::platform {

std::string desktop_exec_arg(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      out += '\\';
    if (c == '%')
      out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += c;
    }
  }
  return out;
}

namespace {

bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f)
      return true;
  return false;
}

} // namespace

Result<std::string> desktop_entry_text(const DesktopEntryInput& in) {
  if (has_control(in.name) || has_control(in.executable) || has_control(in.mime_type) ||
      has_control(in.field_code))
    return fail("a desktop entry value holds control characters");
  for (const auto& a : in.args)
    if (has_control(a))
      return fail("a desktop entry argument holds control characters");
  if (in.executable.empty() || in.executable.front() != '/')
    return fail("the executable of a desktop entry must be an absolute path");
  std::string exec = desktop_exec_arg(in.executable);
  for (const auto& a : in.args) {
    exec += ' ';
    exec += desktop_exec_arg(a);
  }
  if (!in.field_code.empty()) {
    exec += ' ';
    exec += in.field_code;
  }
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + desktop_string_value(in.name) + "\n";
  text += "Exec=" + desktop_string_value(exec) + "\n";
  text += "Terminal=false\n";
  if (!in.mime_type.empty())
    text += "MimeType=" + desktop_string_value(in.mime_type) + ";\n";
  if (in.hidden_from_menus)
    text += "NoDisplay=true\n";
  return text;
}

} // namespace zelvik::platform
