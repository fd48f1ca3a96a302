// zelvo-service: the file-hosting service as the plug-in sees it, on loopback, for the reference
// host and the end-to-end tests. Requests are told apart by their Host header: the service's
// site (and its legacy name) and the seven mirrors.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

#include "CaptchaPicture.h"
#include "Pages.h"
#include "Scenarios.h"
#include "Server.h"
#include "ServiceConfig.h"
#include "host/InstalledFiles.h"
#include "host/Messages.h"

namespace zelvo::service {
namespace {

// Copies of the host names as std::string, for building addresses by concatenation.
const std::string kService(kServiceHost);
const std::string kLegacy(kLegacyHost);
// The cookie that a file page sets to its scenario's name, read back by the captcha requests.
constexpr const char* kCookie = "zd_file";

// Shared by all request threads; every member is used only under lock. mirrorOrder starts as every
// mirror letter and --mirrors can replace it; random is seeded once at start.
struct State {
  std::mutex lock;
  std::string mirrorOrder{kMirrorLetters};
  std::map<std::string, std::size_t> loads;        // page loads per scenario, for the rotation
  std::map<std::string, std::string> captchaKeys;  // issued key → the text its picture shows
  std::mt19937_64 random{std::random_device{}()};
};
State g_state;
// How a mirror sends a file: the pause before each piece, and after how many bytes it stops
// sending and holds the connection (-1: never).
int g_filePace = 0;
long g_fileStall = -1;

// Drops any port and lowers the letters: "HOST:8080" gives "host".
std::string HostOf(const Request& request) {
  std::string host = request.Header("host");
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

// The scenario named in the cookie that the file's page set, or the first with a captcha.
const Scenario& CaptchaScenarioOf(const Request& request) {
  // Only a cookie scenario with captcha text is used; otherwise the scenario named "captcha".
  if (const Scenario* s = FindScenario(request.Cookie(kCookie)); s && !s->captchaText.empty()) return *s;
  return *FindScenario("captcha");
}

// The charset only labels the page; the text is sent exactly as given.
void Html(Response& response, const std::string& page, bool utf8, int status = 200) {
  response.status = status;
  response.SetContent(page, utf8 ? "text/html; charset=utf-8" : "text/html; charset=windows-1251");
}

// A scenario with a fixed mirror always names it; otherwise its own load counter picks from
// mirrorOrder in turn: with "abc", the fourth load (counter 3) gives 3 % 3 = 0, "a".
void PublicPage(const Scenario& s, Response& response) {
  char mirror = s.fixedMirror;
  if (!mirror) {
    std::lock_guard guard(g_state.lock);
    const std::size_t load = g_state.loads[std::string(s.name)]++;
    mirror = g_state.mirrorOrder[load % g_state.mirrorOrder.size()];
  }
  Html(response,
       FilePage(s, "start.html",
                {{"service", kService},
                 {"mirror", std::string(1, mirror)},
                 {"scenario", std::string(s.name)},
                 {"file", "file.bin"}}),
       s.utf8);
}

// The default case serves CaptchaPassword and any other kind.
void ChallengePage(const Scenario& s, Response& response) {
  switch (s.page) {
    case Page::Password:
      return Html(response, FilePage(s, "password.html", {}), s.utf8);
    case Page::Captcha:
      return Html(response, FilePage(s, "captcha.html", {}), s.utf8);
    default:
      return Html(response, FilePage(s, "captcha-password.html", {}), s.utf8);
  }
}

// Without a scenario the reply is the missing page, 404, in CP1251. The cookie is set before any
// page, so later captcha requests know the scenario.
void FilePageRequest(const Scenario* s, Response& response) {
  if (!s) return Html(response, ToCp1251(Fill("missing.html", {})), false, 404);
  response.SetHeader("Set-Cookie", std::string(kCookie) + "=" + std::string(s->name) + "; Path=/");
  switch (s->page) {
    case Page::Public:
      return PublicPage(*s, response);
    case Page::Password:
    case Page::Captcha:
    case Page::CaptchaPassword:
      return ChallengePage(*s, response);
    case Page::Deleted:
      return Html(response, FilePage(*s, "deleted.html", {}), s->utf8);
    case Page::Blocked:
      return Html(response, FilePage(*s, "blocked.html", {}), s->utf8);
    case Page::Missing:
      return Html(response, ToCp1251(Fill("missing.html", {})), false, 404);
    case Page::InternalError:
      return Html(response, ToCp1251(Fill("internal-error.html", {})), false);
    // The gateway error page has no charset and is not converted.
    case Page::GatewayError:
      response.status = 504;
      response.SetContent(Fill("gateway-error.html", {}), "text/html");
      return;
  }
}

// "/disk/NAME.html" → NAME, or empty.
std::string ScenarioNameOf(const std::string& path) {
  const std::string prefix = "/disk/", suffix = ".html";
  if (path.size() <= prefix.size() + suffix.size() || path.rfind(prefix, 0) != 0 ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
}

void ServiceGet(const Request& request, Response& response) {
  const std::string& path = request.path;
  // Issues a new captcha key for the cookie's scenario, with the address of its picture.
  if (path == "/disk/getcapchaxml/") {
    const Scenario& s = CaptchaScenarioOf(request);
    std::string key;
    {
      std::lock_guard guard(g_state.lock);
      // 17 bytes: 16 hex digits of one 64-bit random value plus the terminator.
      char text[17];
      std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(g_state.random()));
      key = text;
      // The key maps to the text its picture will show; only a captcha POST removes it.
      g_state.captchaKeys[key] = std::string(s.captchaText);
    }
    // A scenario with its own picture address points there; every other uses the service's picture
    // path.
    const std::string picture =
        s.pictureAddress.empty() ? "http://" + kService + "/disk/capcha/" : std::string(s.pictureAddress);
    response.SetContent(ToCp1251(Fill("getcapchaxml.xml", {{"picture", picture}, {"key", key}})),
                        "text/xml; charset=windows-1251");
    return;
  }
  if (path == "/disk/capcha/") {
    std::string text;
    {
      std::lock_guard guard(g_state.lock);
      const auto found = g_state.captchaKeys.find(request.Param("key"));
      if (found != g_state.captchaKeys.end()) text = found->second;
    }
    // An unknown key is answered 404 with no body.
    if (text.empty()) {
      response.status = 404;
      return;
    }
    response.SetContent(CaptchaPng(text), "image/png");
    return;
  }
  if (path.rfind("/disk/start/", 0) == 0) {
    // "/disk/start/L-SERVICE/SCENARIO/FILE" leads to mirror L.
    const std::string rest = path.substr(12);
    const std::size_t slash = rest.find('/');
    // The first part must be "L-…": its second character '-' and at least two characters before
    // the slash.
    if (slash == std::string::npos || slash < 2 || rest[1] != '-') {
      response.status = 404;
      return;
    }
    response.status = 302;
    // The scenario is the part between the first and second slash; with no second slash, find
    // gives npos and substr takes the rest.
    const std::string scenario = rest.substr(slash + 1, rest.find('/', slash + 1) - slash - 1);
    if (const Scenario* s = FindScenario(scenario); s && !s->directLink.empty())
      response.SetHeader("Location", std::string(s->directLink));
    else
      response.SetHeader("Location", "http://" + rest.substr(0, slash) + "/f" + rest.substr(slash));
    return;
  }
  FilePageRequest(FindScenario(ScenarioNameOf(path)), response);
}

// A POST is accepted only for an action fitting the page kind: "sendpw" for Password, "sendcapcha"
// for Captcha or CaptchaPassword.
void ServicePost(const Request& request, Response& response) {
  const Scenario* s = FindScenario(ScenarioNameOf(request.path));
  if (!s) return FilePageRequest(nullptr, response);
  const std::string action = request.Param("action");
  bool accepted = false;
  if (action == "sendpw" && s->page == Page::Password) {
    accepted = request.Param("passwd") == s->password;
    // A wrong password gets its own page, not the challenge page.
    if (!accepted) return Html(response, FilePage(*s, "password-again.html", {}), s->utf8);
  } else if (action == "sendcapcha" && (s->page == Page::Captcha || s->page == Page::CaptchaPassword)) {
    std::string expected;
    {
      std::lock_guard guard(g_state.lock);
      const auto found = g_state.captchaKeys.find(request.Param("key"));
      if (found != g_state.captchaKeys.end()) {
        expected = found->second;
        g_state.captchaKeys.erase(found);  // a key answers once
      }
    }
    // A key mapped to an empty text never matches; CaptchaPassword also needs the password in the
    // same POST.
    accepted = !expected.empty() && request.Param("rep") == expected &&
               (s->page != Page::CaptchaPassword || request.Param("passwd") == s->password);
  }
  // A wrong answer, an unknown action or an action not fitting the page shows the challenge page
  // again.
  if (!accepted) return ChallengePage(*s, response);
  // An accepted challenge always leads to mirror a, without the rotation.
  Html(
      response,
      FilePage(
          *s, "start.html",
          {{"service", kService}, {"mirror", "a"}, {"scenario", std::string(s->name)}, {"file", "file.bin"}}),
      s->utf8);
}

void MirrorGet(const Request& request, Response& response) {
  // "/f/SCENARIO/FILE"
  const std::string& path = request.path;
  // Searching from 3 finds the slash after the scenario's name: "/f/s/file.bin" gives slash 4 and
  // scenario "s"; the file part is not checked.
  const std::size_t slash = path.find('/', 3);
  const Scenario* s = path.rfind("/f/", 0) == 0 && slash != std::string::npos
                          ? FindScenario(path.substr(3, slash - 3))
                          : nullptr;
  if (!s) {
    response.status = 404;
    return;
  }
  // Sent in pieces, at the pace asked for, and held after the stall point, if any, until the
  // client leaves or the service stops.
  response.SetContent(FileBytes(*s), "application/octet-stream");
  // The connection may idle one pace longer between pieces.
  response.longestWait = g_filePace;
  // Each call first waits the pace, then gives a piece of up to 4096 bytes, trimmed to end exactly
  // at the stall point; at the stall point it waits a second at a time until the client leaves or
  // the service stops. With stall 5000: 4096 at offset 0, 904 at 4096, then the hold at 5000.
  response.next = [size = response.body.size()](std::size_t offset,
                                                const Wait& wait) -> std::optional<std::size_t> {
    if (g_filePace > 0 && !wait(g_filePace)) return std::nullopt;
    if (g_fileStall >= 0 && offset >= static_cast<std::size_t>(g_fileStall)) {
      while (wait(1000)) {
      }
      return std::nullopt;
    }
    std::size_t piece = std::min<std::size_t>(size - offset, 4096);
    if (g_fileStall >= 0) piece = std::min(piece, static_cast<std::size_t>(g_fileStall) - offset);
    return piece;
  };
}

// Exactly one mirror letter, a '-', then the service's host.
bool IsMirror(const std::string& host) {
  return host.size() == kService.size() + 2 && host[1] == '-' &&
         kMirrorLetters.find(host[0]) != std::string_view::npos &&
         host.compare(2, std::string::npos, kService) == 0;
}

// A page that leads to its file on the service's own mirrors.
bool OffersItsFile(const Scenario& s) {
  const bool filePage = s.page == Page::Public || s.page == Page::Password || s.page == Page::Captcha ||
                        s.page == Page::CaptchaPassword;
  return filePage && s.pictureAddress.empty() && s.directLink.empty();
}

// A file name may hold control bytes (escape-name's does): escaped on a terminal, as zelvo-host
// shows its answers, and byte for byte for a program that reads the list.
void PrintList() {
  for (const Scenario& s : Scenarios()) {
    std::ostringstream line;
    line << s.name << " http://" << kService << "/disk/" << s.name << ".html";
    // Each field appears only when the scenario has it; the name goes last since it may hold
    // blanks.
    if (!s.password.empty()) line << " password=" << s.password;
    if (!s.captchaText.empty()) line << " captcha=" << s.captchaText;
    if (s.fixedMirror) line << " mirror=" << s.fixedMirror;
    if (OffersItsFile(s)) line << " name=" << s.fileName;
    zelvo::host::PrintAnswer(line.str());
  }
}

// A whole number of the range, in plain digits; the wording names the unit. The same shape as
// zelvo-host's: the option, then what it must be.
std::function<std::string(const std::string&)> WholeNumber(long long lowest, long long highest,
                                                           std::string wording) {
  // An empty text means the value is accepted. from_chars rejects a sign '+', blanks and trailing
  // text; "080" reads as 80, and "-1" fails a range from 0.
  return [lowest, highest, wording](const std::string& value) {
    long long number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    const bool fits =
        !value.empty() && error == std::errc() && stop == end && number >= lowest && number <= highest;
    return fits ? std::string() : wording;
  };
}

}  // namespace
}  // namespace zelvo::service

int main(int argc, char** argv) {
  using namespace zelvo::service;
  // A descriptor left closed would be taken by the server's own (an eventfd), and the log lines
  // written into it.
  zelvo::host::StandInForClosedDescriptors();
  int port = 0;
  bool quiet = false;
  bool list = false;
  Server server;
  int idleMilliseconds = 10000;
  std::string pages = zelvo::host::ServicePagesFolder();
  CLI::App app(
      "zelvo-service: the ZelvoDisk file-hosting service, emulated on loopback for zelvo-host and the "
      "end-to-end tests. It tells requests apart by their Host header: the site (" +
          kService + "), its legacy name (" + kLegacy + ") and the seven mirrors (a-" + kService + " ... g-" +
          kService + ").",
      "zelvo-service");
  app.footer(R"(
Exit codes: 0 stopped by SIGINT or SIGTERM (or --list, --help done), 64 a usage error (the line
names the option), 1 the port cannot be listened on.

On start it prints "listening on 127.0.0.1:PORT" on standard output, then logs every request on
standard error (unless --quiet). SIGINT or SIGTERM stop it. It serves each connection from a
thread of its own, up to 64 at once; past them a new connection is closed without a reply. A
request's head must fit 32 KiB, its body 64 KiB with a Content-Length.

--list prints one line per scenario, with these fields:
  NAME           the scenario; its file page is /disk/NAME.html
  LINK           the file page's link
  password=TEXT  the password the page asks for (in the link: http://TEXT@host/disk/NAME.html)
  captcha=TEXT   the text that its captcha picture shows
  mirror=LETTER  the mirror that every start link names (others rotate)
  name=TEXT      for a page that leads to its file on the service's mirrors: the file's name as
                 the page shows it (the rest of the line; it may hold blanks)

Scenarios rotate the mirrors of their start links in the order of --mirrors; mirror-c always names
c. local-picture, local-file and elsewhere point a careless host at a local file or at another
server.)");
  // TakeLast: a repeated option keeps its last value.
  app.add_option("--port", port, "the loopback port to listen on; 0 takes a free one")
      ->check(WholeNumber(0, 65535, "must be a port from 0 to 65535"))
      ->default_str("0")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--mirrors", g_state.mirrorOrder, "the order in which start links name the mirrors")
      ->type_name("LETTERS")
      ->check([](const std::string& value) {
        // Only mirror letters are checked, so repeats are allowed: "aab" names a in two loads of
        // three.
        return !value.empty() && value.find_first_not_of(zelvo::kMirrorLetters) == std::string::npos
                   ? std::string()
                   : std::string("must be letters from a to g");
      })
      ->default_str(std::string(zelvo::kMirrorLetters))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--pages", pages,
                 "the folder of the page templates (default: those installed with this program, else "
                 "those of its sources)")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--file-pace", g_filePace, "pause before each 4 KiB piece of a file that a mirror sends")
      ->type_name("MS")
      ->check(WholeNumber(0, 60000, "must be a number of milliseconds from 0 to 60000"))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Bounded by long because g_fileStall is a long.
  app.add_option("--file-stall", g_fileStall, "stop sending a file after BYTES, and hold the connection")
      ->type_name("BYTES")
      ->check(WholeNumber(0, std::numeric_limits<long>::max(), "must be a number of bytes, 0 or more"))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--request-time", idleMilliseconds,
                 "the longest a connection may go without a byte from the client or to it, in whole seconds "
                 "(rounded up): a request that stops coming in or a reply left unread ends the connection "
                 "then, without a reply; a request that keeps coming is bounded by its size")
      ->type_name("MS")
      ->check(WholeNumber(1, 600000, "must be a number of milliseconds from 1 to 600000"))
      ->default_str(std::to_string(idleMilliseconds))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--quiet", quiet, "log no requests");
  app.add_flag("--list", list, "print the scenarios and end");
  try {
    // Help goes to standard output with exit 0; any other parse error exits 64 with the message.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "zelvo-service: " << zelvo::host::Shown(error.what())
              << " (zelvo-service --help tells more)\n";
    return 64;
  }
  // The list needs no templates, so it is printed before they are loaded.
  if (list) {
    PrintList();
    return 0;
  }
  if (!LoadTemplates(pages)) {
    std::cerr << "zelvo-service: --pages: the page templates are not in " << zelvo::host::Shown(pages)
              << " (zelvo-service --help tells more)\n";
    return 64;
  }

