// The real program against managers that have one thing wrong each.

#include "tests/kestrelctl/fixture.h"
#include "tests/kestrelctl/json_answer.h"
#include "tests/platform/tls_server.h"
#include "tests/support/loopback_socket.h"
#include "vrmsim/certificate_matrix.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <sstream>
#include <thread>

namespace kestrelvisor::ctl::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What doctor found, and how it ended.
class Diagnosis {
 public:
  explicit Diagnosis(const Arguments& arguments, const Setting& setting = {}) {
    const Finished run(arguments, setting);
    status = run.status;
    talk = run.talk;
    document = parsedAnswer(run.output);
    EXPECT_EQ(document["exitCode"], status);
  }

  const Json::Value& check(const std::string& key) const {
    static const Json::Value none;
    for (const Json::Value& entry : document["checks"]) {
      if (entry["check"] == key) return entry;
    }
    ADD_FAILURE() << "no check " << key;
    return none;
  }
  std::string verdict(const std::string& key) const { return check(key)["verdict"].asString(); }
  std::string text(const std::string& key) const { return check(key)["text"].asString(); }

  // Its key; empty when none failed.
  std::string firstFailure() const {
    for (const Json::Value& entry : document["checks"]) {
      if (entry["verdict"] == "fail") return entry["check"].asString();
    }
    return {};
  }

  int status;
  std::string talk;
  Json::Value document;
};

class Doctor : public ManagerTest {
 protected:
  explicit Doctor(SimulatorOptions options = managerOptions(true))
      : ManagerTest(std::move(options)) {}

  Diagnosis examine(const Arguments& more = {}, const Setting& setting = {}) const {
    Arguments options{"--ca-cert", certificateFile};
    options.insert(options.end(), more.begin(), more.end());
    return Diagnosis(command({"doctor", "-o", "json"}, options), setting);
  }

  // A check fails with an exit code, tells what to do, and is the first that does.
  void expectFailure(const Diagnosis& diagnosis, const std::string& key, int exitCode) const {
    EXPECT_EQ(diagnosis.firstFailure(), key) << diagnosis.document;
    EXPECT_EQ(diagnosis.status, exitCode) << diagnosis.document;
    EXPECT_NE(diagnosis.check(key)["remedy"], "");
  }

  std::string certificateFile = folder.write("manager.pem", manager.certificatePem());
};

TEST_F(Doctor, FindsNothingWrongWithAGoodManager) {
  const Diagnosis diagnosis = examine();

  EXPECT_EQ(diagnosis.status, 0) << diagnosis.document;
  for (const char* key : {"name", "connection", "tls-version", "chain", "host-name", "days-left",
                          "versions", "login", "role", "sites", "proxies", "ports"}) {
    EXPECT_EQ(diagnosis.verdict(key), "pass") << diagnosis.document;
  }
  EXPECT_EQ(diagnosis.verdict("clock"), "skip");  // the simulator does not tell its time
  EXPECT_EQ(manager.openSessions(), 0U);
}

TEST_F(Doctor, TellsADocumentOnALine) {
  const Finished run(command({"doctor", "-o", "jsonl"}, {"--ca-cert", certificateFile}));

  EXPECT_EQ(run.output.find('\n'), run.output.size() - 1);
  EXPECT_EQ(parsedAnswer(run.output)["checks"].size(), 13U);
}

TEST_F(Doctor, TellsItsChecksInTheirOrder) {
  const Finished run(command({"doctor"}, {"--ca-cert", certificateFile}));

  std::size_t place = 0;
  for (const char* line : {"PASS  name          127.0.0.1",
                           "PASS  TCP           127.0.0.1:", "PASS  TLS version   TLSv1.3, ",
                           "PASS  chain         1 certificate, trusted", "PASS  host name     ",
                           "PASS  days left     ", "PASS  versions      ", "PASS  login         ",
                           "PASS  role          ", "PASS  site list     ", "SKIP  clock         ",
                           "PASS  proxies       ", "PASS  local ports   "}) {
    const std::size_t found = run.output.find(line, place);
    ASSERT_NE(found, std::string::npos) << line << "\n" << run.output;
    place = found;
  }
  EXPECT_EQ(run.talk, "No check failed; 1 not tried.\n");
}

