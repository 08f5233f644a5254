#include "core/command_error.h"

namespace zelvik::core {

OJson to_json(const CommandError& e) {
  OJson j = OJson::object();
  j["code"] = e.code;
  j["message"] = e.message;
  return j;
}

OJson to_json(const CoreStatus& s) {
  OJson j = OJson::object();
  j["running"] = s.running;
  j["mode"] = s.mode;
  j["startedAt"] = s.started_at;
  j["warning"] = s.warning ? OJson(*s.warning) : OJson(nullptr);
  return j;
}

namespace errors {
namespace {
constexpr const char* kStartFailed = "Не удалось запустить VPN. Перезапустите приложение.";
}
CommandError mode_busy() {
  return {"mode_busy", "Сначала отключите Zapret."};
}
CommandError need_admin() {
  return {"need_admin", "Для режима TUN нужны права администратора"};
}
CommandError tun_settings_unreadable() {
  return {"core_failed", "Не удалось прочитать настройки адаптера TUN."};
}
CommandError http_port_busy() {
  return {"port_busy", "Порт HTTP-прокси занят. Смените локальный порт в настройках."};
}
CommandError core_missing() {
  return {"core_missing", "Отсутствуют компоненты VPN. Переустановите приложение."};
}
CommandError socks_port_busy() {
  return {"port_busy", "Локальный порт занят. Закройте другой VPN или смените порт в настройках."};
}
CommandError runtime_unavailable() {
  return {"io", "Не удалось подготовить VPN. Перезапустите приложение."};
}
CommandError spawn_failed() {
  return {"spawn", "Не удалось запустить VPN. Переустановите приложение, если ошибка повторится."};
}
CommandError config_not_delivered() {
  return {"io", "Не удалось передать настройки VPN. Попробуйте подключиться снова."};
}
CommandError cancelled() {
  return {"cancelled", "Подключение отменено"};
}
CommandError core_failed() {
  return {"core_failed", kStartFailed};
}
CommandError core_exited_during_tun() {
  return {"core_failed", "Ядро Xray завершилось при настройке TUN."};
}
CommandError tun_route_conflict() {
  return {"tun_route_conflict",
          "Windows не направляет трафик через TUN. Проверьте, не включён ли другой VPN."};
}
CommandError node_unreachable() {
  return {"node_unreachable", "Сервер не отвечает. Выберите другой сервер."};
}
CommandError tun_unreachable() {
  return {"tun_unreachable",
          "Туннель не пропускает трафик. Отключите другие VPN и попробуйте снова."};
}
CommandError http_proxy_not_started() {
  return {"system_proxy_failed", "HTTP-прокси не запустился."};
}
CommandError system_proxy_failed() {
  return {"system_proxy_failed", "Не удалось включить системный прокси."};
}
CommandError internal() {
  return {"internal", kStartFailed};
}
} // namespace errors

} // namespace zelvik::core
