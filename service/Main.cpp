// zelvo-service: the file-hosting service as the plug-in sees it, on loopback, for the reference
// host and the end-to-end tests. Requests are told apart by their Host header: the service's
// site (and its legacy name) and the seven mirrors.
#include <httplib.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "CaptchaPicture.h"
#include "Pages.h"
#include "Scenarios.h"
#include "ServiceConfig.h"

namespace zelvo::service {
namespace {

const std::string kService(kServiceHost);
const std::string kLegacy(kLegacyHost);
constexpr const char* kCookie = "zd_file";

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
std::chrono::milliseconds g_filePace{0};
long g_fileStall = -1;

std::string HostOf(const httplib::Request& request) {
  std::string host = request.get_header_value("Host");
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

// The scenario named in the cookie that the file's page set, or the first with a captcha.
const Scenario& CaptchaScenarioOf(const httplib::Request& request) {
  const std::string cookies = request.get_header_value("Cookie");
  const std::string key = std::string(kCookie) + "=";
  if (const std::size_t at = cookies.find(key); at != std::string::npos) {
    const std::string name = cookies.substr(at + key.size(), cookies.find(';', at) - at - key.size());
    if (const Scenario* s = FindScenario(name); s && !s->captchaText.empty()) return *s;
  }
  return *FindScenario("captcha");
}

void Html(httplib::Response& response, const std::string& page, bool utf8, int status = 200) {
  response.status = status;
  response.set_content(page, utf8 ? "text/html; charset=utf-8" : "text/html; charset=windows-1251");
}

void PublicPage(const Scenario& s, httplib::Response& response) {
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

void ChallengePage(const Scenario& s, httplib::Response& response) {
  switch (s.page) {
    case Page::Password:
      return Html(response, FilePage(s, "password.html", {}), s.utf8);
    case Page::Captcha:
      return Html(response, FilePage(s, "captcha.html", {}), s.utf8);
    default:
      return Html(response, FilePage(s, "captcha-password.html", {}), s.utf8);
  }
}

void FilePageRequest(const Scenario* s, httplib::Response& response) {
  if (!s) return Html(response, ToCp1251(Fill("missing.html", {})), false, 404);
  response.set_header("Set-Cookie", std::string(kCookie) + "=" + std::string(s->name) + "; Path=/");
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
    case Page::GatewayError:
      response.status = 504;
      response.set_content(Fill("gateway-error.html", {}), "text/html");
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

void ServiceGet(const httplib::Request& request, httplib::Response& response) {
  const std::string& path = request.path;
  if (path == "/disk/getcapchaxml/") {
    const Scenario& s = CaptchaScenarioOf(request);
    std::string key;
    {
      std::lock_guard guard(g_state.lock);
      char text[17];
      std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(g_state.random()));
      key = text;
      g_state.captchaKeys[key] = std::string(s.captchaText);
    }
    const std::string picture =
        s.pictureAddress.empty() ? "http://" + kService + "/disk/capcha/" : std::string(s.pictureAddress);
    response.set_content(ToCp1251(Fill("getcapchaxml.xml", {{"picture", picture}, {"key", key}})),
                         "text/xml; charset=windows-1251");
    return;
  }
  if (path == "/disk/capcha/") {
    std::string text;
    {
      std::lock_guard guard(g_state.lock);
      const auto found = g_state.captchaKeys.find(request.get_param_value("key"));
      if (found != g_state.captchaKeys.end()) text = found->second;
    }
    if (text.empty()) {
      response.status = 404;
      return;
    }
    response.set_content(CaptchaPng(text), "image/png");
    return;
  }
  if (path.rfind("/disk/start/", 0) == 0) {
    // "/disk/start/L-SERVICE/SCENARIO/FILE" leads to mirror L.
    const std::string rest = path.substr(12);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash < 2 || rest[1] != '-') {
      response.status = 404;
      return;
    }
    response.status = 302;
    const std::string scenario = rest.substr(slash + 1, rest.find('/', slash + 1) - slash - 1);
    if (const Scenario* s = FindScenario(scenario); s && !s->directLink.empty())
      response.set_header("Location", std::string(s->directLink));
    else
      response.set_header("Location", "http://" + rest.substr(0, slash) + "/f" + rest.substr(slash));
    return;
  }
  FilePageRequest(FindScenario(ScenarioNameOf(path)), response);
}

void ServicePost(const httplib::Request& request, httplib::Response& response) {
  const Scenario* s = FindScenario(ScenarioNameOf(request.path));
  if (!s) return FilePageRequest(nullptr, response);
  const std::string action = request.get_param_value("action");
  bool accepted = false;
  if (action == "sendpw" && s->page == Page::Password) {
    accepted = request.get_param_value("passwd") == s->password;
    if (!accepted) return Html(response, FilePage(*s, "password-again.html", {}), s->utf8);
  } else if (action == "sendcapcha" && (s->page == Page::Captcha || s->page == Page::CaptchaPassword)) {
    std::string expected;
    {
      std::lock_guard guard(g_state.lock);
      const auto found = g_state.captchaKeys.find(request.get_param_value("key"));
      if (found != g_state.captchaKeys.end()) {
        expected = found->second;
        g_state.captchaKeys.erase(found);  // a key answers once
      }
    }
    accepted = !expected.empty() && request.get_param_value("rep") == expected &&
               (s->page != Page::CaptchaPassword || request.get_param_value("passwd") == s->password);
  }
  if (!accepted) return ChallengePage(*s, response);
  Html(
      response,
      FilePage(
          *s, "start.html",
          {{"service", kService}, {"mirror", "a"}, {"scenario", std::string(s->name)}, {"file", "file.bin"}}),
      s->utf8);
}

void MirrorGet(const httplib::Request& request, httplib::Response& response) {
  // "/f/SCENARIO/FILE"
  const std::string& path = request.path;
  const std::size_t slash = path.find('/', 3);
  const Scenario* s = path.rfind("/f/", 0) == 0 && slash != std::string::npos
                          ? FindScenario(path.substr(3, slash - 3))
                          : nullptr;
  if (!s) {
    response.status = 404;
    return;
  }
  // Sent in pieces, at the pace asked for, and held after the stall point, if any, until the
  // client leaves (stopping the service closes the connection).
  auto bytes = std::make_shared<std::string>(FileBytes(*s));
  response.set_content_provider(bytes->size(), "application/octet-stream",
                                [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  if (g_filePace.count() > 0) std::this_thread::sleep_for(g_filePace);
                                  if (g_fileStall >= 0 && offset >= static_cast<std::size_t>(g_fileStall)) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                    return sink.is_writable();
                                  }
                                  std::size_t piece = std::min<std::size_t>(length, 4096);
                                  if (g_fileStall >= 0)
                                    piece = std::min(piece, static_cast<std::size_t>(g_fileStall) - offset);
                                  return sink.write(bytes->data() + offset, piece);
                                });
}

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

void PrintList() {
  for (const Scenario& s : Scenarios()) {
    std::cout << s.name << " http://" << kService << "/disk/" << s.name << ".html";
    if (!s.password.empty()) std::cout << " password=" << s.password;
    if (!s.captchaText.empty()) std::cout << " captcha=" << s.captchaText;
    if (s.fixedMirror) std::cout << " mirror=" << s.fixedMirror;
    if (OffersItsFile(s)) std::cout << " name=" << s.fileName;
    std::cout << "\n";
  }
}

}  // namespace
}  // namespace zelvo::service

