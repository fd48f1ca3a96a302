#include "Resolve.h"

#include <optional>

#include "BaseUtils/Bridge.h"
#include "BaseUtils/Cp1251.h"
#include "BaseUtils/PageAccess.h"
#include "BaseUtils/Platform.h"
#include "BaseUtils/Text.h"
#include "Challenge.h"
#include "FileName.h"
#include "LinkNormalise.h"
#include "MirrorCheck.h"
#include "PageMarkers.h"
#include "PageVerdict.h"
#include "PluginState.h"
#include "PluginTexts.h"

namespace zelvo {
// The whole job: every attempt, and every answer it gives. The name starts empty, so that a
// page without a name block never gives this job's file the name an earlier job's page showed;
// within the job a later attempt's page without one keeps the name an earlier attempt found.
void ResolveDirectLink(std::string_view link) {
  CurrentFileName.clear();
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
    if (std::optional<Verdict> verdict = PageVerdict(page.hits)) return SetResult(verdict->answer);

    const bool captcha = page.hits.Found(mark::kCaptcha);
    const bool password = page.hits.Found(mark::kPassword);
    // The name is the job log's ("эмуляция Балмор.Бара"): the page came without a captcha, so the
    // mirror check may load it again for another mirror.
    const bool barEmulation = !captcha;
    if (barEmulation) Log("Режим эмуляции Балмор.Бара."_ansi);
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
    if (CheckMirror(startLink, attempt, barEmulation) == MirrorDecision::Retry) continue;
    const std::string directLink = FollowStartLink(startLink);
    if (directLink.empty()) return;
    return SetResult(Concat(directLink, "#/", CurrentFileName, "|0|1"));
  }
}

}  // namespace zelvo