TEST_F(Doctor, FitsAnOrdinaryTerminal) {
  const Finished good(command({"doctor"}, {"--ca-cert", certificateFile}));
  const Finished bad(command({"doctor"}));

  std::istringstream lines(good.output + bad.output);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << line;
}

TEST_F(Doctor, QuietSaysNothingOfWhatIsWell) {
  const Finished run(command({"doctor", "-q"}, {"--ca-cert", certificateFile}));

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output + run.talk, "");
}

TEST_F(Doctor, QuietTellsWhatFailsAndWhatToDo) {
  const Finished run(command({"doctor", "--quiet"}));

  EXPECT_EQ(run.status, 6);
  EXPECT_THAT(run.output, AllOf(HasSubstr("FAIL  chain         not trusted: "),
                                HasSubstr("                    -> trust the certificate or its CA"),
                                Not(HasSubstr("PASS")), Not(HasSubstr("SKIP"))));
  EXPECT_EQ(run.talk, "");
}

TEST_F(Doctor, QuietLeavesADocumentWhole) {
  const Finished run(command({"doctor", "-q", "-o", "json"}, {"--ca-cert", certificateFile}));

  EXPECT_EQ(parsedAnswer(run.output)["checks"].size(), 13U);
}

TEST_F(Doctor, WithoutAnAccountTriesNoLogin) {
  const Diagnosis diagnosis(
      {"doctor", "-o", "json", "--manager", manager.url(), "--ca-cert", certificateFile});

  EXPECT_EQ(diagnosis.status, 0);
  EXPECT_TRUE(diagnosis.document["user"].isNull());
  EXPECT_EQ(diagnosis.verdict("versions"), "pass");
  for (const char* key : {"login", "role", "sites"}) EXPECT_EQ(diagnosis.verdict(key), "skip");
  for (const auto& request : manager.journal()) EXPECT_EQ(request.target, "/service/versions");
}

TEST_F(Doctor, TellsOfANameThatNobodyKnows) {
  const std::string name = std::string(64, 'a') + ".example";  // too long to be asked for
  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", "https://" + name});

  expectFailure(diagnosis, "name", 5);
  for (const char* key : {"connection", "tls-version", "chain", "host-name", "days-left",
                          "versions", "login", "role", "sites", "clock"}) {
    EXPECT_EQ(diagnosis.verdict(key), "skip") << key;
  }
  EXPECT_EQ(diagnosis.verdict("ports"), "pass");
}

TEST_F(Doctor, TellsOfAPortWhereNobodyListens) {
  const std::string port = std::to_string(kestrelvisor::test::unusedPort("127.0.0.1"));

  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", "https://127.0.0.1:" + port});

  expectFailure(diagnosis, "connection", 5);
  EXPECT_EQ(diagnosis.text("connection"),
            "127.0.0.1:" + port + " takes no connection: Connection refused");
}

// A server whose queue is full drops what knocks.
class FullServer {
 public:
  FullServer() {
    listen(listener_.get(), 0);
    for (int& waiting : waiting_) waiting = knock();
  }
  ~FullServer() {
    for (const int waiting : waiting_) close(waiting);
  }
  FullServer(const FullServer&) = delete;
  FullServer& operator=(const FullServer&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(listener_.port()); }

 private:
  int knock() const {
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener_.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static_cast<void>(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address));
    return client;
  }

  kestrelvisor::test::Listener listener_{"127.0.0.1"};
  std::array<int, 3> waiting_{};
};

TEST_F(Doctor, TellsOfAServerThatDoesNotAnswer) {
  const FullServer server;

  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", server.url(), "--timeout", "1s"});

  expectFailure(diagnosis, "connection", 7);
}

TEST_F(Doctor, TellsOfAGreetingThatIsRefused) {
  manager.addFault("connection=1 tls=alert");

  const Diagnosis diagnosis = examine();

  expectFailure(diagnosis, "tls-version", 5);
  EXPECT_EQ(diagnosis.verdict("connection"), "pass");
  EXPECT_EQ(diagnosis.verdict("chain"), "skip");
}

TEST_F(Doctor, TellsOfAGreetingThatIsNotAnswered) {
  manager.addFault("connection=1 tls=stall");

  expectFailure(examine({"--timeout", "1s"}), "tls-version", 7);
}

