#include "Challenge.h"

#include <initializer_list>

#include "BaseUtils/Captcha.h"
#include "BaseUtils/Cp1251.h"
#include "BaseUtils/PageAccess.h"
#include "BaseUtils/ServerError.h"
#include "BaseUtils/Text.h"
#include "PluginState.h"
#include "ServiceConfig.h"

namespace zelvo {
namespace {

using Outcome = std::variant<ScannedPage, JobEnd>;

// Markers of the captcha description: the picture address, and the key inside it.
constexpr std::string_view kCaptchaAddressStart = R"(url=")";
constexpr std::string_view kCaptchaAddressEnd = R"(">)";
constexpr std::string_view kCaptchaKeyStart = "key=";

// Posts the body to the page and reads the reply. An empty reply ends the job without an
// answer, a server error page with its message; `rejected` is the answer to a page that still
// shows the challenge (the markers that show it: `stillAsking`).
Outcome Post(const NormalisedLink& link, std::string_view body,
             std::initializer_list<std::size_t> stillAsking, std::string_view rejected) {
  ScannedPage page = ScanPage(PostPage(link.pageLink, body));
  if (page.text.empty()) return JobEnd{};
  if (std::string message = ServerErrorText(page.hits); !message.empty()) return JobEnd{Concat("%", message)};
  for (const std::size_t marker : stillAsking)
    if (page.hits.Found(marker)) return JobEnd{std::string(rejected)};
  return page;
}

Outcome SubmitPassword(const NormalisedLink& link) {
  return Post(link, Concat("passwd=", link.password, "\naction=sendpw"), {mark::kWrongPassword},
              "%Ошибка в пароле."_ansi);
}

Outcome SubmitCaptcha(const NormalisedLink& link, bool withPassword) {
  const std::string description = GetPage(Concat("http://", kServiceHost, "/disk/getcapchaxml/"));
  // A description without the address, or an address without the key, gives empty texts.
  const std::string captchaUrl(Before(After(description, kCaptchaAddressStart), kCaptchaAddressEnd));
  const std::string_view captchaKey = After(captchaUrl, kCaptchaKeyStart);

  const std::string picture = Concat(PluginDir, "ZelvoDisk.gif");
  GetPage(Concat(captchaUrl, "|", picture));
  const std::string captchaAnswer = AskCaptcha(picture);

  const std::string body =
      withPassword
          ? Concat("action=sendcapcha\nkey=", captchaKey, "\nrep=", captchaAnswer, "\npasswd=", link.password)
          : Concat("%simple%action=sendcapcha\nkey=", captchaKey, "\nrep=", captchaAnswer);
  return Post(link, body, {mark::kPassword, mark::kCaptcha},
              link.password.empty() ? "%Ошибка в вводе кода безопасности."_ansi
                                    : "%Ошибка в пароле или в вводе кода безопасности."_ansi);
}

}  // namespace

std::variant<ScannedPage, JobEnd> SubmitChallenge(const NormalisedLink& link, bool captcha, bool password) {
  return captcha ? SubmitCaptcha(link, password) : SubmitPassword(link);
}

}  // namespace zelvo
