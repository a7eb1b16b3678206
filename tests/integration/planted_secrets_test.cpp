// Secrets of every kind, planted wherever a manager or a user can put them, and looked for in
// everything that is logged or printed.

#include "platform/contract/security.h"
#include "platform/reference/logging.h"
#include "platform/reference/password_cipher.h"
#include "tests/integration/integration_fixture.h"
#include "tests/integration/process_memory.h"
#include "vrmsim/digest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace kestrelvisor::test {
namespace {

using ::testing::HasSubstr;
using vrmsim::CannedAnswer;
using vrmsim::sha256Hex;
using vrmsim::test::Process;
using vrmsim::test::TemporaryFolder;

constexpr const char* kMachine = "/service/sites/S1/vms/v1";
constexpr std::size_t kSecretCount = 20;

struct Secret {
  std::string name;
  std::string text;
};

// What the managers' answers give away, by the place where it stands.
namespace planted {
constexpr const char* kWrongPassword = "wrong-Passw0rd-0d5c1e";
constexpr const char* kPasswordKey =
    "3b1f5a7c9e2d4f60817293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8";
constexpr const char* kToken = "tok-5f0c2b7d9a";
constexpr const char* kSessionId = "sid-81c7e4a2f3";
constexpr const char* kOldPassword = "old-Passw0rd-77ab1c";
constexpr const char* kApiKey = "api-9c4e17d2b8";
constexpr const char* kPrivateKey = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC";
constexpr const char* kNestedToken = "nested-b26d8f01c4";
constexpr const char* kHeaderKey = "hdr-47e0c9a1d5";
constexpr const char* kBearer = "bearer-e19b3d7c60";
constexpr const char* kRedirectPassword = "redir-Passw0rd-3c9f";
constexpr const char* kAccessToken = "access-6a8d0f2c4e";
constexpr const char* kCookie = "cookie-d0b4f8a2e6";
constexpr const char* kFormPassword = "form-Passw0rd-58e1";
constexpr const char* kGoodSession = "good-c3e5a7092b";
constexpr const char* kCertificateKey = "MC4CAQAwBQYDK2VwBCIEIHVzZXJzX2tleQ";
}  // namespace planted

// An operation, and the answer that one of its requests gets.
struct Step {
  const char* operation;
  const char* method;
  std::string path;
  std::uint32_t nth;
  CannedAnswer answer;
};

CannedAnswer refusalWith(const std::string& members) {
  return {500, {}, R"({"errorCode":"10000004",)" + members + "}"};
}

std::string member(const std::string& name, const std::string& value) {
  return "\"" + name + "\":\"" + value + "\"";
}

std::string pem(const std::string& key) {
  return "-----BEGIN PRIVATE KEY-----\\n" + key + "\\n-----END PRIVATE KEY-----\\n";
}

CannedAnswer redirection() {
  const std::string url = std::string("https://admin:") + planted::kRedirectPassword +
                          "@elsewhere.example/?access_token=" + planted::kAccessToken + "&a=b";
  return {302, {{"Location", url}}, "<html><a href=\"" + url + "\">moved</a></html>"};
}

CannedAnswer errorPage() {
  return {502,
          {{"Set-Cookie", std::string("session=") + planted::kCookie}},
          std::string("<pre>Cookie: session=") + planted::kCookie +
              "\nuser=backup&password=" + planted::kFormPassword + "&go=1</pre>"};
}

// The answers quote what the client sent, as far as the test knows it: sent holds members.
std::vector<Step> steps(const std::string& sent) {
  const std::string site = kSite;
  const std::string cbt = std::string(kMachine) + "/action/CBTbackup";
  const std::string nested =
      R"("detail":"{\"accessToken\":\")" + std::string(planted::kNestedToken) + R"(\"}")";
  const std::string header = std::string("the header X-Auth-Key: ") + planted::kHeaderKey;
  const std::string bearer = std::string("Authorization: Bearer ") + planted::kBearer;
  return {{"verify", "GET", "/service/sites", 2,
           refusalWith(member("token", planted::kToken) + "," +
                       member("sessionId", planted::kSessionId) + "," +
                       member("oldPassword", planted::kOldPassword) + sent)},
          {"verify", "POST", "/service/session", 1, refusalWith(member("errorDes", header) + sent)},
          {"verify", "GET", "/service/versions", 1, refusalWith(member("errorDes", bearer))},
          {"scan", "GET", site + "/clusters", 1, redirection()},
          {"scan", "GET", site + "/hosts", 1, errorPage()},
          {"disable", "DELETE", cbt, 1,
           refusalWith(nested + "," + member("apiKey", planted::kApiKey) + "," +
                       member("privateKey", pem(planted::kPrivateKey)) + sent)},
          {"disable",
           "DELETE",
           cbt,
           1,
           {200, {}, "{" + member("sessionId", planted::kGoodSession) + sent + "}"}},
          {"verify", "GET", "/service/sites", 1, refusalWith(member("errorDes", "no") + sent)},
          {"verify", "DELETE", "/service/session", 1,
           refusalWith(member("errorDes", std::string("no session for token=") + planted::kToken))},
          {"scan", "", "", 0, {}},
          {"disable", "", "", 0, {}}};
}

// A manager over HTTPS, and what it deals out.
class PlantedSecrets : public ::testing::Test {
 protected:
  PlantedSecrets() : manager(simulatedSite(true)) {}

