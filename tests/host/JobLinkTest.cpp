// The key under which --done keeps a link: one key for every way a user may write one file page,
// and another for another page.
#include <gtest/gtest.h>

#include <string>

#include "JobLink.h"
#include "ServiceConfig.h"

namespace zelvo::host {
namespace {

std::string Named(std::string text) {
  for (const auto& [mark, name] : {std::pair<std::string, std::string_view>{"{site}", kServiceHost},
                                   std::pair<std::string, std::string_view>{"{legacy}", kLegacyHost}})
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), name);
  return text;
}

TEST(DoneKey, OneKeyForEveryWayToWriteAPage) {
  const std::string key = Named("http://{site}/disk/4711.html");
  for (const std::string link : {"http://{site}/disk/4711.html", "https://{site}/disk/4711.html",
                                 "http://{legacy}/disk/4711.html", "http://secret@{site}/disk/4711.html",
                                 "http://{legacy}/disk/4711.html/report.zip", "HTTP://{site}/disk/4711.html"})
    EXPECT_EQ(DoneKey(Named(link)), key) << link;
}

TEST(DoneKey, AnotherPageHasAnotherKey) {
  EXPECT_NE(DoneKey(Named("http://{site}/disk/4712.html")), DoneKey(Named("http://{site}/disk/4711.html")));
  // The key holds no password.
  EXPECT_EQ(DoneKey(Named("http://p%40ss@{site}/disk/1.html")).find("p%40ss"), std::string::npos);
}

}  // namespace
}  // namespace zelvo::host
