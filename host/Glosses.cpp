/*
 * Turns the plug-in's answers and log lines into one line of English each, using two fixed tables.
 * GlossOfLogLine takes the first log-line entry that the line starts with. GlossOfAnswer reads the
 * answer through hostkit::ParseAnswer. A direct link or an unknown answer is told at once. A
 * failure is looked up whole in the failure table, then tried as a web server's status line, and
 * else given as it stands.
 */
#include "Glosses.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "Answer.h"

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

// The plug-in's own log lines (or their starts, where a link or a name follows), and their meaning.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kLogLines = {{
    {"Плагин ZelvoDiskTrumo.", "the plug-in starts the job: its name, version and author"},
    {"Режим эмуляции Балмор.Бара.",
     "the page asked for no captcha (\"Balmor.Bar emulation mode\"), so the page may be loaded again for "
     "another mirror when its start link names one ruled out in the options"},
    {"Имя файла: ", "the file name read from the page"},
    {"Отбрасываю ссылку: ",
     "discarding this start link: it names a mirror ruled out in the options; the page is loaded again "
     "for another"},
    {"Обойти выбранные подсети не удалось.",
     "no other mirror came after two more tries: the job goes on with the mirror ruled out"},
    {"Без эмуляции Балмор.Бара обход выбранных сетей не работает.",
     "the page asked for a captcha, so it is not loaded again for another mirror: the job goes on with the "
     "mirror ruled out"},
    {"Отклоняю перенаправление не по http(s): ",
     "refusing the start link's redirect: it leads to an address that is not http or https"},
    {"Скачиваю с подсети ", "the start link led to this mirror: the direct link follows"},
}};

}  // namespace

std::optional<std::string> GlossOfLogLine(const std::string& line) {
  // The line must start with the entry's bytes exactly, so a log line in an encoding other than
  // UTF-8 gets no gloss.
  for (const auto& [start, meaning] : kLogLines)
    if (line.starts_with(start)) return std::string(meaning);
  return std::nullopt;
}

std::string GlossOfAnswer(const std::string& text) {
  const hostkit::Answer answer = hostkit::ParseAnswer(text);
  switch (answer.kind) {
    // A direct link without a name reads "direct link" and the address, then "file name (none
    // given)".
    case hostkit::Answer::kDirectLink:
      return "direct link " + answer.address + ", file name " +
             (answer.name.empty() ? "(none given)" : answer.name);
    case hostkit::Answer::kUnknown:
      // The whole answer text is given, not just the part that ParseAnswer read.
      return "an answer this host does not know: " + text;
    case hostkit::Answer::kFailure:
      // Only failures leave the switch, for the lookups below.
      break;
  }
  // The failure must equal an entry whole: a known message with more text after it falls through
  // to the later checks.
  for (const auto& [failure, meaning] : kFailures)
    if (answer.failure == failure) return std::string(meaning);
  // The server error pages: the plug-in's message starts with the status line in English.
  if (answer.failure.size() > 3 && std::isdigit(static_cast<unsigned char>(answer.failure[0])) &&
      std::isdigit(static_cast<unsigned char>(answer.failure[1])) &&
      std::isdigit(static_cast<unsigned char>(answer.failure[2])) && answer.failure[3] == ' ')
    return "a web server's error page came instead of the service's page: " + answer.failure;
  // Also reached by "404" alone, since the status-line check needs a fourth character, a blank,
  // after the three digits.
  return "a failure this host does not know: " + answer.failure;
}

}  // namespace zelvo::host
