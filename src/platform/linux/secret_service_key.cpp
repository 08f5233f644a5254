/*
 * Keeps an AES key as lowercase hex text in the user's keyring, reached through libsecret and
 * found again by an application attribute. load() only searches, and its result tells a missing
 * key from a failure. create() takes a folder lock, searches again and stores a fresh random key
 * only if there is still none. In both, one Deadline supplies the cancellable for the libsecret
 * calls that may block, so the timeout covers them together and not one by one.
 */
#include "platform/linux/secret_service_key.h"

#include "util/aes_gcm.h"
#include "util/private_dirs.h"

#include <condition_variable>
#include <fcntl.h>
#include <libsecret/secret.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zelvik::platform::linux_impl {

namespace {

// Searching and storing share this one schema, because its name is matched along with the
// attributes; a change to either would leave stored keys unfound.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "zelvik.vpn.SealingKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// A cancellable that is cancelled when the deadline passes before the owner is done.
class Deadline {
public:
  explicit Deadline(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
    // Started in the constructor body, when the mutex, the condition and the flag it uses already
    // exist.
    watcher_ = std::thread([this, timeout] {
      std::unique_lock lk(m_);
      // The predicate also covers an owner that is done before the wait begins; the result is
      // false only when time ran out with done_ still unset.
      if (!cv_.wait_for(lk, timeout, [this] { return done_; }))
        g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard lk(m_);
      done_ = true;
    }
    cv_.notify_all();
    // The watcher may still be cancelling, so it has to finish before the reference is dropped.
    watcher_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

private:
  GCancellable* cancellable_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;
};

// Takes over the error and frees it, after copying its text; with a null error the message is just
// `what`.
std::string take_error(GError* e, const char* what) {
  std::string msg = std::string(what) + (e ? std::string(": ") + e->message : std::string());
  if (e)
    g_error_free(e);
  return msg;
}

// Owns one reference to the attribute table for as long as a call needs it.
struct Attributes {
  explicit Attributes(const std::string& app_id)
      : table(secret_attributes_build(key_schema(), "application", app_id.c_str(), nullptr)) {}
  ~Attributes() { g_hash_table_unref(table); }
  GHashTable* table;
};

// On success the caller owns a reference and has to release it.
Result<SecretService*> open_service(GCancellable* c) {
  GError* e = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &e);
  if (!s)
    return fail(take_error(e, "no Secret Service answered"));
  return s;
}

// Accepts lowercase only, which is all that key_to_hex() writes; 'A' gives -1.
int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::optional<util::SecureBytes> key_from_hex(const char* text, gsize len) {
  if (len != util::kAesKeySize * 2)
    return std::nullopt;
  util::SecureBytes key(util::kAesKeySize);
  for (std::size_t i = 0; i < key.size(); ++i) {
    int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    // The first digit is the high half: "3f" gives 3 and 15, so 3 * 16 + 15 = 63.
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return key;
}

util::SecureBytes key_to_hex(const util::SecureBytes& key) {
  static constexpr char digits[] = "0123456789abcdef";
  util::SecureBytes hex;
  // Room for the full text at once, so that it is not moved to a larger buffer while it grows.
  hex.reserve(key.size() * 2);
  for (auto b : key) {
    hex.push_back(static_cast<std::uint8_t>(digits[b >> 4]));
    hex.push_back(static_cast<std::uint8_t>(digits[b & 15]));
  }
  return hex;
}

// Gives the first well-formed key, an empty optional when there is none, or a failure.
Result<std::optional<util::SecureBytes>> search(SecretService* s, const std::string& app_id,
                                                GCancellable* c) {
  Attributes attrs(app_id);
  GError* e = nullptr;
  // No unlock flag is set, so locked items are returned as they are and no unlocking is asked for.
  GList* items = secret_service_search_sync(
      s, key_schema(), attrs.table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), c, &e);
  if (e)
    return fail(take_error(e, "Secret Service search failed"));
  std::optional<util::SecureBytes> found;
  bool locked = false;
  for (GList* l = items; l && !found; l = l->next) {
    auto* item = SECRET_ITEM(l->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    if (SecretValue* v = secret_item_get_secret(item)) {
      gsize len = 0;
      const gchar* text = secret_value_get(v, &len);
      // Text of the wrong length or with other characters leaves `found` empty, and the loop goes
      // on to the next item.
      found = key_from_hex(text, len);
      secret_value_unref(v);
    }
  }
  g_list_free_full(items, g_object_unref);
  // Reported as a failure and not as "no key", so that create() stops here instead of storing a
  // second key beside the locked one.
  if (!found && locked)
    return fail("the sealing key is in a locked keyring");
  return found;
}

// An exclusive lock on a folder, held while the key is looked up and created.
class FolderLock {
public:
  explicit FolderLock(const std::filesystem::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      ::flock(fd_, LOCK_EX);
  }
  // Closing the descriptor also gives up the lock, so no separate unlock is needed.
  ~FolderLock() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

private:
  int fd_;
};

} // namespace

Result<std::optional<util::SecureBytes>> SecretServiceKeyStore::load() {
  Deadline deadline(timeout_);
  ZV_TRY(SecretService * s, open_service(deadline.get()));
  auto r = search(s, app_id_, deadline.get());
  g_object_unref(s);
  return r;
}

Result<util::SecureBytes> SecretServiceKeyStore::create() {
  // The folder has to exist before it can be opened for the lock.
  ZV_TRY_VOID(util::create_private_dirs(lock_dir_));
  FolderLock lock(lock_dir_);
  if (!lock.held())
    return fail("cannot lock " + lock_dir_.string());
  // Started after the lock is taken, so waiting for another process does not use up the time for
  // the keyring.
  Deadline deadline(timeout_);
  ZV_TRY(SecretService * s, open_service(deadline.get()));
  std::unique_ptr<SecretService, void (*)(gpointer)> service(s, g_object_unref);

  // Another process may have stored the key while this one waited for the lock.
  ZV_TRY(auto existing, search(s, app_id_, deadline.get()));
  if (existing)
    return std::move(*existing);

  GError* e = nullptr;
  SecretCollection* coll = secret_collection_for_alias_sync(
      s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &e);
  // A null collection without an error means that no keyring has the default alias, hence the two
  // messages.
  if (!coll)
    return fail(e ? take_error(e, "no default keyring") : std::string("no default keyring"));
  std::unique_ptr<SecretCollection, void (*)(gpointer)> collection(coll, g_object_unref);
  if (secret_collection_get_locked(coll))
    return fail("the default keyring is locked");

  ZV_TRY(util::SecureBytes key, util::random_aes_key());
  auto hex = key_to_hex(key);
  // The hex text has no terminating zero, so its length is passed along.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(hex.data()),
                                        static_cast<gssize>(hex.size()), "text/plain");
  Attributes attrs(app_id_);
  std::string label = "Zelvik VPN sealing key (" + app_id_ + ")";
  // Stored with the same schema and attributes that search() uses, so the next load() finds it.
  // `e` is still null here, as GLib requires, since the earlier call succeeded.
  SecretItem* item = secret_item_create_sync(coll, key_schema(), attrs.table, label.c_str(), value,
                                             SECRET_ITEM_CREATE_NONE, deadline.get(), &e);
  secret_value_unref(value);
  if (!item)
    return fail(take_error(e, "cannot store the sealing key"));
  g_object_unref(item);
  return key;
}

} // namespace zelvik::platform::linux_impl
