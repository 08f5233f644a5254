#include "zapret/extract.h"

#include "util/text.h"

#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <memory>
#include <vector>

namespace zelvik::zapret {

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      out.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool is_device_name(std::string_view c) {
  std::string_view stem = c.substr(0, c.find('.'));
  std::string upper;
  for (char ch : stem)
    upper.push_back(ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch);
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == d)
      return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

bool plain_component(std::string_view c) {
  if (c.empty() || c == "." || c == "..")
    return false;
  if (c.find(':') != std::string_view::npos || c.find('\0') != std::string_view::npos)
    return false;
  if (c.back() == '.' || c.back() == ' ')
    return false;
  return !is_device_name(c);
}

bool is_batch_name(std::string_view name) {
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "bat";
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

Status write_entry(archive* a, const fs::path& target, bool executable) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec)
    return fail("cannot create a folder: " + ec.message());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out)
    return fail("cannot create a file");
  char buf[16384];
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n == ARCHIVE_RETRY)
      continue;
    if (n < 0)
      return fail(std::string("archive data: ") + archive_error_string(a));
    if (n == 0)
      break;
    out.write(buf, n);
    if (!out)
      return fail("cannot write a file");
  }
  out.close();
  if (!out)
    return fail("cannot write a file");
  auto perms = fs::perms::owner_read | fs::perms::owner_write;
  if (executable)
    perms |= fs::perms::owner_exec;
  fs::permissions(target, perms, fs::perm_options::replace, ec);
  if (ec)
    return fail("cannot set a file's mode: " + ec.message());
  return {};
}

Status write_user_lists(const fs::path& folder) {
  for (const auto& list : default_user_lists()) {
    fs::path target = folder / "lists" / list.name;
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
      continue; // the package brings its own
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(list.content.data(), static_cast<std::streamsize>(list.content.size()));
    out.close();
    if (!out)
      return fail("cannot write a user list");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
  }
  return {};
}

} // namespace

EntryPlan plan_entry(std::string_view path, std::string_view top_folder) {
  if (!util::is_valid_utf8(path))
    return {EntryVerdict::Unsafe, {}};
  auto parts = components(path);
  for (const auto& c : parts)
    if (!plain_component(c))
      return {EntryVerdict::Unsafe, {}}; // a root prefix shows as an empty first component
  if (parts.size() < 2 || parts.front() != top_folder)
    return {EntryVerdict::Skip, {}};
  parts.erase(parts.begin());
  const std::string_view first = parts.front();
  bool admitted = (parts.size() > 1 && (first == "bin" || first == "lists" || first == "lua")) ||
                  (parts.size() == 1 && is_batch_name(first));
  if (!admitted)
    return {EntryVerdict::Skip, {}};
  std::string rest;
  for (const auto& c : parts) {
    if (!rest.empty())
      rest.push_back('/');
    rest.append(c);
  }
  return {EntryVerdict::Admit, std::move(rest)};
}

const std::array<UserList, 3>& default_user_lists() {
  static constexpr std::array<UserList, 3> kLists = {{
      {"ipset-exclude-user.txt", "203.0.113.113/32\n"},
      {"list-exclude-user.txt", "exclude-me.invalid\n"},
      {"list-general-user.txt", "x.com\ntwitter.com\ntwimg.com\nt.co\ngrok.com\nx.ai\n"
                                "instagram.com\ncdninstagram.com\nig.me\ninstagr.am\n"
                                "facebook.com\nfacebook.net\nfbcdn.net\nfbsbx.com\nfb.com\nfb.me\n"
                                "messenger.com\ntelegram.org\nt.me\ntelegram.me\n"},
  }};
  return kLists;
}

Status extract_package(std::string_view bytes, const fs::path& folder,
                       std::string_view top_folder) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a)
    return fail("no archive reader");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(std::string("archive: ") + archive_error_string(a.get()));
  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF)
      break;
    if (r == ARCHIVE_RETRY)
      continue;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return fail(std::string("archive: ") + archive_error_string(a.get()));
    // Only regular files: folders come on demand, links and special files are never made.
    if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) != nullptr)
      continue;
    const char* name = archive_entry_pathname(e);
    if (!name)
      name = archive_entry_pathname_utf8(e);
    if (!name)
      return fail("entry without a readable name");
    EntryPlan plan = plan_entry(name, top_folder);
    if (plan.verdict == EntryVerdict::Unsafe)
      return fail("unsafe archive path");
    if (plan.verdict == EntryVerdict::Skip)
      continue;
    bool executable = (archive_entry_perm(e) & 0111) != 0;
    ZV_TRY_VOID(write_entry(a.get(), folder / fs::path(plan.rest), executable));
  }
  return write_user_lists(folder);
}

} // namespace zelvik::zapret
