#include "zapret/zapret_errors.h"

namespace zelvik::zapret::errors {

core::CommandError mode_busy() {
  return {"mode_busy", "Сначала отключите активное подключение."};
}
core::CommandError need_admin() {
  return {"need_admin", "Для Zapret и драйвера WinDivert нужны права администратора."};
}
core::CommandError unknown_profile() {
  return {"zapret_profile", "Выбранный профиль Zapret недоступен."};
}
core::CommandError conflict() {
  return {"zapret_conflict", "Уже запущена другая версия Zapret. Закройте её и отключите другие "
                             "VPN перед повторным запуском."};
}
core::CommandError download() {
  return {"zapret_download", "Не удалось получить проверенный пакет Zapret 2.0.0 с GitHub."};
}
core::CommandError folder() {
  return {"zapret_setup", "Не удалось создать защищённую папку Zapret."};
}
core::CommandError unpack() {
  return {"zapret_setup", "Не удалось распаковать проверенный пакет Zapret."};
}
core::CommandError profile_unreadable() {
  return {"zapret_setup", "Не удалось прочитать профиль Zapret."};
}
core::CommandError failed() {
  return {"zapret_failed", "Zapret не запустился. Закройте другие версии Zapret и отключите другие "
                           "VPN, затем проверьте права администратора и драйвер WinDivert."};
}

} // namespace zelvik::zapret::errors
