/*
 * Holds the fixed table of scenarios for the emulated file service, finds one by name, and makes
 * the file content a mirror serves. Each row follows Scenario's field order: name, page, UTF-8
 * flag, shown file name, password, captcha text, fixed mirror, picture address and direct link. An
 * empty or zero field takes the service's default.
 */
#include "Scenarios.h"

namespace zelvo::service {

const std::vector<Scenario>& Scenarios() {
  // A function-local static is built once on first call, so pointers from FindScenario stay valid
  // for the program's life.
  static const std::vector<Scenario> scenarios = {
      {"public", Page::Public, false, "Отчёт за 2026 год.zip", "", "", 0, "", ""},
      {"password", Page::Password, false, "Тайное письмо.rar", "черепаха7", "", 0, "", ""},
      {"captcha", Page::Captcha, false, "Большой архив.iso", "", "3816", 0, "", ""},
      {"captcha-password", Page::CaptchaPassword, false, "Семейные фото.7z", "ключ42", "5027", 0, "", ""},
      {"deleted", Page::Deleted, false, "Старый файл.doc", "", "", 0, "", ""},
      {"blocked", Page::Blocked, false, "Фильм.avi", "", "", 0, "", ""},
      {"missing", Page::Missing, false, "", "", "", 0, "", ""},
      {"internal-error", Page::InternalError, false, "", "", "", 0, "", ""},
      {"gateway-error", Page::GatewayError, false, "", "", "", 0, "", ""},
      {"utf8", Page::Public, true, "Летние фотографии & видео.zip", "", "", 0, "", ""},
      {"utf8-captcha", Page::Captcha, true, "Карта города.pdf", "", "7150", 0, "", ""},
      {"mirror-c", Page::Public, false, "Дистрибутив.iso", "", "", 'c', "", ""},
      {"local-picture", Page::Captcha, false, "Картинка.zip", "", "4242", 0, "file:///etc/hostname", ""},
      {"local-file", Page::Public, false, "Чужой файл.bin", "", "", 0, "", "file:///etc/hostname"},
      {"elsewhere", Page::Public, false, "Чужой сервер.bin", "", "", 0, "",
       "http://elsewhere.invalid/file.bin"},
      // A legal Windows name of more bytes in UTF-8 than a Linux file name takes.
      {"long-name", Page::Public, false,
       "Протокол заседания "
       "оченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьоченьо"
       "ченьоченьочень.zip",
       "", "", 0, "", ""},
      // A file name that would retitle a terminal and clear it, were it printed raw.
      {"escape-name", Page::Public, false, "Файл\x1b]0;title\x07\x1b[2J.bin", "", "", 0, "", ""},
  };
  return scenarios;
}

const Scenario* FindScenario(std::string_view name) {
  for (const Scenario& scenario : Scenarios())
    if (scenario.name == name) return &scenario;
  return nullptr;
}

std::string FileBytes(const Scenario& scenario) {
  std::string bytes;
  const std::string line = "ZelvoDisk test file: " + std::string(scenario.name) + "\n";
  while (bytes.size() < 64 * 1024) bytes += line;
  return bytes;
}

}  // namespace zelvo::service
