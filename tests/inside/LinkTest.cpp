// The job's link: the legacy host rewrite, the password, the cut after ".html", and the page
// link in UTF-8 with its escapes.
#include <gtest/gtest.h>

#include "LinkNormalise.h"
#include "PluginState.h"
#include "PluginTest.h"
#include "Site.h"

namespace zelvo::test {
namespace {

struct LinkCase {
  const char* name;
  std::string link;      // as the user typed it (UTF-8 here; the host hands it in Windows-1251)
  std::string reported;  // the canonical link of ModQuery (UTF-8 here)
  std::string pageLink;  // PageLink: UTF-8 bytes, escaped
  std::string password;  // Password: UTF-8 bytes
};

void PrintTo(const LinkCase& row, std::ostream* os) { *os << row.name; }

class Links : public PluginTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(Links, Normalise) {
  const LinkCase& c = GetParam();
  host.Init();
  const NormalisedLink result = NormaliseLink(W(c.link));
  EXPECT_EQ(host.calls, Transcript{expect::ModQuery(c.reported)});
  EXPECT_EQ(result.pageLink, c.pageLink);
  EXPECT_EQ(result.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    LinkNormalise, Links,
    testing::Values(
        LinkCase{"Canonical", Site("http://{site}/disk/abc.html"), Site("http://{site}/disk/abc.html"),
                 Site("http://{site}/disk/abc.html"), ""},
        LinkCase{"LegacyHostInCapitals", Site("http://{LEGACY}/DISK/abc.html"),
                 Site("http://{site}/disk/abc.html"), Site("http://{site}/disk/abc.html"), ""},
        LinkCase{"OnlyTheFirstLegacyAddressIsRewritten", Site("http://{legacy}/disk/a.html?r={legacy}/disk/"),
                 Site("http://{site}/disk/a.html"), Site("http://{site}/disk/a.html"), ""},
        LinkCase{"NameAfterHtmlIsCut", Site("http://{site}/disk/abc.html/Мой файл.zip"),
                 Site("http://{site}/disk/abc.html"), Site("http://{site}/disk/abc.html"), ""},
        LinkCase{"Password", Site("http://тайна 1@{legacy}/disk/abc.html/name"),
                 Site("http://тайна 1@{site}/disk/abc.html"), Site("http://{site}/disk/abc.html"), "тайна 1"},
        LinkCase{"AtRightAfterTheScheme", Site("http://@{site}/disk/abc.html"),
                 Site("http://{site}/disk/abc.html"), Site("http://{site}/disk/abc.html"), ""},
        LinkCase{"AtInThePathIsThePasswordSeparator", Site("http://{site}/disk/a@b.html"),
                 Site("http://{site}/disk/a@b.html"), "http://b.html", Site("{site}/disk/a")},
        LinkCase{"PasswordWithoutTheScheme", Site("pass1234@{site}/disk/a.html"),
                 Site("http://4@{site}/disk/a.html"), Site("http://{site}/disk/a.html"), "4"},
        LinkCase{"EscapesAndUtf8", Site("http://{site}/disk/Фото 100%#1.html"),
                 Site("http://{site}/disk/Фото 100%#1.html"),
                 Site("http://{site}/disk/\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE%20100%%231.html"), ""},
        LinkCase{"CaseMattersForTheCut", Site("http://{site}/disk/A.HTML/x.html/y"),
                 Site("http://{site}/disk/A.HTML/x.html"), Site("http://{site}/disk/A.HTML/x.html"), ""},
        // Nothing to cut: the link goes on whole.
        LinkCase{"WithoutHtml", Site("http://{site}/disk/abc"), Site("http://{site}/disk/abc"),
                 Site("http://{site}/disk/abc"), ""},
        LinkCase{"Empty", "", "", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// A host without the service: the link is still normalised, and nothing else is called in its place.
TEST_F(PluginTest, LinkNormaliseReportsNothingWithoutModQuery) {
  host.missing = {"ModQuery"};
  host.Init();
  const NormalisedLink result = NormaliseLink(Site("http://{legacy}/disk/x.html"));
  EXPECT_EQ(host.calls, Transcript{});
  EXPECT_EQ(result.pageLink, Site("http://{site}/disk/x.html"));
}

}  // namespace
}  // namespace zelvo::test