int main(int argc, char** argv) {
  using namespace zelvo::service;
  int port = 0;
  bool quiet = false;
  bool list = false;
  long paceMs = 0;
  std::string pages = ZT_SERVICE_PAGES;
  CLI::App app(
      "zelvo-service: the ZelvoDisk file-hosting service, emulated on loopback for zelvo-host and the "
      "end-to-end tests. It tells requests apart by their Host header: the site (" +
          kService + "), its legacy name (" + kLegacy + ") and the seven mirrors (a-" + kService + " ... g-" +
          kService + ").",
      "zelvo-service");
  app.footer(R"(
On start it prints "listening on 127.0.0.1:PORT" on standard output, then logs every request on
standard error (unless --quiet). SIGINT or SIGTERM stop it.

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
  app.add_option("--port", port, "the loopback port to listen on; 0 takes a free one")
      ->check(CLI::Range(0, 65535))
      ->default_str("0");
  app.add_option("--mirrors", g_state.mirrorOrder, "the order in which start links name the mirrors")
      ->type_name("LETTERS")
      ->check([](const std::string& value) {
        return !value.empty() && value.find_first_not_of(zelvo::kMirrorLetters) == std::string::npos
                   ? std::string()
                   : std::string("must be letters from a to g");
      })
      ->default_str(std::string(zelvo::kMirrorLetters));
  app.add_option("--pages", pages, "the folder of the page templates")->type_name("DIR")->default_str(pages);
  app.add_option("--file-pace", paceMs, "pause before each 4 KiB piece of a file that a mirror sends")
      ->type_name("MS")
      ->check(CLI::Range(0L, 60000L));
  app.add_option("--file-stall", g_fileStall, "stop sending a file after BYTES, and hold the connection")
      ->type_name("BYTES")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--quiet", quiet, "log no requests");
  app.add_flag("--list", list, "print the scenarios and end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "zelvo-service: " << error.what() << " (zelvo-service --help tells more)\n";
    return 64;
  }
  g_filePace = std::chrono::milliseconds(paceMs);
  if (list) {
    PrintList();
    return 0;
  }
  if (!LoadTemplates(pages)) {
    std::cerr << "zelvo-service: the page templates are not in " << pages << "\n";
    return 1;
  }

  // SIGINT and SIGTERM stop the server from a thread of its own, outside any signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  // Without SO_REUSEPORT, which the library sets: a port that another program listens on must
  // fail to bind here, not be shared.
  server.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const auto dispatch = [](const httplib::Request& request, httplib::Response& response) {
    const std::string host = HostOf(request);
    if (host == kService || host == kLegacy) {
      request.method == "POST" ? ServicePost(request, response) : ServiceGet(request, response);
    } else if (IsMirror(host) && request.method != "POST") {
      MirrorGet(request, response);
    } else {
      response.status = 421;  // not a host of this service
    }
  };
  server.Get(".*", dispatch);
  server.Post(".*", dispatch);
  if (!quiet)
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
      std::fprintf(stderr, "zelvo-service: %s %s%s %d\n", request.method.c_str(), HostOf(request).c_str(),
                   request.path.c_str(), response.status);
    });

  const int bound =
      port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) {
    std::cerr << "zelvo-service: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::cout << "listening on 127.0.0.1:" << bound << std::endl;

  std::atomic<bool> listenEnded{false};
  std::thread stopper([&server, &listenEnded, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // A signal right after the start must not stop a server that has not begun to listen yet:
    // it would then listen for good.
    while (!server.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.stop();
  });
  server.listen_after_bind();
  listenEnded = true;
  pthread_kill(stopper.native_handle(), SIGTERM);  // the server ended by itself: release the waiter
  stopper.join();
  return 0;
}