TEST_F(Doctor, TellsOfAPortThatSpeaksNoTls) {
  const Simulator plain(managerOptions());
  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", "https" + plain.url().substr(4)});

  expectFailure(diagnosis, "tls-version", 5);
  EXPECT_EQ(diagnosis.text("tls-version"), "what answers does not speak TLS");
  EXPECT_EQ(diagnosis.text("versions"), "the greeting of TLS did not work");
}

// By TLS 1.3 the greeting is over when the demand shows.
TEST_F(Doctor, TellsOfAManagerThatDemandsACertificate) {
  const kestrelvisor::test::Identity identity("vrm", "IP:127.0.0.1");
  const kestrelvisor::test::TlsServer server(identity, [](SSL_CTX* context) {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  });

  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", server.url(), "--ca-cert",
                             folder.write("demanding.pem", identity.pem())});

  EXPECT_THAT(diagnosis.text("tls-version"), ::testing::StartsWith("TLSv1.3, "));
  expectFailure(diagnosis, "versions", 5);
  EXPECT_EQ(diagnosis.text("versions"), "the manager wants a certificate of this machine");
}

TEST_F(Doctor, TellsOfPlainHttp) {
  const Simulator plain(managerOptions());
  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", plain.url(), "--user", kUser,
                             "--password-file", passwordFile});

  EXPECT_EQ(diagnosis.status, 0) << diagnosis.document;
  EXPECT_EQ(diagnosis.verdict("tls-version"), "warn");
  EXPECT_EQ(diagnosis.verdict("chain"), "skip");
  EXPECT_EQ(diagnosis.verdict("sites"), "pass");
}

struct WrongCertificate {
  const char* name;
  const char* failing;
  int exitCode;
  const char* remedy = "";  // a part of it
};

class DoctorOfCertificates : public ::testing::TestWithParam<WrongCertificate> {
 protected:
  SimulatorOptions options() const {
    SimulatorOptions options = managerOptions(true);
    options.certificate = GetParam().name;
    return options;
  }

  Arguments command(const char* name, const Arguments& more = {}) const {
    Arguments words{name,  "-o",        "json",          "--manager",       manager.url(), "--user",
                    kUser, "--ca-cert", certificateFile, "--password-file", passwordFile};
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }

  void SetUp() override {
    std::filesystem::permissions(passwordFile, std::filesystem::perms(0600));
  }

  Simulator manager{options()};
  TemporaryFolder folder;
  std::string passwordFile = folder.write("password", kSecret);
  std::string certificateFile = folder.write("root.pem", manager.certificatePem());
};

TEST_P(DoctorOfCertificates, FindsWhatIsWrong) {
  const Diagnosis diagnosis(command("doctor"));

  EXPECT_EQ(diagnosis.firstFailure(), GetParam().failing) << diagnosis.document;
  EXPECT_EQ(diagnosis.status, GetParam().exitCode) << diagnosis.document;
  if (diagnosis.status == 0) return;
  EXPECT_THAT(diagnosis.check(GetParam().failing)["remedy"].asString(),
              HasSubstr(GetParam().remedy));
  // Nothing is sent to whoever is not trusted, nor tried.
  EXPECT_EQ(diagnosis.verdict("versions"), "skip") << diagnosis.document;
  EXPECT_THAT(manager.journal(), IsEmpty());
}

