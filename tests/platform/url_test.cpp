#include "platform/reference/url.h"

#include "platform/contract/helpers.h"
#include "platform/reference/logging.h"
#include "tests/platform/quiet_log.h"
#include "tests/support/test_headers.h"

#include <curl/curl.h>

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

struct UrlRow {
  const char* name;
  const char* url;
  const char* formatted;
};
class UrlFormatTest : public ::testing::TestWithParam<UrlRow> {};

TEST_P(UrlFormatTest, BracketsBareAddressesOnly) {
  EXPECT_EQ(FormatFullUrl(GetParam().url), GetParam().formatted);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, UrlFormatTest,
    ::testing::Values(
        UrlRow{"BareAddress", "https://fe80::1:7443/service/session",
               "https://[fe80::1]:7443/service/session"},
        UrlRow{"Loopback", "http://::1:7070/x?y=z", "http://[::1]:7070/x?y=z"},
        UrlRow{"EightGroups", "https://1:2:3:4:5:6:7:8:443/", "https://[1:2:3:4:5:6:7:8]:443/"},
        UrlRow{"MappedAddress", "https://::ffff:10.0.0.1:7443", "https://[::ffff:10.0.0.1]:7443"},
        UrlRow{"NoPort", "https://fe80::/x", "https://[fe80::]/x"},
        UrlRow{"EightGroupsWithoutPort", "https://1:2:3:4:5:6:7:8/", "https://[1:2:3:4:5:6:7:8]/"},
        UrlRow{"Zone", "https://fe80::1%eth0:7443/x", "https://[fe80::1%25eth0]:7443/x"},
        UrlRow{"EscapedZone", "https://fe80::1%25eth0:7443/x", "https://[fe80::1%25eth0]:7443/x"},
        UrlRow{"EmptyZone", "https://fe80::1%:7443/x", "https://fe80::1%:7443/x"},
        UrlRow{"ZoneThatIs25", "https://fe80::1%25:7443/x", "https://[fe80::1%2525]:7443/x"},
        UrlRow{"ZoneOfAllKinds", "https://fe80::1%aZ0-._~:7443/x",
               "https://[fe80::1%25aZ0-._~]:7443/x"},
        UrlRow{"ZoneThatIsNone", "https://fe80::1%a!b:7443/x", "https://fe80::1%a!b:7443/x"},
        UrlRow{"ZoneBelowTheLetters", "https://fe80::1%[@:7443/x", "https://fe80::1%[@:7443/x"},
        UrlRow{"UserAndAddress", "https://me@::1:7443/x", "https://me@[::1]:7443/x"},
        UrlRow{"Brackets", "https://[fe80::1]:7443/x", "https://[fe80::1]:7443/x"},
        UrlRow{"BracketsWithoutPort", "https://[fe80::1]/x", "https://[fe80::1]/x"},
        UrlRow{"Name", "https://manager:7443/a:b:c", "https://manager:7443/a:b:c"},
        UrlRow{"NameWithoutPort", "https://manager/x", "https://manager/x"},
        UrlRow{"Ipv4", "http://10.0.0.1:7070/x", "http://10.0.0.1:7070/x"},
        UrlRow{"NoAddress", "https://a:b:c:1/x", "https://a:b:c:1/x"},
        UrlRow{"EmptyServer", "https:///x", "https:///x"},
        UrlRow{"NoScheme", "fe80::1:7443/x", "fe80::1:7443/x"},
        UrlRow{"UrlInQuery", "/x?to=http://::1:80/", "/x?to=http://::1:80/"},
        UrlRow{"Empty", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// What stands in front of the NUL would be an address; the server that is named is not.
TEST(UrlFormat, TakesNoTextWithANulForAnAddress) {
  const std::string url("https://::1\0:7443/x", 19);

  EXPECT_EQ(FormatFullUrl(url), url);
}

class KeptHost : public ::testing::Test {
 protected:
  ~KeptHost() override { kestrelvisor::keepToHost({}); }
};

TEST_F(KeptHost, ReplacesTheReportedHost) {
  ASSERT_TRUE(kestrelvisor::keepToHost("manager.example"));

  EXPECT_EQ(FormatFullUrl("https://10.0.0.1:7443/x?a=b#c"), "https://manager.example:7443/x?a=b#c");
  EXPECT_EQ(FormatFullUrl("https://me@[fe80::1]:7443"), "https://me@manager.example:7443");
  EXPECT_EQ(FormatFullUrl("http://fe80::1:80/"), "http://manager.example:80/");
  EXPECT_EQ(FormatFullUrl("http://other/x"), "http://manager.example/x");
}

TEST_F(KeptHost, GetsBracketsWhenItIsAnIpv6Address) {
  ASSERT_TRUE(kestrelvisor::keepToHost("::1"));
  EXPECT_EQ(FormatFullUrl("https://manager:7443/x"), "https://[::1]:7443/x");

  ASSERT_TRUE(kestrelvisor::keepToHost("[fe80::2]"));
  EXPECT_EQ(FormatFullUrl("https://manager:7443/x"), "https://[fe80::2]:7443/x");
}

TEST_F(KeptHost, LeavesTextsThatAreNoUrlAlone) {
  ASSERT_TRUE(kestrelvisor::keepToHost("manager"));

  EXPECT_EQ(FormatFullUrl("/service/sites"), "/service/sites");
}

TEST_F(KeptHost, IsOffAgainAfterAnEmptyText) {
  ASSERT_TRUE(kestrelvisor::keepToHost("manager"));

  ASSERT_TRUE(kestrelvisor::keepToHost(""));

  EXPECT_EQ(FormatFullUrl("https://10.0.0.1:7443/x"), "https://10.0.0.1:7443/x");
}

TEST_F(KeptHost, RefusesWhatCannotBeAHost) {
  ASSERT_TRUE(kestrelvisor::keepToHost("manager"));

  for (const std::string host :
       {"a/b", "a@b", "a\x7f", "a b", "a\r\nb", "a?b", "a#b", "a:b", "[a]", "[::1"})
    EXPECT_FALSE(kestrelvisor::keepToHost(host)) << host;

  EXPECT_EQ(FormatFullUrl("https://10.0.0.1:7443/x"), "https://manager:7443/x");
}

class AllowedServers : public ::testing::Test {
 protected:
  AllowedServers() : observer_([this](const auto& record) { lines.push_back(record.text); }) {}
  ~AllowedServers() override {
    kestrelvisor::allowOnlyServers({});
    kestrelvisor::keepToHost({});
  }

  std::vector<std::string> lines;

 private:
  kestrelvisor::test::QuietLog quiet_;
  kestrelvisor::LogObserver observer_;
};

class AllowedUrlTest : public AllowedServers, public ::testing::WithParamInterface<UrlRow> {};

TEST_P(AllowedUrlTest, PassesWhateverItsSpelling) {
  ASSERT_TRUE(kestrelvisor::allowOnlyServers(
      {"Manager.Example:7443", "10.0.0.1:7443", "[::1]:7443", "[fe80::1%eth0]:443"}));

  EXPECT_EQ(FormatFullUrl(GetParam().url), GetParam().formatted);

  EXPECT_THAT(lines, ElementsAre());
}

INSTANTIATE_TEST_SUITE_P(
    Platform, AllowedUrlTest,
    ::testing::Values(
        UrlRow{"Name", "https://manager.EXAMPLE:7443/x", "https://manager.EXAMPLE:7443/x"},
        UrlRow{"Ipv4", "http://10.0.0.1:7443/x?a=@b", "http://10.0.0.1:7443/x?a=@b"},
        UrlRow{"BareIpv6", "https://::1:7443/x", "https://[::1]:7443/x"},
        UrlRow{"LongIpv6", "https://[0:0:0:0:0:0:0:1]:7443/x", "https://[0:0:0:0:0:0:0:1]:7443/x"},
        UrlRow{"Zone", "https://[fe80::1%25eth0]:443/x", "https://[fe80::1%25eth0]:443/x"},
        UrlRow{"PortOfTheScheme", "https://[fe80::1%25eth0]/x", "https://[fe80::1%25eth0]/x"},
        UrlRow{"AtSignInThePath", "https://10.0.0.1:7443/x@evil.example/y",
               "https://10.0.0.1:7443/x@evil.example/y"}),
    [](const auto& row) { return std::string(row.param.name); });

class ForeignUrlTest : public AllowedServers, public ::testing::WithParamInterface<UrlRow> {};

TEST_P(ForeignUrlTest, IsRefusedWithALineThatNamesTheServerAlone) {
  ASSERT_TRUE(kestrelvisor::allowOnlyServers({"10.0.0.1:7443", "[fe80::1%eth0]:443"}));

  EXPECT_EQ(FormatFullUrl(GetParam().url), kestrelvisor::kRefusedUrl);

  ASSERT_EQ(lines.size(), 1U);
  EXPECT_THAT(lines[0], AllOf(HasSubstr(GetParam().formatted), Not(HasSubstr("opensesame"))));
}

INSTANTIATE_TEST_SUITE_P(
    Platform, ForeignUrlTest,
    ::testing::Values(
        UrlRow{"OtherHost", "https://10.0.0.2:7443/opensesame", "leads to 10.0.0.2:7443, which"},
        UrlRow{"OtherPort", "https://10.0.0.1:7444/x", "leads to 10.0.0.1:7444, which"},
        UrlRow{"NoPort", "https://10.0.0.1/x", "leads to 10.0.0.1:443, which"},
        UrlRow{"OtherZone", "https://[fe80::1%25eth1]:443/x", "leads to [fe80::1]%eth1:443"},
        UrlRow{"ServerBehindAnAtSign", "https://10.0.0.1:opensesame@evil.example/x",
               "leads to evil.example:443, which"},
        UrlRow{"ServerBehindABackslash", "https://10.0.0.1:7443\\@evil.example/x",
               "Request refused: its URL "},
        UrlRow{"UserAtTheServer", "https://me:opensesame@10.0.0.1:7443/x",
               "holds a user for 10.0.0.1:7443."},
        UrlRow{"EmptyUserAtTheServer", "https://@10.0.0.1:7443/x",
               "holds a user for 10.0.0.1:7443."},
        UrlRow{"NumberOfAnotherAddress", "https://0x0a000002:7443/x",
               "leads to 10.0.0.2:7443, which"},
        UrlRow{"PartOfTheName", "https://10.0.0.1.evil.example:7443/x",
               "leads to 10.0.0.1.evil.example:7443"},
        UrlRow{"Unreadable", "https://10.0.0.1:7443;evil.example/x", "cannot be read"},
        UrlRow{"NoUrl", "", "cannot be read"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AllowedServers, RefusedUrlEndsATransferBeforeAnyConnection) {
  CURL* const curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, std::string(kestrelvisor::kRefusedUrl).c_str());

  EXPECT_EQ(curl_easy_perform(curl), CURLE_UNSUPPORTED_PROTOCOL);

  curl_easy_cleanup(curl);
}

TEST_F(AllowedServers, AreComparedAfterTheHostWasReplaced) {
  ASSERT_TRUE(kestrelvisor::keepToHost("manager"));
  ASSERT_TRUE(kestrelvisor::allowOnlyServers({"manager:7443"}));

  EXPECT_EQ(FormatFullUrl("https://10.0.0.2:7443/x"), "https://manager:7443/x");
  EXPECT_EQ(FormatFullUrl("https://manager:7443@10.0.0.2/x"), kestrelvisor::kRefusedUrl);
}

TEST_F(AllowedServers, AreThoseThatWereNamedAlsoWhenTheHostIsReplaced) {
  ASSERT_TRUE(kestrelvisor::keepToHost("manager"));
  ASSERT_TRUE(kestrelvisor::allowOnlyServers({"10.0.0.1:7443"}));

  EXPECT_EQ(FormatFullUrl("https://10.0.0.1:7443/x"), kestrelvisor::kRefusedUrl);
}

TEST_F(AllowedServers, AreAllAgainAfterAnEmptyList) {
  ASSERT_TRUE(kestrelvisor::allowOnlyServers({"10.0.0.1:7443"}));

  ASSERT_TRUE(kestrelvisor::allowOnlyServers({}));

  EXPECT_EQ(FormatFullUrl("https://10.0.0.2:7443/x"), "https://10.0.0.2:7443/x");
}

TEST_F(AllowedServers, RefuseWhatIsNoServer) {
  ASSERT_TRUE(kestrelvisor::allowOnlyServers({"10.0.0.1:7443"}));

  for (const std::string server : {"", "manager", "manager:", "manager:70000", "a/b:1", "u@a:1",
                                   "https://a:1", "a b:1", "a:b:1", "[::1]"})
    EXPECT_FALSE(kestrelvisor::allowOnlyServers({"manager:7443", server})) << server;

  EXPECT_EQ(FormatFullUrl("https://10.0.0.1:7443/x"), "https://10.0.0.1:7443/x");
  EXPECT_EQ(FormatFullUrl("https://manager:7443/x"), kestrelvisor::kRefusedUrl);
}

}  // namespace
