/*
 * Connects a tray icon with its menu, desktop notifications and a file picker to GTK and GLib
 * signals. A tray icon is built in two steps: the constructor makes the menu, then start writes
 * the image file and creates the indicator that shows both. Later image changes take the same
 * check and write as the first. Clicks on the menu or a notification come back through stored
 * callbacks, while the picker queues its work on the GTK loop and answers later through the
 * callback it was given.
 */
#include "platform/linux/gtk/gtk_shell.h"

#include "util/atomic_file.h"
#include "util/private_dirs.h"

#include <atomic>
#include <filesystem>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>
#include <map>

namespace zelvik::platform {

// The function is moved to the heap because it runs after this call has returned, even when the
// caller is already on the GTK thread. GLib calls the destroy notify when the source goes, whether
// or not it ran, so the job is deleted in one place only.
void post_to_gtk(std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

// --- tray ------------------------------------------------------------------------------------

// Decodes the PNG (so that a bad image fails here, as on every system) and answers its RGBA size.
Status check_png(std::span<const std::uint8_t> png) {
  // The loader is fixed to PNG, so an image in another format is refused even if GdkPixbuf could
  // read it.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader)
    return fail("no PNG loader");
  GError* error = nullptr;
  // Closing is part of the check: a truncated file may pass every write and be reported only when
  // the loader learns that no more data follows.
  bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  // The pixbuf belongs to the loader, so its channels are read before the loader is released;
  // afterwards pb is only compared with null.
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::string why = error ? error->message : "not a PNG image";
  g_clear_error(&error);
  bool rgba = pb && gdk_pixbuf_get_n_channels(pb) == 4 && gdk_pixbuf_get_has_alpha(pb);
  if (!ok)
    gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (!ok || !pb)
    return fail("the tray image cannot be decoded: " + why);
  if (!rgba)
    return fail("the tray image has no alpha channel");
  return {};
}

// Owns one reference to the menu, one to the indicator, and the current image file. The menu's
// signal handlers hold a plain pointer to this object, so it must not be moved, and the pointers
// in items_ are borrowed from the menu.
class GtkTrayIcon final : public TrayIcon {
public:
  GtkTrayIcon(std::string icon_dir, const TraySpec& spec)
      : dir_(std::move(icon_dir)), on_menu_(spec.on_menu) {
    menu_ = gtk_menu_new();
    // A new widget has a floating reference; sinking it makes this object an owner, which the
    // g_object_unref in the destructor matches.
    g_object_ref_sink(menu_);
    for (const auto& e : spec.menu) {
      GtkWidget* item = e.separator ? gtk_separator_menu_item_new()
                                    : gtk_menu_item_new_with_label(e.text.c_str());
      if (!e.separator) {
        // Separators get no entry here, so set_item_text cannot reach them. If two items share an
        // id, the later one is the one that can be relabelled, though both report that id when
        // clicked.
        items_[e.id] = item;
        // The item carries its own copy of the id, freed with the item, because the handler runs
        // long after the spec may be gone.
        g_object_set_data_full(G_OBJECT(item), "zelvik-id", g_strdup(e.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer self) {
                           auto* t = static_cast<GtkTrayIcon*>(self);
                           const char* id = static_cast<const char*>(
                               g_object_get_data(G_OBJECT(mi), "zelvik-id"));
                           if (t->on_menu_ && id)
                             t->on_menu_(id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
      gtk_widget_show(item);
    }
  }
  // Also runs for an icon whose start failed, hence the null check on the indicator and the empty
  // check on last_. The error_code form of remove keeps a failed deletion from throwing out of the
  // destructor.
  ~GtkTrayIcon() override {
    if (indicator_)
      g_object_unref(indicator_);
    g_object_unref(menu_);
    if (!last_.empty()) { // the image of the icon that goes now
      std::error_code ec;
      std::filesystem::remove(last_, ec);
    }
  }

  // Must be called once, before the other setters, which use indicator_ without checking it. The
  // image is written first because the indicator takes a path rather than image data.
  Status start(const std::string& id, std::span<const std::uint8_t> png,
               const std::string& tooltip) {
    ZV_TRY(auto icon, write_icon(png));
    indicator_ =
        app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_)
      return fail("the tray icon cannot be made");
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_)); // opens on the host's menu click
    return set_tooltip(tooltip);
  }

  Status set_icon_png(std::span<const std::uint8_t> png) override {
    ZV_TRY(auto icon, write_icon(png));
    app_indicator_set_icon_full(indicator_, icon.c_str(), "Zelvik VPN");
    return {};
  }
  Status set_tooltip(const std::string& text) override {
    app_indicator_set_title(indicator_, text.c_str());
    return {};
  }
  // Changes the label in place; the item keeps its id, so later clicks still report the same one.
  Status set_item_text(const std::string& item_id, const std::string& text) override {
    auto it = items_.find(item_id);
    if (it == items_.end())
      return fail("no tray menu item " + item_id);
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
    return {};
  }

  GtkWidget* menu() const { return menu_; }

private:
  // A new file per image so that the host reloads it; the previous one is removed.
  Result<std::string> write_icon(std::span<const std::uint8_t> png) {
    // The check comes before anything is touched: a bad image leaves the current file, last_ and
    // the serial as they were.
    ZV_TRY_VOID(check_png(png));
    ZV_TRY_VOID(util::create_private_dirs(dir_));
    // The serial is raised before use, so the first image is tray-1.png and the next tray-2.png.
    std::string path = dir_ + "/tray-" + std::to_string(++serial_) + ".png";
    ZV_TRY_VOID(util::write_file_replacing(path, png));
    // The old file is removed only once the new one is in place, so a failed write keeps the image
    // that is showing.
    if (!last_.empty()) {
      std::error_code ec;
      std::filesystem::remove(last_, ec);
    }
    last_ = path;
    return path;
  }

  std::string dir_;
  std::function<void(const std::string&)> on_menu_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  int serial_ = 0;
  std::string last_;
};

class GtkTrayHost final : public TrayHost {
public:
  explicit GtkTrayHost(std::string dir) : dir_(std::move(dir)) {}
  Result<std::shared_ptr<TrayIcon>> create(const TraySpec& spec) override {
    auto icon = std::make_shared<GtkTrayIcon>(dir_, spec);
    // The icon is handed out only after start succeeds; on failure the shared pointer drops it and
    // its destructor cleans up the menu and any image already written.
    ZV_TRY_VOID(icon->start(spec.id, spec.icon_png, spec.tooltip));
    return std::shared_ptr<TrayIcon>(icon);
  }

private:
  std::string dir_;
};

// --- notifications ---------------------------------------------------------------------------

class LibnotifyNotifier final : public Notifier {
public:
  LibnotifyNotifier(const std::string& name, std::function<void()> on_click)
      : on_click_(std::move(on_click)) {
    // libnotify is initialised once per process, so if it is already running, the name given here
    // is not used.
    if (!notify_is_initted())
      notify_init(name.c_str());
  }
  Status notify(const std::string& title, const std::string& body) override {
    NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    // The default action is the click on the notification's body.
    notify_notification_add_action(
        n, "default", "Open",
        +[](NotifyNotification*, char*, gpointer self) {
          auto* me = static_cast<LibnotifyNotifier*>(self);
          if (me->on_click_)
            me->on_click_();
        },
        this, nullptr);
    // The notification stays alive until the server closes it, so that its action still works.
    g_signal_connect(n, "closed",
                     G_CALLBACK(+[](NotifyNotification* nn, gpointer) { g_object_unref(nn); }),
                     nullptr);
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
      std::string why = error ? error->message : "no notification service";
      g_clear_error(&error);
      // A notification that was not shown will send no "closed" signal, so its reference is
      // dropped here instead.
      g_object_unref(n);
      return fail(why);
    }
    return {};
  }

private:
  std::function<void()> on_click_;
};

// --- file dialog -----------------------------------------------------------------------------

class GtkExecutableDialog final : public ExecutableDialog {
public:
  // Returns before the dialog exists, so it may be called from another thread; the answer arrives
  // later on the GTK thread.
  void choose(Done done) override {
    post_to_gtk([done = std::move(done)]() mutable {
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, "Windows (*.exe)");
      // The pattern spells out both cases because glob matching is case-sensitive: setup.exe and
      // SETUP.EXE both match.
      gtk_file_filter_add_pattern(filter, "*.[eE][xX][eE]");
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
      // Showing the dialog does not block, so the callback needs a heap copy that lives until the
      // response.
      auto* pending = new Done(std::move(done));
      g_signal_connect(dialog, "response",
                       G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         // Takes ownership back, so the callback is freed when the handler
                         // returns, whichever branch ran.
                         std::unique_ptr<Done> finish(static_cast<Done*>(data));
                         // There are three answers: a path, an error when the dialog accepted but
                         // gave no name, and an empty optional when the user cancelled.
                         if (response == GTK_RESPONSE_ACCEPT) {
                           char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                           if (name) {
                             std::string path = name;
                             g_free(name);
                             (*finish)(std::optional<std::string>(path));
                           } else {
                             (*finish)(fail("the dialog gave no file name"));
                           }
                         } else {
                           (*finish)(std::optional<std::string>());
                         }
                         // Releases the reference from gtk_file_chooser_native_new, which kept the
                         // dialog alive while it was open.
                         g_object_unref(d);
                       }),
                       pending);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
  }
};

} // namespace

std::shared_ptr<TrayHost> make_gtk_tray_host(std::string icon_dir) {
  return std::make_shared<GtkTrayHost>(std::move(icon_dir));
}

// The cast gives null for an icon of another TrayIcon class. The widget is borrowed and stays
// owned by the icon, so the caller must not unref it.
void* gtk_tray_menu_widget(TrayIcon& icon) {
  auto* t = dynamic_cast<GtkTrayIcon*>(&icon);
  return t ? t->menu() : nullptr;
}

std::shared_ptr<Notifier> make_libnotify_notifier(const std::string& app_name,
                                                  std::function<void()> on_click) {
  return std::make_shared<LibnotifyNotifier>(app_name, std::move(on_click));
}

std::shared_ptr<ExecutableDialog> make_gtk_executable_dialog() {
  return std::make_shared<GtkExecutableDialog>();
}

} // namespace zelvik::platform