  // SIGINT and SIGTERM are blocked before the library starts its threads, and taken by sigwait
  // below, outside any signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads started after this inherit the mask, so only sigwait takes these signals.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Rounded up to whole seconds: 1500 ms gives 2 s, 1 ms gives 1 s.
  server.limits.idleSeconds = static_cast<unsigned>((idleMilliseconds + 999) / 1000);
  // Requests are dispatched by host: the site and its legacy name take GET, HEAD and POST; a
  // mirror takes anything but POST; anything else gets 421.
  server.handler = [quiet](const Request& request, Response& response) {
    const std::string host = HostOf(request);
    if (host == kService || host == kLegacy) {
      request.method == "POST" ? ServicePost(request, response) : ServiceGet(request, response);
    } else if (IsMirror(host) && request.method != "POST") {
      MirrorGet(request, response);
    } else {
      response.status = 421;  // not a host of this service
    }
    // One line per request, after the handler, with the status it chose.
    if (!quiet)
      std::cerr << "zelvo-service: " +
                       zelvo::host::Shown(request.method + " " + host + request.path + " " +
                                          std::to_string(response.status)) +
                       "\n";
  };
  // The server's own log is left null when quiet.
  if (!quiet)
    server.log = [](std::string_view line) {
      std::cerr << "zelvo-service: " + zelvo::host::Shown(line) + "\n";
    };
  // The bound port, or negative with the reason in startFailure.
  const int bound = Start(server, port);
  if (bound < 0) {
    std::cerr << "zelvo-service: cannot listen on 127.0.0.1:" << port << ": "
              << zelvo::host::Shown(server.startFailure) << "\n";
    return 1;
  }
  // std::endl flushes, so a program reading standard output sees the port at once.
  std::cout << "listening on 127.0.0.1:" << bound << std::endl;

  int signal = 0;
  // Blocks until SIGINT or SIGTERM; then the server is stopped and the exit code is 0.
  sigwait(&stopSignals, &signal);
  Stop(server);
  return 0;
}
