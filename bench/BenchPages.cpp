/*
 * Builds the pages and scripts of the benchmark's cases. A filler chosen by the case's kind is
 * repeated between an HTML head that declares the charset and a tail holding the file's name block
 * and start anchor. Every text is written in UTF-8 and converted to Windows-1251 only when the
 * case asks for it. MakeScript wraps the page into a Script with the direct link and, for a
 * captcha case, a description and a second page for the post's reply.
 */
#include "BenchPages.h"

#include <array>

#include "BaseUtils/Cp1251.h"
#include "BaseUtils/Utf8.h"
#include "ServiceConfig.h"

namespace zelvo::bench {
namespace {

// The benchmark's texts hold only characters that Windows-1251 has.
std::string Cp1251FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Each decoded code point becomes exactly one byte, so the reserve of the UTF-8 length covers
  // the output.
  DecodeUtf8(utf8, [&out](char32_t cp) { out += static_cast<char>(cp1251::kReverse.Lookup(cp)); });
  return out;
}

constexpr std::string_view kFiller =
    "<div class=\"comment\"><p>Файл проверен антивирусом, скачивание начнётся через несколько секунд. "
    "Пожалуйста, подождите.</p><a href=\"/catalog/\">Каталог</a> <span>12,5 МБ</span></div>\n";

// The markers the plug-in looks for, as the page would hold them (UTF-8 here).
constexpr std::array<std::string_view, 17> kMarkers = {
    "Файл удален",
    "Несуществующая страница",
    "Внутренняя ошибка сервиса",
    "Файл заблокирован",
    "введите число",
    "ввести пароль",
    "Введите пароль",
    "<dt class=\"name\"><i class=\"",
    "\"></i>",
    "</dt>",
    "/disk/start/",
    "500 internal server error",
    "503 service temporarily unavailable",
    "504 gateway time-out",
    "fatal error",
    "charset=utf-8",
    "charset=\"utf-8",
};

// Each marker without its last character (UTF-8 characters are one to three bytes here).
std::string MarkerPrefixes() {
  std::string out;
  for (std::string_view marker : kMarkers) {
    // The cut steps back over continuation bytes (10xxxxxx) to the lead byte of the last
    // character, so a whole character is dropped: "Файл удален" loses both bytes of "н", while
    // "</dt>" loses only ">".
    std::size_t cut = marker.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(marker[cut]) & 0xC0) == 0x80) --cut;
    out.append(marker.substr(0, cut)).append(" ");
  }
  return out;
}

std::string FillerOf(Kind kind) {
  switch (kind) {
    case Kind::Prefixes:
      return MarkerPrefixes();
    case Kind::ManyMatches:
      return "<dt class=\"name\">файл</dt><a href=\"/disk/start/\">старт</a>\n";
    case Kind::InvalidUtf8:
      // Kept as raw bytes: this kind only appears with UTF-8, where encode passes the filler
      // through unchanged.
      return "ok \xFF\xFE \xC3( \xE2\x82 \xED\xA0\x80 \xF4\x90\x80\x80 \x80\xBF \xC0\xAF текст\n";
    default:
      return std::string(kFiller);
  }
}

std::string Head(Charset charset) {
  return std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
         (charset == Charset::Utf8 ? "utf-8" : "windows-1251") + "\"><title>ZelvoDisk</title></head><body>\n";
}

std::string NameBlock(std::string_view name) {
  return std::string("<dl><dt class=\"name\"><i class=\"icon-file\"></i>") + std::string(name) +
         "</dt><dd>12,5 МБ</dd></dl>";
}

std::string StartAnchor() {
  const std::string host(kServiceHost);
  return "<a class=\"start\" href=\"http://" + host + "/disk/start/c-" + host +
         "/4711/file.zip\">Скачать файл</a>";
}

// Head, the filler repeated, and the tail, in the charset, at least size bytes in all.
std::string Build(Charset charset, const std::string& fillerUtf8, const std::string& tailUtf8,
                  std::size_t size) {
  const auto encode = [charset](const std::string& utf8) {
    return charset == Charset::Utf8 ? utf8 : Cp1251FromUtf8(utf8);
  };
  std::string page = encode(Head(charset));
  const std::string filler = encode(fillerUtf8);
  const std::string tail = encode(tailUtf8 + "</body></html>\n");
  // The loop stops once page and tail reach size, overshooting by less than one filler, so this
  // reserve holds the whole page without reallocating.
  page.reserve(size + filler.size() + tail.size());
  while (page.size() + tail.size() < size) page += filler;
  // Appended in place: a page of hundreds of megabytes is held once.
  page += tail;
  return page;
}

}  // namespace

Script MakeScript(const Case& c, std::size_t size) {
  const std::string filler = FillerOf(c.kind);
  const std::string publicTail = NameBlock("report.zip") + StartAnchor();
  Script script;
  // The location the host reports, which a resolved job's answer must carry as its direct link.
  script.location = "http://c-" + std::string(kServiceHost) + "/f/4711/file";
  switch (c.kind) {
    case Kind::Captcha:
      // A captcha case reads two pages: this one with the prompt, then the public page as the
      // post's reply.
      script.page =
          Build(c.charset, filler,
                NameBlock("report.zip") + "<form>Пожалуйста, введите число с картинки</form>", size);
      script.description =
          "<captcha url=\"http://" + std::string(kServiceHost) + "/captcha.gif?key=7f3a9c\"></captcha>";
      script.postReply = Build(c.charset, filler, publicTail, size);
      break;
    case Kind::EncodedBlanks: {
      std::string name = "report";
      // size/8 runs of three bytes make the name about 3/8 of the page: at 1 MiB, 131072 runs and
      // 393216 bytes.
      for (std::size_t i = 0; i < size / 8; ++i) name += "%20";
      script.page = Build(c.charset, filler, NameBlock(name + ".zip") + StartAnchor(), size);
      break;
    }
    default:
      // Public, Prefixes, ManyMatches and InvalidUtf8 all end in the same public tail and differ
      // only in their filler.
      script.page = Build(c.charset, filler, publicTail, size);
  }
  return script;
}

}  // namespace zelvo::bench
