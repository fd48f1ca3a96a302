#include "Resolve.h"

#include <optional>

#include "BaseUtils/Bridge.h"
#include "BaseUtils/Cp1251.h"
#include "BaseUtils/PageAccess.h"
#include "BaseUtils/Platform.h"
#include "BaseUtils/ServerError.h"
#include "BaseUtils/Text.h"
#include "Challenge.h"
#include "FileName.h"
#include "LinkNormalise.h"
#include "MirrorCheck.h"
#include "PageMarkers.h"
#include "PluginState.h"
#include "PluginTexts.h"

namespace zelvo {
namespace {

// The answer of a page that ends the job by itself, if it is one.
std::optional<std::string> PageVerdict(const MarkerHits& hits) {
  if (std::string message = ServerErrorText(hits); !message.empty()) return Concat("%", message);
  if (hits.Found(mark::kDeleted)) return "%deleted%";
  if (hits.Found(mark::kNotFound)) return "%notfound%";
  if (hits.Found(mark::kInternalError)) return std::string("%Внутренняя ошибка сервиса."_ansi);
  if (hits.Found(mark::kBlocked)) return "%deleted%";
  return std::nullopt;
}

}  // namespace

// The whole job: every attempt, and every answer it gives.
void ResolveDirectLink(std::string_view link) {
  const std::string firstCopy = Concat(PluginDir, "ZelvoDisk1.html");
  const std::string secondCopy = Concat(PluginDir, "ZelvoDisk2.html");
  platform::RemoveFileQuietly(firstCopy);
  platform::RemoveFileQuietly(secondCopy);
  Log(Concat(kBanner, " ", kAuthorNotice));
  const NormalisedLink normalised = NormaliseLink(link);

  // An attempt loads the page anew; the mirror check asks for another when the start link
  // names a mirror the user ruled out.
  for (int attempt = 1;; ++attempt) {
    ScannedPage page = ScanPage(GetPage(normalised.pageLink));
    if (page.text.empty()) return;
    if (DebugMode) DumpPage(firstCopy, page.text);
    if (std::optional<std::string> verdict = PageVerdict(page.hits)) return SetResult(*verdict);

    const bool captcha = page.hits.Found(mark::kCaptcha);
    const bool password = page.hits.Found(mark::kPassword);
    // A page that came without a captcha can be loaded again, for a start link to another mirror.
    const bool mayLoadAgain = !captcha;
    if (mayLoadAgain) Log("Режим эмуляции Балмор.Бара."_ansi);
    if (password && normalised.password.empty())
      return SetResult("%Для скачивания файла требуется ввести ссылку содержащую пароль."_ansi);
    if (captcha || password) {
      std::variant<ScannedPage, JobEnd> outcome = SubmitChallenge(normalised, captcha, password);
      if (const JobEnd* end = std::get_if<JobEnd>(&outcome)) {
        if (end->answer) SetResult(*end->answer);
        return;
      }
      page = std::move(std::get<ScannedPage>(outcome));
    }
    if (DebugMode) DumpPage(secondCopy, page.text);

    if (std::optional<std::string> name = FileNameAt(page.text, page.hits.at[mark::kNameBlock])) {
      CurrentFileName = std::move(*name);
      if (DebugMode) Log(Concat("Имя файла: "_ansi, CurrentFileName));
    }
    if (!page.hits.Found(mark::kStartLink)) return;
    const std::string startLink = StartLinkAt(page.text, page.hits.at[mark::kStartLink]);
    if (CheckMirror(startLink, attempt, mayLoadAgain) == MirrorDecision::Retry) continue;
    const std::string directLink = FollowStartLink(startLink);
    if (directLink.empty()) return;
    return SetResult(Concat(directLink, "#/", CurrentFileName, "|0|1"));
  }
}

}  // namespace zelvo
