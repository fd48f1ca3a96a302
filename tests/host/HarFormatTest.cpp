// How an exchange's body is written into an HTTP archive and read back: text a person can read
// where it reads back byte for byte, base64 otherwise.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "HarFormat.h"

namespace zelvo::host {
namespace {

// One GET of http://a.example/ answered 200 with a body of the given type.
Exchange Answered(const std::string& contentType, const std::string& body) {
  Exchange exchange;
  exchange.method = "GET";
  exchange.url = "http://a.example/";
  exchange.status = 200;
  exchange.responseHeaders = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n\r\n";
  exchange.body = body;
  return exchange;
}

struct BodyCase {
  const char* label;
  std::string contentType;
  std::string body;
  const char* stored;  // what the archive's text holds: "text" or "base64"
};

TEST(HarFormatTest, KeepsEveryBodyByteForByteAndTextWhereItCan) {
  const std::string page1251 = "<p>\xD4\xE0\xE9\xEB</p>";  // "Файл" in Windows-1251
  const BodyCase cases[] = {
      {"a page in Windows-1251, declared", "text/html; charset=windows-1251", page1251, "text"},
      {"the same, declared in its meta tag", "text/html", "<meta charset=\"windows-1251\">" + page1251,
       "text"},
      {"a page in UTF-8", "text/html; charset=utf-8", "<p>Файл</p>", "text"},
      // 0x98 is the one byte Windows-1251 leaves without a letter.
      {"Windows-1251 with a byte it lacks", "text/html; charset=windows-1251", "<p>\x98</p>", "base64"},
      {"bytes that are not UTF-8, undeclared", "text/html", "<p>\xD4\xE0</p>", "base64"},
      {"a picture", "image/gif", std::string("GIF89a\0\x01\xff", 9), "base64"},
      {"an empty body", "text/html", "", "text"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.label);
    Archive archive;
    const Exchange exchange = Answered(c.contentType, c.body);
    archive.exchanges.push_back(exchange);
    const std::string text = HarText(archive);
    EXPECT_EQ(text.find("\"encoding\": \"base64\"") != std::string::npos, std::string(c.stored) == "base64")
        << text;
    const Archive read = ReadHar(text);
    ASSERT_EQ(read.exchanges.size(), 1u);
    EXPECT_EQ(read.exchanges[0].body, c.body);
    EXPECT_EQ(read.exchanges[0].responseHeaders, exchange.responseHeaders);
  }
  // Readable by eye: the Cyrillic page is in the archive as Cyrillic.
  Archive archive;
  Exchange exchange;
  exchange.method = "GET";
  exchange.responseHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1251\r\n\r\n";
  exchange.body = page1251;
  archive.exchanges.push_back(exchange);
  EXPECT_NE(HarText(archive).find("<p>Файл</p>"), std::string::npos);
}

// A header block comes back byte for byte: a value in Windows-1251 (which JSON text cannot hold
// as it is) and a CR alone inside a value, as a server may send them.
TEST(HarFormatTest, KeepsEveryHeaderByteForByte) {
  Archive archive;
  Exchange exchange;
  exchange.method = "HEAD";
  exchange.url = "http://a.example/";
  exchange.status = 302;
  exchange.responseHeaders =
      "HTTP/1.1 302 Found\r\nLocation: http://a.example/f/\xE9\xF1.bin\r\nX-Note: a\rb\r\nX-Plain: c\r\n\r\n";
  // The request's, as it was sent, its request line naming the address's path.
  exchange.requestHeaders = "HEAD /f/x.bin?a=1 HTTP/1.1\r\nHost: a.example\r\nCookie: s=1\r\n\r\n";
  exchange.url = "http://a.example/f/x.bin?a=1";
  archive.exchanges.push_back(exchange);
  const Archive read = ReadHar(HarText(archive));
  ASSERT_EQ(read.exchanges.size(), 1u);
  EXPECT_EQ(read.exchanges[0].responseHeaders, exchange.responseHeaders);
  EXPECT_EQ(read.exchanges[0].requestHeaders, exchange.requestHeaders);
}

// A body kept in part, as a sanitized copy keeps a download, comes back as its first bytes with
// the size it had, and still as not kept; one not kept at all, as its size alone.
TEST(HarFormatTest, KeepsABodyInPartWithItsWholeSize) {
  const struct {
    const char* label;
    std::string kept;
  } cases[] = {{"its first bytes", std::string("PK\x03\x04\0\xff", 6)}, {"nothing of it", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Archive archive;
    Exchange exchange = Answered("application/octet-stream", c.kept);
    exchange.bodyKept = false;
    exchange.wholeSize = 65550;
    archive.exchanges.push_back(exchange);
    const Archive read = ReadHar(HarText(archive));
    ASSERT_EQ(read.exchanges.size(), 1u);
    EXPECT_FALSE(read.exchanges[0].bodyKept);
    EXPECT_EQ(read.exchanges[0].body, c.kept);
    EXPECT_EQ(read.exchanges[0].wholeSize, 65550u);
  }
}

// A recording grows its file by parts (the frame, then each entry and the frame's tail again):
// at every count of entries, the parts make nlohmann's own text of the whole archive.
TEST(HarFormatTest, ThePartsMakeTheWholeArchivesText) {
  Archive archive;
  archive.creatorVersion = "1.0";
  archive.command = {"resolve", "http://a.example/\"entries\": []"};
  archive.captchaAnswers = {"12"};
  archive.options.emplace();
  archive.options->push_back({"ZelvoDiskTrumo", "entries", "[]"});
  Exchange exchange;
  exchange.method = "GET";
  exchange.url = "http://a.example/";
  exchange.status = 200;
  exchange.responseHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  exchange.body = "<p>a page\nof two lines</p>";
  for (int entries = 0; entries < 3; ++entries) {
    SCOPED_TRACE(entries);
    const std::string text = HarText(archive);
    EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2) + "\n");
    const HarFrame frame = FrameOf(archive, archive.exchanges.size());
    EXPECT_TRUE(text.starts_with(frame.head) && text.ends_with(frame.tail)) << text;
    EXPECT_EQ(ReadHar(text).exchanges.size(), archive.exchanges.size());
    archive.exchanges.push_back(exchange);
  }
}

}  // namespace
}  // namespace zelvo::host
