#include "Glosses.h"

#include <array>
#include <string_view>
#include <utility>

namespace zelvo::host {
namespace {

// The failure answers, without their leading "%", and their meaning.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kFailures = {{
    {"deleted%", "the service says the file was deleted or blocked"},
    {"notfound%", "the service says there is no such file page"},
    {"Внутренняя ошибка сервиса.", "the service reports an internal error; try again later"},
    {"Для скачивания файла требуется ввести ссылку содержащую пароль.",
     "the file is protected by a password: give it in the link, as http://password@host/disk/..."},
    {"Ошибка в пароле.", "the password in the link is wrong"},
    {"Ошибка в вводе кода безопасности.", "the captcha answer was wrong (or none was given)"},
    {"Ошибка в пароле или в вводе кода безопасности.", "the password or the captcha answer was wrong"},
}};

}  // namespace

std::string GlossOfAnswer(const std::string& answer) {
  if (answer.empty() || answer[0] != '%') {
    const std::size_t name = answer.rfind("#/");
    const std::size_t fields = answer.rfind('|', answer.rfind('|') - 1);
    if (name == std::string::npos || fields == std::string::npos || fields < name)
      return "an answer this host does not know: " + answer;
    const std::string file = answer.substr(name + 2, fields - name - 2);
    return "direct link " + answer.substr(0, name) + ", file name " + (file.empty() ? "(none given)" : file);
  }
  const std::string_view text = std::string_view(answer).substr(1);
  for (const auto& [failure, meaning] : kFailures)
    if (text == failure) return std::string(meaning);
  // The server error pages: the plug-in's message starts with the status line in English.
  return "a web server's error page came instead of the service's page: " + std::string(text);
}

}  // namespace zelvo::host
