// Texts of the servers, Telegram, diagnostics and settings pages that are not in the shared
// tables: each one in both languages.

export interface Bilingual {
  ru: string;
  en: string;
}

const b = (ru: string, en: string): Bilingual => ({ ru, en });

export const TELEGRAM = {
  title: b("Прокси Telegram", "Telegram proxy"),
  unavailable: b("Нет данных", "Unavailable"),
  paused: b("Приостановлен", "Paused"),
  connections: b("Соединений · ", "Connections · "),
  listening: b("Прокси запущен", "Listening"),
  stopped: b("Остановлен", "Stopped"),
  pending: b("…", "…"),
  notePaused: b("Прокси ждёт, пока VPN переподключится, и продолжит работу сам.", "The proxy waits for the VPN to reconnect and then resumes on its own."),
  noteRunning: b("Telegram Desktop может подключаться к этому прокси на вашем компьютере.", "Telegram Desktop can connect to this proxy on your computer."),
  noteStopped: b("Запустите прокси, чтобы Telegram работал через Zelvik VPN.", "Start the proxy to route Telegram through Zelvik VPN."),
  address: b("127.0.0.1 · ", "127.0.0.1 · "),
  start: b("Запустить прокси", "Start proxy"),
  stop: b("Остановить", "Stop"),
  busy: b("…", "…"),
  storageFailed: b("Не удалось прочитать или сохранить защищённый ключ Telegram.", "Could not access the protected Telegram key."),
  portFailed: b(
    "Не удалось изменить состояние прокси Telegram. Проверьте доступность локального порта.",
    "Cannot change Telegram proxy state. Check local port availability.",
  ),
  linkTitle: b("Готовая ссылка", "Existing proxy link"),
  howTo: b(
    "Запустите прокси и нажмите «Открыть в Telegram»: Telegram Desktop предложит включить его. Прокси работает, пока открыт Zelvik VPN.",
    "Start the proxy and press “Open in Telegram”: Telegram Desktop offers to turn it on. The proxy works while Zelvik VPN is open.",
  ),
  routeNote: b(
    "Прокси не требует подписки. Когда VPN подключён, Telegram идёт через него, иначе напрямую.",
    "The proxy needs no subscription. While VPN is connected Telegram goes through it, otherwise directly.",
  ),
};

export const DIAGNOSTICS = {
  intro: b("Проверьте установку Zelvik VPN и доступность популярных сервисов.", "Check your Zelvik VPN installation and reachability of popular services."),
  updateAvailable: b("Доступно обновление", "Update available"),
  connection: b("Подключение", "Connection"),
  active: b("Активно", "Active"),
  disconnected: b("Отключено", "Disconnected"),
  integrity: b("Целостность установки", "Installation integrity"),
  verified: b("Подтверждена", "Verified"),
  reinstall: b("Переустановите Zelvik VPN", "Reinstall Zelvik VPN"),
  permissions: b("Права на запуск", "Permissions"),
  runAsAdmin: b("Запустите приложение от имени администратора", "Run the app as administrator"),
  reachable: b("Доступно", "Reachable"),
  noResponse: b("Нет ответа", "No response"),
  couldNotCheck: b("Не удалось проверить", "Could not check"),
};

export const SETTINGS = {
  refreshSchedule: b("Обновление подписки по расписанию", "Scheduled subscription updates"),
  refreshProvider: b("По данным провайдера", "Provider interval"),
  refreshOff: b("Выключено", "Off"),
  hours: b(" ч", " h"),
  reveal: b("Показать", "Show"),
  hide: b("Скрыть", "Hide"),
  appsTitle: b("Приложения в VPN", "Apps using VPN"),
  appsAll: b("Все", "All"),
  appsExclude: b("Исключить", "Exclude"),
  appsInclude: b("Только выбранные", "Selected only"),
  appsIncludeNote: b(
    "Выбранные программы идут через VPN. Остальные, в том числе неопознанные процессы, выходят напрямую.",
    "Selected apps use VPN. Other and unidentified processes go directly.",
  ),
  appsExcludeNote: b(
    "Выбранные программы выходят напрямую. Остальные следуют правилам маршрутизации.",
    "Selected apps connect directly. Other apps follow your routing settings.",
  ),
  browse: b("Выбрать .exe", "Browse .exe"),
  browseFailed: b("Не удалось выбрать файл. Введите имя программы вручную.", "Could not select the file. Enter the executable name instead."),
  appPlaceholder: b("Имя процесса, например Discord.exe", "Process name, e.g. Discord.exe"),
  add: b("Добавить", "Add"),
  appInvalid: b("Укажите имя с .exe или полный путь к файлу.", "Enter an .exe name or a full path."),
  appDuplicate: b("Уже в списке", "Already listed"),
  appsEmpty: b("До подключения добавьте хотя бы одну программу.", "Add at least one app before connecting."),
  anyFolder: b("Из любой папки", "Any folder"),
  remove: b("Убрать ", "Remove "),
  appsClosing: b(
    "Имя должно совпадать с учётом регистра. Добавьте отдельные процессы приложения, если они выходят в сеть сами. DNS остаётся общим. Правила не затрагивают явный SOCKS/HTTP-прокси.",
    "Names are case-sensitive. Include any network helper processes. DNS is shared. Explicit SOCKS/HTTP proxies are unaffected.",
  ),
  processesOpen: b("Запущенные процессы", "Running processes"),
  processesHide: b("Скрыть процессы", "Hide processes"),
  processesRefresh: b("Обновить", "Refresh"),
  processesLoading: b("Загружаем…", "Loading…"),
  processesFailed: b("Не удалось получить список. Повторите попытку.", "Could not load processes. Try again."),
  processesNote: b("Правило по имени действует во всех папках.", "Name rules apply in all folders."),
  processesNone: b("Процессы не найдены", "No processes found"),
  processesMore: b("Показать ещё", "Show more"),
  processesSearch: b("Поиск процесса", "Search processes"),
  routingAppsHint: b("В TUN при выборе отдельных программ приоритет имеют правила приложений.", "In TUN, selected-app rules take priority."),
  mtu: b("MTU туннеля", "Tunnel MTU"),
  mtuHint: b(
    "Оставьте 1500. Если страницы открываются частично, попробуйте 1400 или 1280.",
    "Keep 1500 by default. Try 1400 or 1280 if pages only load partially.",
  ),
  tcp: b("TCP", "TCP"),
  configureTelegram: b("Настроить прокси Telegram", "Configure Telegram proxy"),
  presence: b("Участвовать в статистике онлайна", "Share online status"),
  presenceHint: b(
    "Раз в минуту, в том числе из трея, приложение сообщает серверу платформу, версию, режим, состояние прокси Telegram и случайный код сеанса. Сервер видит ваш IP; подписка и ID устройства не передаются.",
    "Once a minute, also from the tray, the app reports its platform, version, mode, Telegram proxy state and a random session code. The server sees your IP; no subscription or device ID is sent.",
  ),
  russian: b("Русский", "Русский"),
  english: b("English", "English"),
  productName: b("Zelvik VPN", "Zelvik VPN"),
  licenses: b("Компоненты и лицензии", "Components and licenses"),
  dash: b("—", "—"),
};

export const pick = (text: Bilingual, lang: string) => (lang === "en" ? text.en : text.ru);