  // All that must not be seen. The tokens are those that were used so far, however many.
  std::vector<Secret> secrets() const {
    using namespace planted;
    std::vector<Secret> all{{"password", std::string(kPassword)},
                            {"digest", sha256Hex(kPassword)},
                            {"wrong password", kWrongPassword},
                            {"digest of the wrong password", sha256Hex(kWrongPassword)},
                            {"key of the password", kPasswordKey},
                            {"token in an error", kToken},
                            {"session id in an error", kSessionId},
                            {"old password in an error", kOldPassword},
                            {"API key in an error", kApiKey},
                            {"private key in an error", kPrivateKey},
                            {"token in nested JSON", kNestedToken},
                            {"header in an error text", kHeaderKey},
                            {"bearer token in an error text", kBearer},
                            {"password in a redirection", kRedirectPassword},
                            {"token in a redirection", kAccessToken},
                            {"cookie in an error page", kCookie},
                            {"form field in an error page", kFormPassword},
                            {"session id in a good answer", kGoodSession},
                            {"private key beside the certificate", kCertificateKey}};
    for (const std::string& token : tokens()) all.push_back({"session token", token});
    return all;
  }

  // The tokens of all sessions so far, in the order of their use.
  std::vector<std::string> tokens() const {
    std::vector<std::string> found;
    for (const RecordedRequest& request : manager.journal()) {
      for (const auto& [name, value] : request.headers) {
        const bool isNew = std::find(found.begin(), found.end(), value) == found.end();
        if (name == "X-Auth-Token" && isNew) found.push_back(value);
      }
    }
    return found;
  }

  // JSON members that quote the request.
  std::string quotedRequest() const {
    std::string members = "," + member("X-Auth-Key", sha256Hex(kPassword)) + "," +
                          member("userPassword", std::string(kPassword));
    if (!tokens().empty()) members += "," + member("X-Auth-Token", tokens().back());
    return members;
  }

  // The manager's certificate, with a key that its owner should have kept to himself.
  std::string certificateWithKey() const {
    return manager.certificatePem() + "-----BEGIN PRIVATE KEY-----\n" + planted::kCertificateKey +
           "\n-----END PRIVATE KEY-----\n";
  }

  void plant(const Step& step) {
    if (step.nth != 0) manager.answerOnce(step.method, step.path, step.nth, step.answer);
  }

