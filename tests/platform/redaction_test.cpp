#include "platform/reference/redaction.h"

#include "platform/contract/security.h"
#include "platform/reference/logging.h"
#include "platform/reference/sensitive_name.h"
#include "tests/platform/plain_redaction.h"
#include "tests/platform/quiet_log.h"
#include "tests/support/test_headers.h"

#include <json/json.h>

#include <array>
#include <random>

namespace {

using kestrelvisor::kindOfName;
using kestrelvisor::NameKind;
using kestrelvisor::withoutSecrets;
using kestrelvisor::test::plainlyWithoutSecrets;

struct NameRow {
  const char* name;
  NameKind kind;
};
class SensitiveNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(SensitiveNameTest, IsKnownHoweverItIsWritten) {
  EXPECT_EQ(kindOfName(GetParam().name), GetParam().kind) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Secret, SensitiveNameTest,
    ::testing::Values(
        NameRow{"token", NameKind::secret}, NameRow{"X-Auth-Token", NameKind::secret},
        NameRow{"accessToken", NameKind::secret}, NameRow{"TOKEN_2", NameKind::secret},
        NameRow{"password", NameKind::secret}, NameRow{"oldPassword", NameKind::secret},
        NameRow{"pass-word", NameKind::secret}, NameRow{"passwd", NameKind::secret},
        NameRow{"pwd", NameKind::secret}, NameRow{"userPwd", NameKind::secret},
        NameRow{"userPass", NameKind::secret}, NameRow{"client_secret", NameKind::secret},
        NameRow{"key", NameKind::secret}, NameRow{"Key1", NameKind::secret},
        NameRow{"X-Auth-Key", NameKind::secret}, NameRow{"apiKey", NameKind::secret},
        NameRow{"APIKey", NameKind::secret}, NameRow{"apikey", NameKind::secret},
        NameRow{"API_KEY", NameKind::secret}, NameRow{"privateKey", NameKind::secret},
        NameRow{"ACCESSKEY", NameKind::secret}, NameRow{"ssh.keys", NameKind::secret},
        NameRow{"sessionId", NameKind::secret}, NameRow{"session-id", NameKind::secret},
        NameRow{"JSESSIONID", NameKind::secret}, NameRow{"credentials", NameKind::secret},
        NameRow{"p%61ssword", NameKind::secret}, NameRow{"p\\u0061ssword", NameKind::secret},
        NameRow{"Authorization", NameKind::secretLine},
        NameRow{"Proxy-Authorization", NameKind::secretLine},
        NameRow{"Cookie", NameKind::secretLine}, NameRow{"Set-Cookie", NameKind::secretLine}));

INSTANTIATE_TEST_SUITE_P(
    Harmless, SensitiveNameTest,
    ::testing::Values(
        NameRow{"", NameKind::harmless}, NameRow{"errorCode", NameKind::harmless},
        NameRow{"errorDes", NameKind::harmless}, NameRow{"monkey", NameKind::harmless},
        NameRow{"MONKEY", NameKind::harmless}, NameRow{"monkeys", NameKind::harmless},
        NameRow{"keyboard", NameKind::harmless}, NameRow{"compass", NameKind::harmless},
        NameRow{"validity", NameKind::harmless}, NameRow{"session", NameKind::harmless},
        NameRow{"author", NameKind::harmless}, NameRow{"uri", NameKind::harmless},
        NameRow{"%", NameKind::harmless}, NameRow{"%zz", NameKind::harmless},
        NameRow{"\\u00", NameKind::harmless}, NameRow{"42", NameKind::harmless}));

struct TextRow {
  const char* name;
  std::string text;
  std::string cleaned;
};
class RedactionTest : public ::testing::TestWithParam<TextRow> {};

TEST_P(RedactionTest, RemovesSecretsAndNothingElse) {
  EXPECT_EQ(withoutSecrets(GetParam().text), GetParam().cleaned);
}

std::string nameOf(const ::testing::TestParamInfo<TextRow>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Json, RedactionTest,
    ::testing::Values(
        TextRow{"String", R"({"token":"abc","uri":"/x"})", R"({"token":"***","uri":"/x"})"},
        TextRow{"Blanks", "{ \"token\" :\n \"abc\" , \"a\": 1 }",
                "{ \"token\" :\n \"***\" , \"a\": 1 }"},
        TextRow{"EscapedQuote", R"({"password":"a\"b","n":1})", R"({"password":"***","n":1})"},
        TextRow{"EscapedBackslash", R"({"password":"a\\","n":"b"})",
                R"({"password":"***","n":"b"})"},
        TextRow{"EmptyString", R"({"password":"","n":1})", R"({"password":"***","n":1})"},
        TextRow{"Number", R"({"sessionId":12345,"n":1})", R"({"sessionId":"***","n":1})"},
        TextRow{"NumberAtTheEnd", R"({"n":1,"sessionId":12345})", R"({"n":1,"sessionId":"***"})"},
        TextRow{"Object", R"({"credentials":{"user":"u","x":["}","]"]},"n":1})",
                R"({"credentials":"***","n":1})"},
        TextRow{"Array", R"({"keys":["a",["b"],{"c":"d"}],"n":1})", R"({"keys":"***","n":1})"},
        TextRow{"Deep", R"({"a":[{"b":{"secret":"x","n":2}}]})",
                R"({"a":[{"b":{"secret":"***","n":2}}]})"},
        TextRow{"NameOfSeveralWords", R"({"Password of the user":"x","n":1})",
                R"({"Password of the user":"***","n":1})"},
        TextRow{"EscapedName", R"({"pass\u0077ord":"x","n":1})",
                R"({"pass\u0077ord":"***","n":1})"},
        TextRow{"Unterminated", R"({"token":"abc)", R"({"token":"***")"},
        TextRow{"UnterminatedObject", R"({"credentials":{"a":")", R"({"credentials":"***")"},
        TextRow{"NoValue", R"({"token":)", R"({"token":)"},
        TextRow{"WithinAString", R"({"body":"{\"token\":\"a,b}\",\"n\":1}","m":2})",
                R"({"body":"{\"token\":\"***\",\"n\":1}","m":2})"},
        TextRow{"ObjectWithinAString", R"({"body":"{\"keys\":{\"a\":\"}\"},\"n\":1}","m":2})",
                R"({"body":"{\"keys\":\"***\",\"n\":1}","m":2})"},
        TextRow{"NumberWithinAString", R"({"body":"{\"token\":12}","m":2})",
                R"({"body":"{\"token\":\"***\"}","m":2})"},
        TextRow{"TwiceWithinAString", R"(["[\"{\\\"token\\\":\\\"a\\\"}\"]",2])",
                R"(["[\"{\\\"token\\\":\\\"***\\\"}\"]",2])"},
        TextRow{"SingleQuotes", "{'token': 'abc', 'n': 1}", "{'token': '***', 'n': 1}"},
        TextRow{"HeaderWithinAString", R"({"msg":"X-Auth-Token: abc","n":"1"})",
                R"({"msg":"X-Auth-Token: ***","n":"1"})"},
        TextRow{"UrlWithinAString", R"({"url":"https://h/x?token=abc&y=1","n":"1"})",
                R"({"url":"https://h/x?token=***&y=1","n":"1"})"},
        TextRow{"SecretAsValue", R"({"errorDes":"The token is not valid.","errorCode":"10000002"})",
                R"({"errorDes":"The token is not valid.","errorCode":"10000002"})"},
        TextRow{"AfterAnOddQuote", R"(size 5" then {"token":"abc","n":1})",
                R"(size 5" then {"token":"***","n":1})"},
        TextRow{"HarmlessNames",
                R"({"errorCode":"1","monkey":"m","keyboard":"k","urn":"urn:sites:4D:vms:i-1"})",
                R"({"errorCode":"1","monkey":"m","keyboard":"k","urn":"urn:sites:4D:vms:i-1"})"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    Headers, RedactionTest,
    ::testing::Values(
        TextRow{"TokenLine", "HTTP/1.1 200 OK\r\nX-Auth-Token: abc def\r\nServer: x\r\n",
                "HTTP/1.1 200 OK\r\nX-Auth-Token: ***\r\nServer: x\r\n"},
        TextRow{"NoBlank", "X-Auth-Key:abc\nX-Auth-User:bob", "X-Auth-Key:***\nX-Auth-User:bob"},
        TextRow{"NoValue", "X-Auth-Token:\r\nAccept: a", "X-Auth-Token:\r\nAccept: a"},
        TextRow{"OtherCase", "x-auth-token: abc", "x-auth-token: ***"},
        TextRow{"Cookies", "Set-Cookie: a=\"b\"; c=d, e\nn: 1", "Set-Cookie: ***\nn: 1"},
        TextRow{"QuotedCookie", "Cookie: \"a\", \"b\"\nn: 1", "Cookie: ***\nn: 1"},
        TextRow{"Digest", "Authorization: Digest username=\"u\", response=\"r\"\nn: 1",
                "Authorization: ***\nn: 1"},
        TextRow{"QuotedValue", "X-Auth-Token: \"abc\" def\nn: 1", "X-Auth-Token: ***\nn: 1"},
        TextRow{"BracketedValue", "X-Auth-Token: [a]bc\nn: 1", "X-Auth-Token: ***\nn: 1"},
        TextRow{"Harmless", "Content-Type: application/json; charset=UTF-8\r\n",
                "Content-Type: application/json; charset=UTF-8\r\n"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    Settings, RedactionTest,
    ::testing::Values(
        TextRow{"Query", "GET /x?a=1&access_token=abc&b=2 HTTP/1.1",
                "GET /x?a=1&access_token=***&b=2 HTTP/1.1"},
        TextRow{"EscapedName", "/x?p%61ssword=abc&b=2", "/x?p%61ssword=***&b=2"},
        TextRow{"FormField", "user[password]=abc&b=2", "user[password]=***&b=2"},
        TextRow{"Words", "user=bob password = abc host=h", "user=bob password = *** host=h"},
        TextRow{"Quoted", "password=\"a b\" host=h", "password=\"***\" host=h"},
        TextRow{"QuotedAndMore", "password=\"a\"b host=h", "password=*** host=h"},
        TextRow{"Comparison", "if token == abc then", "if token == *** then"},
        TextRow{"Arrow", "'token' => 'abc', 'n' => 1", "'token' => '***', 'n' => 1"},
        TextRow{"TwoWords", "Session ID: 12 34\nn: 1", "Session ID: ***\nn: 1"},
        TextRow{"TwoWordsInAnotherSpelling", "Session Id: 12\nn: 1", "Session Id: ***\nn: 1"},
        TextRow{"IdAlone", "Machine ID: 12\nid: 34", "Machine ID: 12\nid: 34"},
        TextRow{"NoValue", "password=&a=b", "password=&a=b"},
        TextRow{"AtTheEnd", "password=", "password="},
        TextRow{"UserAndPassword", "https://bob:abc@host:7443/x", "https://bob:***@host:7443/x"},
        TextRow{"PasswordWithSigns", "https://bob:a@b:c@host/x", "https://bob:***@host/x"},
        TextRow{"NoPassword", "https://host:7443/a@b https://bob@host:1/",
                "https://host:7443/a@b https://bob@host:1/"},
        TextRow{"HostCalledLikeASecret", "https://token-host:7443/x ID: 1",
                "https://token-host:7443/x ID: 1"},
        TextRow{"HostCalledLikeASecretBehindAUser", "http://bob:abc@my.secret:70/x?token=abc",
                "http://bob:***@my.secret:70/x?token=***"},
        TextRow{"ValueLikeAHost", "a://token:abc", "a://token:***"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RedactionTest,
    ::testing::Values(TextRow{"Option", "curl --user bob --password abc --get",
                              "curl --user bob --password *** --get"},
                      TextRow{"OptionWithSigns", "x --api-key a&b=c d", "x --api-key *** d"},
                      TextRow{"OptionInQuotes", "x --password 'a b'c d", "x --password *** d"},
                      TextRow{"OptionWithAnEqualsSign", "x --password=abc d", "x --password=*** d"},
                      TextRow{"OptionAtTheEnd", "x --password", "x --password"},
                      TextRow{"OptionAtTheEndOfALine", "x --password\nnext", "x --password\nnext"},
                      TextRow{"Switch", "x --token --more", "x --token --more"},
                      TextRow{"Bearer", R"({"a":"Bearer abc","b":"Bearer","c":"d"})",
                              R"({"a":"Bearer ***","b":"Bearer","c":"d"})"},
                      TextRow{"HarmlessOption", "x --user bob", "x --user bob"},
                      TextRow{"OptionWithinAString", R"({"a":"x --password abc","n":"1"})",
                              R"({"a":"x --password ***","n":"1"})"},
                      TextRow{"OptionThatEndsAString", R"({"a":"x --password ","n":"1"})",
                              R"({"a":"x --password ","n":"1"})"},
                      TextRow{"List", R"(["x","--password","abc","d"])",
                              R"(["x","--password","***","d"])"},
                      TextRow{"ListInSingleQuotes", "['x', '--password', 'abc', 'd']",
                              "['x', '--password', '***', 'd']"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    Encoded, RedactionTest,
    ::testing::Values(TextRow{"Query", "/x?next=%2Fy%3Fa%3Db%26password%3Dabc&c=d",
                              "/x?next=%2Fy%3Fa%3Db%26password%3D***&c=d"},
                      TextRow{"SmallLetters", "password%3dabc d", "password%3d*** d"},
                      TextRow{"BeforeAColon", "GET /x%3Ftoken%3Dabc: 404",
                              "GET /x%3Ftoken%3D*** 404"},
                      TextRow{"Json", "%7B%22token%22%3A%22abc%22%7D", "%7B%22token%22%3A***"},
                      TextRow{"Harmless", "a%3Db%26c%3Dd", "a%3Db%26c%3Dd"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    Xml, RedactionTest,
    ::testing::Values(
        TextRow{"Element", "<user>bob</user><password>abc</password>",
                "<user>bob</user><password>***</password>"},
        TextRow{"Prefix", "<w:Password>abc</w:Password>", "<w:Password>***</w:Password>"},
        TextRow{"Attributes", "<password type=\"x\" a=\"y\">abc</password>",
                "<password>***</password>"},
        TextRow{"Lines", "<password>\n  abc\n</password>", "<password>***</password>"},
        TextRow{"SignsInTheValue", "<password>a>b\"c</password>", "<password>***</password>"},
        TextRow{"CharacterData", "<password><![CDATA[a<b]]></password>",
                "<password>***</password>"},
        TextRow{"WithinAString", R"({"a":"<password>abc<\/password>","n":"1"})",
                R"({"a":"<password>***<\/password>","n":"1"})"},
        TextRow{"Placeholder", R"({"a":"<token>","b":"</x>"})", R"({"a":"<token>","b":"</x>"})"},
        TextRow{"Empty", "<password/><a>b</a>", "<password/><a>b</a>"},
        TextRow{"Comparison", "a<password and b>c", "a<password and b>c"},
        TextRow{"Harmless", "<name>abc</name>", "<name>abc</name>"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    PrivateKeys, RedactionTest,
    ::testing::Values(
        TextRow{"Block", "a\n-----BEGIN PRIVATE KEY-----\nMII=\n-----END PRIVATE KEY-----\nb",
                "a\n***\nb"},
        TextRow{"OtherKind",
                "-----BEGIN RSA PRIVATE KEY-----\nMII=\n-----END RSA PRIVATE KEY-----\n", "***\n"},
        TextRow{"WithinAWord", "x-----BEGIN EC PRIVATE KEY-----MII=-----END EC PRIVATE KEY-----y",
                "x***y"},
        TextRow{"WithinAString",
                R"({"pem":"-----BEGIN PRIVATE KEY-----\nMII=\n-----END PRIVATE KEY-----\n","n":1})",
                R"({"pem":"***\n","n":1})"},
        TextRow{"Unterminated", "-----BEGIN PRIVATE KEY-----\nMII=", "***"},
        TextRow{"Certificate", "-----BEGIN CERTIFICATE-----\nMII=\n-----END CERTIFICATE-----",
                "-----BEGIN CERTIFICATE-----\nMII=\n-----END CERTIFICATE-----"}),
    nameOf);

INSTANTIATE_TEST_SUITE_P(
    OddTexts, RedactionTest,
    ::testing::Values(TextRow{"Empty", "", ""}, TextRow{"Quote", "\"", "\""},
                      TextRow{"Backslash", "\\", "\\"}, TextRow{"Name", "token", "token"},
                      TextRow{"Nul", std::string("a\0b token=c\0d", 13),
                              std::string("a\0b token=***\0d", 15)},
                      TextRow{"HighBytes", "\xFF\xC3 token=\xFF", "\xFF\xC3 token=***"}),
    nameOf);

TEST(Redaction, LeavesJsonReadable) {
  const std::string text =
      R"({"a":"b","token":"x\"y","session":{"id":1,"sessionId":null,"keys":[1,{"b":"]"}]},)"
      R"("password":true,"list":[{"pwd":1.5e3},{"n":"{\"secret\":[1]}"}]})";

  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(withoutSecrets(text), root));

  EXPECT_EQ(root["a"], "b");
  EXPECT_EQ(root["token"], "***");
  EXPECT_EQ(root["session"]["id"], 1);
  EXPECT_EQ(root["session"]["sessionId"], "***");
  EXPECT_EQ(root["session"]["keys"], "***");
  EXPECT_EQ(root["password"], "***");
  EXPECT_EQ(root["list"][0]["pwd"], "***");
  EXPECT_EQ(root["list"][1]["n"], R"({"secret":"***"})");
}

TEST(Redaction, LeavesNoTraceOfASecretHoweverTheTextIsCut) {
  const std::string text =
      R"({"token":"s3cr3t","a":{"password":"s3cr3t"},"b":"\"key\":\"s3cr3t\""})"
      "\r\nX-Auth-Token: s3cr3t\r\n/x?pwd=s3cr3t pwd : s3cr3t";
  for (std::size_t size = 0; size <= text.size(); ++size) {
    const std::string cleaned = withoutSecrets(text.substr(0, size));
    EXPECT_EQ(cleaned.find("s3cr3t"), std::string::npos) << size;
  }
}

// A scanner that looks back or starts again would need hours for these.
class HostileTextTest : public ::testing::TestWithParam<TextRow> {};

TEST_P(HostileTextTest, TakesOnePass) {
  constexpr std::size_t kSize = 1U << 20U;
  std::string text = GetParam().cleaned;  // what stands in front
  while (text.size() < kSize) text += GetParam().text;

  const std::string cleaned = withoutSecrets(text);

  EXPECT_LE(cleaned.size(), 3 * text.size());
  EXPECT_GE(cleaned.size(), 3U);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, HostileTextTest,
    ::testing::Values(
        TextRow{"Quotes", "\"", ""}, TextRow{"Backslashes", "\\", ""},
        TextRow{"BackslashQuote", "\\\"", ""}, TextRow{"QuoteColon", "\":", ""},
        TextRow{"QuoteBlank", "\" ", ""}, TextRow{"QuoteBlanks", "\"      ", ""},
        TextRow{"Names", "token ", ""}, TextRow{"Keys", "\"token\"", ""},
        TextRow{"KeysAndBackslashes", "token\\", ""},
        TextRow{"BackslashesBehindAKey", "\\", "\"token"},
        TextRow{"BlanksBehindAKey", " ", "\"token\""},
        TextRow{"BracketsBehindAKey", "[", "\"token\":"},
        TextRow{"QuotesBehindAKey", "\"", "\"token\":"},
        TextRow{"HeadersInAString", "token: \\\" ", "\""}, TextRow{"Urls", "://", ""},
        TextRow{"Users", "a://b:c", ""}, TextRow{"PemStarts", "-----BEGIN ", ""},
        TextRow{"PrivateKeyStarts", "-----BEGIN PRIVATE KEY-----", ""}, TextRow{"Dashes", "-", ""},
        TextRow{"Ids", "id ", ""}, TextRow{"IdsAndColons", "id id:", ""},
        TextRow{"Assignments", "token=", ""}, TextRow{"Options", "--token ", ""},
        TextRow{"OptionsInQuotes", "\"--token\",", ""},
        TextRow{"OptionAndCommas", ",", "\"--token\""}, TextRow{"OptionAndBlanks", " ", "--token"},
        TextRow{"Elements", "<token>", ""}, TextRow{"OpenElements", "<token ", ""},
        TextRow{"ElementAndEnds", ">", "<token"}, TextRow{"CharacterData", "<token><![CDATA[", ""},
        TextRow{"ClosedElements", "<token>a</b", ""}, TextRow{"Encoded", "a%3D", ""},
        TextRow{"EncodedSecrets", "token%3D ", ""}, TextRow{"LongName", "k", ""},
        TextRow{"LongNamePercent", "%", ""}, TextRow{"Nuls", std::string(16, '\0'), ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Texts of what the scan looks at, in every order.
std::string hostileText(std::mt19937& random) {
  static constexpr std::array<std::string_view, 51> kPieces{"token",
                                                            "<",
                                                            ">",
                                                            "</",
                                                            "<![CDATA[",
                                                            "--",
                                                            "%3D",
                                                            "%3a",
                                                            "password",
                                                            "Cookie",
                                                            "Authorization",
                                                            "key",
                                                            "name",
                                                            "id",
                                                            "Session",
                                                            "a",
                                                            "0123456789",
                                                            "\"",
                                                            "'",
                                                            "\\",
                                                            "\\\"",
                                                            "\\\\\\\"",
                                                            ":",
                                                            "=",
                                                            "=>",
                                                            "://",
                                                            "user:pw@",
                                                            "10.0.0.1:80",
                                                            "/",
                                                            " ",
                                                            "\t",
                                                            "\n",
                                                            "\r\n",
                                                            ",",
                                                            ";",
                                                            "{",
                                                            "}",
                                                            "[",
                                                            "]",
                                                            "&",
                                                            "?",
                                                            "-",
                                                            "-----BEGIN ",
                                                            "-----END ",
                                                            "PRIVATE KEY-----",
                                                            "%61",
                                                            "\\u0061",
                                                            "\xC3\xA9",
                                                            "\xFF",
                                                            "urn:sites:S1:vms:i-1",
                                                            "\"uri\":\"/service/sites/S1\","};
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string text;
  for (std::size_t left = random() % 40; left > 0; --left) text += kPieces[piece(random)];
  if (random() % 8 == 0) text += '\0';
  return text;
}

TEST(Redaction, GivesWhatThePlainFormGives) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = hostileText(random);
    ASSERT_EQ(withoutSecrets(text), plainlyWithoutSecrets(text)) << i << ": " << text;
  }
}

TEST(Redaction, GivesWhatThePlainFormGivesOfRandomBytes) {
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = static_cast<char>(random());
    ASSERT_EQ(withoutSecrets(text), plainlyWithoutSecrets(text)) << i;
  }
}

// More names than are remembered at once, and each of them again.
TEST(Redaction, ConfusesNoNames) {
  std::string text;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1000; ++i) {
      const std::string number = std::to_string(i);
      text += (i % 3 == 0 ? "token" + number + "x" : "thing" + number) + "=" + number + " ";
    }
  }

  EXPECT_EQ(withoutSecrets(text), plainlyWithoutSecrets(text));
}

TEST(Redaction, CopiesNothingWhenThereIsNothingToRemove) {
  const std::string text = R"({"name":"vm-1","uri":"/service/sites/S1/vms/1"})";
  std::string room;

  const std::string_view cleaned = withoutSecrets(text, room);

  EXPECT_EQ(cleaned.data(), text.data());
  EXPECT_EQ(cleaned, text);
  EXPECT_TRUE(room.empty());
}

TEST(Redaction, LeavesTheCleanedTextInTheGivenRoom) {
  std::string room = "of before";

  EXPECT_EQ(withoutSecrets("token=abc", room), "token=***");
  EXPECT_EQ(room, "token=***");
}

// The engine asks for the text of a record of level 1.
class RedactionOfAnswers : public ::testing::Test {
 protected:
  const std::string answer_ = R"({"token":"abc"})";
  const std::string cleaned_ = R"({"token":"***"})";
  const kestrelvisor::test::QuietLog quiet_;
};

TEST_F(RedactionOfAnswers, IsLeftOutWhenNobodyWantsTheRecord) {
  EXPECT_EQ(WipeSensitiveData(answer_), "");

  const kestrelvisor::LogObserver higher([](const kestrelvisor::LogRecord&) {}, nullptr, 2);
  EXPECT_EQ(WipeSensitiveData(answer_), "");
}

TEST_F(RedactionOfAnswers, IsDoneForAnObserver) {
  const kestrelvisor::LogObserver observer([](const kestrelvisor::LogRecord&) {}, nullptr, 1);

  EXPECT_EQ(WipeSensitiveData(answer_), cleaned_);
}

TEST_F(RedactionOfAnswers, IsDoneForTheLog) {
  kestrelvisor::LogOptions options;
  options.threshold = 1;
  std::string problem;
  ASSERT_TRUE(kestrelvisor::configureLogging(options, problem));

  EXPECT_EQ(WipeSensitiveData(answer_), cleaned_);
}

}  // namespace