TEST_P(DoctorOfCertificates, EndsAsAnOperationDoes) {
  EXPECT_EQ(Finished(command("verify")).status, GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, DoctorOfCertificates,
    ::testing::Values(
        WrongCertificate{"tls-1.0-only", "tls-version", 5},
        WrongCertificate{"tls-1.1-only", "tls-version", 5},
        WrongCertificate{"client-certificate-demanded", "tls-version", 5},
        WrongCertificate{"untrusted-root", "chain", 6},
        WrongCertificate{"same-name-root", "chain", 6},
        WrongCertificate{"incomplete-chain", "chain", 6}, WrongCertificate{"sha1-leaf", "chain", 6},
        WrongCertificate{"rsa-1024", "chain", 6},
        WrongCertificate{"client-only-purpose", "chain", 6, "anew, for a server"},
        WrongCertificate{"ca-false-issuer", "chain", 6, "by authorities that may issue it"},
        WrongCertificate{"name-constraint", "chain", 6, "by authorities that may issue it"},
        WrongCertificate{"path-length", "chain", 6, "by authorities that may issue it"},
        WrongCertificate{"unknown-critical-extension", "chain", 6, "critical extension"},
        WrongCertificate{"wrong-name", "host-name", 6},
        WrongCertificate{"wrong-address", "host-name", 6},
        WrongCertificate{"subject-name-only", "host-name", 6},
        WrongCertificate{"expired", "days-left", 6},
        WrongCertificate{"not-yet-valid", "days-left", 6}, WrongCertificate{"intermediate", "", 0},
        WrongCertificate{"out-of-order-chain", "", 0}, WrongCertificate{"thousand-names", "", 0},
        WrongCertificate{"empty-subject", "", 0}, WrongCertificate{"ecdsa", "", 0},
        WrongCertificate{"ed25519", "", 0}),
    [](const auto& row) {
      std::string name = row.param.name;
      std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
      return name;
    });

class DoctorOfAnExpiredCertificate : public Doctor {
 protected:
  DoctorOfAnExpiredCertificate() : Doctor(options()) {}

  static SimulatorOptions options() {
    SimulatorOptions options = managerOptions(true);
    options.certificate = "expired";
    return options;
  }
};

TEST_F(DoctorOfAnExpiredCertificate, OnlyWarnsWhereItIsLetPass) {
  const Diagnosis diagnosis = examine({"--no-strict-tls"});

  EXPECT_EQ(diagnosis.status, 0) << diagnosis.document;
  EXPECT_EQ(diagnosis.verdict("days-left"), "warn");
  EXPECT_EQ(diagnosis.verdict("login"), "pass");
  EXPECT_EQ(diagnosis.document["warnings"][0]["kind"], "unverified-tls");
}

struct WrongAnswer {
  const char* name;
  const char* fault;
  const char* failing;
  int exitCode;
};

class DoctorOfAnswers : public Doctor, public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(DoctorOfAnswers, FindsWhatIsWrong) {
  manager.addFault(GetParam().fault);

  expectFailure(examine({"--timeout", "10s"}), GetParam().failing, GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Manager, DoctorOfAnswers,
    ::testing::Values(
        WrongAnswer{"RefusesVersions", "path=/service/versions status=503", "versions", 8},
        WrongAnswer{"TellsNoDocument", "path=/service/versions body=\"<html>\"", "versions", 9},
        WrongAnswer{"TellsNoList", "path=/service/versions body=\"[]\"", "versions", 9},
        WrongAnswer{"OffersNoVersion", "path=/service/versions body=\"{\\\"versions\\\":[]}\"",
                    "versions", 9},
        WrongAnswer{
            "OffersAnEmptyVersion",
            "path=/service/versions body=\"{\\\"versions\\\":[{\\\"version\\\":\\\"\\\"}]}\"",
            "versions", 9},
        WrongAnswer{"HangsUp", "path=/service/versions cut=request", "versions", 5},
        WrongAnswer{"FailsAtTheLogin", "method=POST path=/service/session status=503", "login", 8},
        WrongAnswer{"FailsAtTheSites", "path=/service/sites status=500 code=10000004", "sites", 8},
        WrongAnswer{"TellsSitesThatNobodyReads", "path=/service/sites body=nonsense", "sites", 9}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Doctor, TellsOfAManagerThatIsSilent) {
  manager.addFault("path=/service/versions silence=request");

  expectFailure(examine({"--timeout", "1s"}), "versions", 7);
}

TEST_F(Doctor, TellsOfAWrongPassword) {
  folder.write("password", "wrong");

  const Diagnosis diagnosis = examine();

  expectFailure(diagnosis, "login", 4);
  EXPECT_THAT(diagnosis.text("login"),
              AllOf(::testing::StartsWith("the manager refuses the login: "),
                    ::testing::EndsWith(" (code 10100103)")));
  EXPECT_EQ(diagnosis.verdict("role"), "skip");
}

TEST_F(Doctor, TellsOfAMissingPassword) {
  const Diagnosis diagnosis({"doctor", "-o", "json", "--manager", manager.url(), "--user", kUser,
                             "--ca-cert", certificateFile});

  expectFailure(diagnosis, "login", 2);
}

TEST_F(Doctor, TellsWhatToDoAboutAPasswordFileThatIsMissing) {
  std::filesystem::remove(passwordFile);

  const Diagnosis diagnosis = examine();

  expectFailure(diagnosis, "login", 2);
  EXPECT_THAT(diagnosis.check("login")["remedy"].asString(),
              HasSubstr("name a file that you alone can read"));
}

TEST_F(Doctor, TellsOfALoginThatIsNotAnswered) {
  manager.addFault("method=POST path=/service/session silence=request");

  const Diagnosis diagnosis = examine({"--timeout", "2s"});

  expectFailure(diagnosis, "login", 7);
  EXPECT_EQ(diagnosis.text("login"), "no answer within the time limit of all checks");
}

TEST_F(Doctor, TellsOfAMissingRole) {
  manager.addFault("path=/service/versions take-role=administrator");

  const Diagnosis diagnosis = examine();

  expectFailure(diagnosis, "role", 4);
  EXPECT_EQ(diagnosis.verdict("login"), "pass");
  EXPECT_EQ(diagnosis.verdict("sites"), "skip");
}

TEST_F(Doctor, TellsTheManagersWordsAboutItsSites) {
  manager.addFault("path=/service/sites code=10000004 text=\"Database is down\"");

  const Diagnosis diagnosis = examine();

  EXPECT_THAT(diagnosis.text("sites"), HasSubstr("Database is down (code 10000004)"));
  EXPECT_EQ(diagnosis.verdict("role"), "pass");
}

TEST_F(Doctor, TellsOfAClockThatGoesWrong) {
  manager.addFault("path=/service/versions set-header=\"Date: Tue, 01 Jan 2030 00:00:00 GMT\"");

  const Diagnosis diagnosis = examine();

  EXPECT_EQ(diagnosis.status, 0);
  EXPECT_EQ(diagnosis.verdict("clock"), "warn");
  EXPECT_NE(diagnosis.check("clock")["remedy"], "");
}

TEST_F(Doctor, TellsOfAProxyThatIsNotObeyed) {
  const Diagnosis diagnosis =
      examine({}, {"", {{"https_proxy", "http://127.0.0.1:1"}, {"no_proxy", "localhost"}}});

  EXPECT_EQ(diagnosis.status, 0) << diagnosis.document;
  EXPECT_EQ(diagnosis.text("proxies"), "https_proxy is set and not obeyed");
}

TEST_F(Doctor, TellsOfAProxyThatIsInTheWay) {
  const std::string port = std::to_string(kestrelvisor::test::unusedPort("127.0.0.1"));
  const Diagnosis diagnosis =
      examine({"--use-environment"}, {"", {{"https_proxy", "http://u:planted@127.0.0.1:" + port}}});

  expectFailure(diagnosis, "connection", 5);
  EXPECT_EQ(diagnosis.text("connection"),
            "no way over the proxy that https_proxy names: Connection refused");
  EXPECT_EQ(diagnosis.verdict("proxies"), "fail");
  EXPECT_THAT(diagnosis.check("proxies")["remedy"].asString(), HasSubstr("--use-environment"));
  EXPECT_THAT(diagnosis.document.toStyledString(), Not(HasSubstr("planted")));
  EXPECT_EQ(diagnosis.status, 5);
}

TEST_F(Doctor, TellsOfAProxyThatCannotBeRead) {
  const Diagnosis diagnosis =
      examine({"--use-environment"}, {"", {{"https_proxy", "http://u:planted@[::1"}}});

  expectFailure(diagnosis, "connection", 5);
  EXPECT_THAT(diagnosis.document.toStyledString(), Not(HasSubstr("planted")));
}

TEST_F(Doctor, TellsOfAProxyForOthers) {
  const Setting http{"", {{"http_proxy", "http://127.0.0.1:1"}}};
  const Setting exception{"", {{"https_proxy", "http://127.0.0.1:1"}, {"no_proxy", "127.0.0.1"}}};

  const Diagnosis ofTheScheme = examine({"--use-environment"}, http);
  const Diagnosis ofTheException = examine({"--use-environment"}, exception);

  EXPECT_EQ(ofTheScheme.status, 0) << ofTheScheme.document;
  EXPECT_EQ(ofTheScheme.text("proxies"), "http_proxy is set, but not for this manager");
  EXPECT_EQ(ofTheException.status, 0) << ofTheException.document;
  EXPECT_EQ(ofTheException.text("proxies"), "https_proxy is set, but not for this manager");
}

// Answers the first request with a refusal.
class RefusingProxy {
 public:
  RefusingProxy() : thread_([this] { refuse(); }) {}
  ~RefusingProxy() {
    shutdown(listener_.get(), SHUT_RDWR);  // wakes the thread
    thread_.join();
  }
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }

 private:
  void refuse() const {
    const kestrelvisor::test::Descriptor client = listener_.accept();
    std::string request;
    if (!client.valid() || !kestrelvisor::test::readRequest(client.get(), request)) return;
    kestrelvisor::test::sendAll(client.get(),
                                "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  }

  kestrelvisor::test::Listener listener_{"127.0.0.1"};
  std::thread thread_;
};

TEST_F(Doctor, TellsOfAProxyThatRefuses) {
  const RefusingProxy proxy;

  const Diagnosis diagnosis = examine({"--use-environment"}, {"", {{"https_proxy", proxy.url()}}});

  expectFailure(diagnosis, "connection", 5);
  EXPECT_THAT(diagnosis.text("connection"),
              AllOf(::testing::StartsWith("no way over the proxy that https_proxy names: "),
                    HasSubstr("403")));
  EXPECT_THAT(diagnosis.check("connection")["remedy"].asString(), HasSubstr("no_proxy"));
}

TEST_F(Doctor, TellsNoSecret) {
  const Finished run(command({"doctor"}, {"--ca-cert", certificateFile}));

  EXPECT_THAT(run.output + run.talk, Not(HasSubstr(kSecret)));
}

// What a script of bash shows and returns in a network of its own, without the world outside. It
// ends with kNoNetwork where the system does not let it set that up.
class OwnNetwork {
 public:
  static constexpr int kNoNetwork = 99;

  OwnNetwork(const std::string& script, const Arguments& arguments) {
    Arguments words{"--map-root-user", "--net", "--mount", "/bin/bash", "-c", script, "bash"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    vrmsim::test::Process shell("/usr/bin/unshare", words);
    shown = shell.restOfOutput();
    status = shell.wait();
    if (shell.errors().find("unshare") != std::string::npos) status = kNoNetwork;
  }

  std::string shown;
  int status;
};

constexpr const char* kWhyNot = "this system allows no network namespace; nothing was tested";

TEST(DoctorInANetworkOfItsOwn, TellsOfTooFewLocalPorts) {
  const OwnNetwork run(
      "ip link set lo up && echo 40000 40009 > /proc/sys/net/ipv4/ip_local_port_range || exit 99\n"
      "coproc MANAGER { exec \"$1\" --tls; }\n"
      "read -r line <&\"${MANAGER[0]}\"\n"
      "\"$2\" doctor --manager \"${line#vrmsim ready: }\" --no-strict-tls -q\n"
      "code=$?\n"
      "kill \"$MANAGER_PID\"\n"
      "exit $code\n",
      {VRMSIM_EXECUTABLE, KESTRELCTL_EXECUTABLE});
  if (run.status == OwnNetwork::kNoNetwork) GTEST_SKIP() << kWhyNot;

  EXPECT_EQ(run.status, 5) << run.shown;
  EXPECT_THAT(run.shown, AllOf(HasSubstr("FAIL  local ports   "), HasSubstr(" of 10 are free")));
}

TEST(DoctorInANetworkOfItsOwn, TellsOfANameServerThatDoesNotAnswer) {
  const TemporaryFolder folder;
  const OwnNetwork run(
      "ip link set lo up && mount --bind \"$1\" /etc/resolv.conf || exit 99\n"
      "coproc SILENCE { exec /usr/bin/python3 -c \"$3\"; }\n"
      "read -r line <&\"${SILENCE[0]}\"\n"
      "\"$2\" doctor --manager https://vrm.example --timeout 1s -q\n"
      "code=$?\n"
      "kill \"$SILENCE_PID\"\n"
      "exit $code\n",
      {folder.write("resolv.conf", "nameserver 127.0.0.1\n"), KESTRELCTL_EXECUTABLE,
       "import socket, sys\n"
       "server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
       "server.bind(('127.0.0.1', 53))\n"
       "print('ready', flush=True)\n"
       "sys.stdin.read()\n"});
  if (run.status == OwnNetwork::kNoNetwork) GTEST_SKIP() << kWhyNot;

  EXPECT_EQ(run.status, 7) << run.shown;
  EXPECT_THAT(run.shown, HasSubstr("FAIL  name          no address is known for vrm.example: "));
}

}  // namespace
}  // namespace kestrelvisor::ctl::test