  void expectNoneIn(const std::string& text, const std::string& what) const {
    for (const Secret& secret : secrets()) {
      EXPECT_EQ(text.find(secret.text), std::string::npos) << secret.name << " in " << what;
      for (const SecretForm& form : encodedFormsOf(secret.text)) {
        EXPECT_EQ(text.find(form.bytes), std::string::npos)
            << secret.name << " as " << form.name << " in " << what;
      }
    }
  }

  // That the answers really got there: their other words did, and something was taken out.
  static void expectAnswersIn(const std::string& log) {
    EXPECT_THAT(log, HasSubstr("elsewhere.example"));
    EXPECT_THAT(log, HasSubstr("the header X-Auth-Key: ***"));
    EXPECT_THAT(log, HasSubstr("Authorization: ***"));
    EXPECT_THAT(log, HasSubstr("no session for token=***"));
    EXPECT_THAT(log, HasSubstr("user=backup"));
    EXPECT_THAT(log, HasSubstr("and with response: "));
  }

  TemporaryFolder folder;
  Simulator manager;
  FreshSessions fresh;
};

TEST_F(PlantedSecrets, AreTwenty) {
  std::set<std::string> texts;
  for (const Secret& secret : secrets()) texts.insert(secret.text);

  EXPECT_EQ(texts.size() + 1, kSecretCount) << "beside the sessions' tokens";
}

// Without it a secret could be renamed here and be looked for under its old name there.
TEST_F(PlantedSecrets, AreThoseThatTheLogsOfTheWholeSuiteAreSearchedFor) {
  std::ifstream file(PLANTED_SECRETS);
  std::set<std::string> listed;
  for (std::string line; std::getline(file, line);) listed.insert(line);

  std::set<std::string> known{std::string(kTokenPrefix)};
  for (const Secret& secret : secrets()) known.insert(secret.text);
  EXPECT_EQ(listed, known);
}

// Keeps what the engine prints.
class KeptOutput {
 public:
  KeptOutput() : before_(std::cout.rdbuf(kept_.rdbuf())) {}
  ~KeptOutput() { std::cout.rdbuf(before_); }
  KeptOutput(const KeptOutput&) = delete;
  KeptOutput& operator=(const KeptOutput&) = delete;

  std::string text() const { return kept_.str(); }

 private:
  std::ostringstream kept_;
  std::streambuf* before_;
};

struct Format {
  const char* name;
  LogFormat format;
};
void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

class PlantedSecretsInTheLog : public PlantedSecrets, public ::testing::WithParamInterface<Format> {
 protected:
  PlantedSecretsInTheLog() {
    LogOptions options;
    options.threshold = 0;
    options.format = GetParam().format;
    options.file = logFile;
    std::string problem;
    EXPECT_TRUE(configureLogging(options, problem)) << problem;
  }
  ~PlantedSecretsInTheLog() override {
    std::string problem;
    configureLogging(LogOptions(), problem);
    forgetPasswordKey();
  }

  EnvironmentPath path(std::string_view password, const std::string& certificate) const {
    std::string cipher;
    std::string problem;
    EXPECT_TRUE(setPasswordKey(planted::kPasswordKey, problem)) << problem;
    EXPECT_TRUE(encryptPassword(password, cipher, problem)) << problem;
    EnvironmentPath path = pathTo(manager);  // sets a key of its own
    EXPECT_TRUE(setPasswordKey(planted::kPasswordKey, problem)) << problem;
    path.set_password(0, cipher);
    path.set_cert(0, certificate);
    return path;
  }

  static void run(KestrelVisorEngine& engine, const std::string& operation,
                  const EnvironmentPath& path) {
    std::string description;
    std::string guid;
    if (operation == "verify") {
      engine.VerifyCredentials(path, description, guid);
    } else if (operation == "scan") {
      ScanEnvironmentReply reply;
      engine.scanEnvironment(reply, path, description);
    } else {
      engine.DisableCBT(path, kMachine, description);
    }
  }

