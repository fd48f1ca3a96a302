#include "MirrorCheck.h"

#include "BaseUtils/Bridge.h"
#include "BaseUtils/Cp1251.h"
#include "BaseUtils/Platform.h"
#include "BaseUtils/Text.h"
#include "LinkNormalise.h"
#include "PageMarkers.h"
#include "PluginTexts.h"
#include "ServiceConfig.h"

namespace zelvo {
namespace {

// True when the user ruled out a mirror that the start link names. Options are read anew in
// every attempt, up to the letter that rules the link out.
bool NamesUnwantedMirror(std::string_view startLink) {
  for (const char letter : kMirrorLetters) {
    const std::string_view mirror(&letter, 1);
    if (GetOption(kOptionsSection, MirrorOption(letter), "") == "0" &&
        Contains(startLink, Concat(mirror, "-", kServiceHost)))
      return true;
  }
  return false;
}

// The letter in front of the first "-" of the redirect target, or its first character.
char MirrorLetterOf(std::string_view directLink) {
  const std::size_t dash = directLink.find('-');
  return dash == std::string_view::npos || dash == 0 ? directLink.front() : directLink[dash - 1];
}

// Whether the link names a scheme other than http or https (in any letter case): "file:",
// "ftp:", "C:", and the like. Such a link is of no use to a download manager, and unsafe to hand
// it; a link without a scheme goes on as before.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool HasOtherScheme(std::string_view link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiLetter(link.front())) return false;
  for (const char c : link.substr(0, colon))
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-') return false;
  const std::string scheme = platform::ToUpperAnsi(link.substr(0, colon));
  return scheme != "HTTP" && scheme != "HTTPS";
}

}  // namespace

std::string StartLinkAt(std::string_view page, std::size_t at) {
  const std::string_view path = page.substr(at);
  const std::size_t end = Find(path, kLinkEnd);
  if (end == std::string_view::npos) return {};
  return Concat("http://", kServiceHost, path.substr(0, end));
}

MirrorDecision CheckMirror(std::string_view startLink, int attempt, bool barEmulation) {
  if (!NamesUnwantedMirror(startLink)) return MirrorDecision::GoOn;
  // Only a page without a captcha can be asked again for another mirror, and only twice.
  if (attempt <= 2 && barEmulation) {
    Log(Concat("Отбрасываю ссылку: "_ansi, startLink));
    return MirrorDecision::Retry;
  }
  if (attempt > 2) Log("Обойти выбранные подсети не удалось."_ansi);
  if (!barEmulation && attempt == 1) Log("Без эмуляции Балмор.Бара обход выбранных сетей не работает."_ansi);
  return MirrorDecision::GoOn;
}

std::string FollowStartLink(std::string_view startLink) {
  HTTPHead(EscapeUrl(startLink));
  std::string directLink = GetLocation();
  if (directLink.empty()) return {};
  // Decided before it is logged: a target that is not fetched over the web is never a download.
  if (HasOtherScheme(directLink)) {
    Log(Concat("Отклоняю перенаправление не по http(s): "_ansi, directLink));
    return {};
  }
  const char letter = MirrorLetterOf(directLink);
  Log(Concat("Скачиваю с подсети "_ansi, std::string_view(&letter, 1), "-", kServiceHost));
  return directLink;
}

}  // namespace zelvo