  const std::string logFile = folder.file("log");
};

TEST_P(PlantedSecretsInTheLog, AreNotInAnyLine) {
  const KeptOutput output;
  std::string observed;
  {
    const LogObserver observer([&](const LogRecord& record) { observed += record.text + "\n"; });
    const auto engine = std::make_unique<KestrelVisorEngine>();
    const EnvironmentPath good = path(kPassword, manager.certificatePem());
    run(*engine, "verify", path(planted::kWrongPassword, manager.certificatePem()));
    run(*engine, "verify", path(kPassword, certificateWithKey()));
    run(*engine, "verify", good);
    for (std::size_t i = 0; i < steps("").size(); ++i) {
      const Step step = steps(quotedRequest())[i];  // with the token of the moment
      plant(step);
      run(*engine, step.operation, good);
    }
  }

  const std::string log = TemporaryFolder::read(logFile);
  expectAnswersIn(log);
  EXPECT_THAT(log, HasSubstr("sendMessageToVrm failed 127.0.0.1 reason: no session for token=***"));
  expectNoneIn(log, "the log");
  expectNoneIn(observed, "what observers see");
  EXPECT_THAT(output.text(), HasSubstr("disk(s)"));
  expectNoneIn(output.text(), "what the scan prints");
}

INSTANTIATE_TEST_SUITE_P(Log, PlantedSecretsInTheLog,
                         ::testing::Values(Format{"AsText", LogFormat::text},
                                           Format{"AsJson", LogFormat::json}),
                         [](const auto& row) { return std::string(row.param.name); });

class PlantedSecretsInKestrelctl : public PlantedSecrets {
 protected:
  HostRun run(const std::string& operation, const std::string& password,
              const std::string& certificate, const std::vector<std::string>& log) const {
    const std::string passwordFile = folder.write("password", password);
    std::filesystem::permissions(passwordFile, std::filesystem::perms(0600));
    std::vector<std::string> words{
        std::string("KESTRELVISOR_PASSWORD_KEY=") + planted::kPasswordKey, KESTRELCTL};
    words.push_back(operation == "disable" ? "disable-cbt" : operation);
    if (operation == "disable") words.insert(words.end(), {kMachine, "--yes"});
    words.insert(words.end(), {"--manager", manager.url(), "--user", "backup", "--password-file",
                               passwordFile, "--ca-cert", folder.write("ca.pem", certificate)});
    words.insert(words.end(), log.begin(), log.end());
    // With the libraries it was built with: a sanitized run has others.
    Process process("/usr/bin/env", words);
    HostRun run;
    run.output = process.restOfOutput();
    run.errors = process.errors();
    run.status = process.wait();
    return run;
  }
};

TEST_F(PlantedSecretsInKestrelctl, AreNotInAnythingThatItPrintsOrLogs) {
  const std::string logFile = folder.file("log");
  const std::string certificate = manager.certificatePem();
  std::string printed;
  const auto collect = [&](const HostRun& run) { printed += run.output + run.errors; };
  const std::vector<std::string> toFile{"--log-file", logFile, "--log-level", "trace"};
  const std::vector<std::string> toTerminal{"--log-level", "trace"};
  collect(run("verify", planted::kWrongPassword, certificate, toTerminal));
  collect(run("verify", std::string(kPassword), certificateWithKey(), toTerminal));
  collect(run("verify", std::string(kPassword), certificate, {}));
  for (const auto& log : {toTerminal, toFile}) {
    for (std::size_t i = 0; i < steps("").size(); ++i) {
      const Step step = steps(quotedRequest())[i];
      plant(step);
      collect(run(step.operation, std::string(kPassword), certificate, log));
    }
  }

  const std::string log = TemporaryFolder::read(logFile);
  expectAnswersIn(log);
  expectAnswersIn(printed);
  EXPECT_THAT(printed, HasSubstr("failed: the manager refused the request or failed"));
  expectNoneIn(log, "the log file");
  expectNoneIn(printed, "the output");
}

}  // namespace
}  // namespace kestrelvisor::test
