#include "kestrelctl/descriptor.h"
#include "tests/kestrelctl/fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace kestrelvisor::ctl::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

class SupportBundle : public ManagerTest {
 protected:
  Setting setting(std::vector<std::pair<std::string, std::string>> variables = {}) const {
    variables.emplace_back("XDG_CONFIG_HOME", folder.file("settings"));
    variables.emplace_back("XDG_CACHE_HOME", folder.file("cache"));
    return {"", std::move(variables)};
  }

  void writeContexts(const std::string& text) const {
    fs::create_directories(folder.file("settings/kestrelctl"));
    fs::permissions(folder.file("settings/kestrelctl"), fs::perms(0700));
    const std::string file = folder.write("settings/kestrelctl/contexts.toml", text);
    fs::permissions(file, fs::perms(0600));
  }
};

TEST_F(SupportBundle, HoldsVersionsConfigurationAndTheLastLog) {
  writeContexts("[contexts.prod]\nmanager = \"https://vrm\"\nuser = \"backup\"\n");
  const std::string log = folder.file("verify.log");
  ASSERT_EQ(Finished(command({"verify"}, {"--log-file", log}), setting()).status, 0);

  const Finished bundle({"support-bundle", "-"}, setting());

  EXPECT_EQ(bundle.status, 0) << bundle.talk;
  EXPECT_THAT(bundle.output,
              AllOf(HasSubstr("\n== versions\nkestrelctl " KESTRELCTL_VERSION "\n"),
                    HasSubstr("\n== system\n"), HasSubstr("\n== environment\n"),
                    HasSubstr("CertAuthSwitch            1\n"), HasSubstr("[prod]\n"),
                    HasSubstr("https://vrm:7443\n"), HasSubstr("\n== log, " + log + "\n"),
                    HasSubstr("VerifyCredentials")));
}

TEST_F(SupportBundle, IsForItsOwnerAlone) {
  const std::string file = folder.file("bundle.txt");

  ASSERT_EQ(Finished({"support-bundle", file}, setting()).status, 0);

  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  EXPECT_THAT(TemporaryFolder::read(file), HasSubstr("none is known; --log-file FILE writes one"));
}

TEST_F(SupportBundle, TakesTheLogThatIsNamed) {
  const std::string log = folder.write("other.log", "a line\x1b[31m of it\n");

  EXPECT_THAT(Finished({"support-bundle", "-", "--log", log}, setting()).output,
              HasSubstr("a line\\x1b[31m of it\n"));
}

TEST_F(SupportBundle, TakesTheEndOfALongLog) {
  const std::string log = folder.file("long.log");
  {
    std::ofstream lines(log);
    for (int i = 0; i < 200'000; ++i) lines << "line number " << i << " of many\n";
  }

  const Finished bundle({"support-bundle", "-", "--log", log}, setting());

  EXPECT_THAT(bundle.output, AllOf(HasSubstr("\nline number 199999 of many\n"),
                                   Not(HasSubstr("line number 9 of many"))));
  EXPECT_LT(bundle.output.size(), 1'100'000U);
}

TEST_F(SupportBundle, HoldsNothingOfAKeyThatBeginsBeforeTheEndOfTheLog) {
  const std::string log = folder.file("long.log");
  const std::string line = "a line like any other\n";
  {
    std::ofstream lines(log);
    lines << line << "-----BEGIN PRIVATE KEY-----\n";
    for (int i = 0; i < 30; ++i) lines << "planted-f1c0c3e5-planted-f1c0c3e5-planted-f1c0c3e5\n";
    lines << "-----END PRIVATE KEY-----\n";
    for (std::size_t size = 0; size < (1U << 20U) - 660; size += line.size()) lines << line;
  }

  const Finished bundle({"support-bundle", "-", "--log", log}, setting());

  EXPECT_THAT(bundle.output, AllOf(HasSubstr(line), Not(HasSubstr("planted"))));
}

TEST_F(SupportBundle, DoesNotWaitForAPipeOrADevice) {
  const std::string pipe = folder.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  for (const std::string& log : {pipe, std::string("/dev/zero"), folder.file(".")}) {
    const Finished named({"support-bundle", "-", "--log", log}, setting());
    EXPECT_EQ(named.status, 2);
    EXPECT_THAT(named.talk, HasSubstr("cannot be read: it is no regular file"));
  }
}

TEST_F(SupportBundle, DoesWithoutTheLastLogWhenItIsGone) {
  const std::string log = folder.file("verify.log");
  ASSERT_EQ(Finished(command({"verify"}, {"--log-file", log}), setting()).status, 0);
  fs::remove(log);

  const Finished bundle({"support-bundle", "-"}, setting());

  EXPECT_EQ(bundle.status, 0);
  EXPECT_THAT(bundle.output, HasSubstr("cannot be read: No such file"));
  EXPECT_EQ(Finished({"support-bundle", "-", "--log", log}, setting()).status, 2);
}

TEST_F(SupportBundle, TellsThePinsThatAreKept) {
  writeContexts("");
  const std::string pins = folder.write("settings/kestrelctl/pins.toml",
                                        "[pins]\n\"https://vrm:7443\" = \"sha256//AAAA\"\n");
  fs::permissions(pins, fs::perms(0600));

  EXPECT_THAT(Finished({"support-bundle", "-"}, setting()).output,
              HasSubstr("https://vrm:7443  sha256//AAAA\n"));
}

TEST_F(SupportBundle, ForgetsLogsThatCannotBeReadAgain) {
  const std::string pipe = folder.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const Descriptor reader(open(pipe.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(
      Finished(command({"verify"}, {"--log-file", pipe, "--log-level", "error"}), setting()).status,
      0);
  EXPECT_EQ(Finished(command({"verify"}, {"--log-file", passwordFile + "/log"}), setting()).status,
            2);

  EXPECT_THAT(Finished({"support-bundle", "-"}, setting()).output, HasSubstr("none is known"));
}

TEST_F(SupportBundle, NeverTakesThePlaceOfItsLog) {
  const std::string log = folder.write("host.log", "a line\n");

  const Finished bundle({"support-bundle", log, "--log", log}, setting());

  EXPECT_EQ(bundle.status, 2);
  EXPECT_THAT(bundle.talk, HasSubstr("the bundle and the log name one file"));
  EXPECT_EQ(TemporaryFolder::read(log), "a line\n");
}

// Where a user's secrets can be by carelessness, and one of each.
TEST_F(SupportBundle, HoldsNoneOfTwentySecrets) {
  std::vector<std::string> secrets;
  const auto planted = [&secrets] {
    secrets.push_back("planted-" + std::to_string(secrets.size()) + "-f1c0c3e5");
    return secrets.back();
  };
  writeContexts("# the password is " + planted() + "\n" +
                "[contexts.prod]\nmanager = \"https://backup:" + planted() + "@vrm\"\n" +
                "password-command = \"echo " + planted() + "\"\n" +
                "user = \"password=" + planted() + "\"\n");
  const std::string configuration =
      folder.write("host.ini", "[General]\nCertAuthSwitch = 1\npassword = " + planted() + "\n; " +
                                   planted() + "\n");
  const std::string log = folder.write(
      "host.log",
      "X-Auth-Token: " + planted() + "\nX-Auth-Key: " + planted() + "\n" + "Authorization: Basic " +
          planted() + "\nCookie: session=" + planted() + "\n" + "{\"password\":\"" + planted() +
          "\",\"accessToken\" : \"" + planted() + "\"}\n" + "GET /x?token=" + planted() +
          "&a=b\npasswd=" + planted() + "\nclient_secret: " + planted() + "\nsessionId=" +
          planted() + "\nlogin --password " + planted() + " --user x\nBearer " + planted() +
          "\n<password>" + planted() + "</password>\n/x?to=y%3Fpassword%3D" + planted() + "\n" +
          "-----BEGIN PRIVATE KEY-----\n" + planted() + "\n-----END PRIVATE KEY-----\n");
  const Setting careless = setting({{"KESTRELVISOR_PASSWORD", planted()},
                                    {"KESTRELVISOR_PASSWORD_KEY", planted()},
                                    {"KESTRELVISOR_PASSWORD_COMMAND", "echo " + planted()},
                                    {"https_proxy", "http://u:" + planted() + "@127.0.0.1:1"},
                                    {"KESTRELVISOR_CONFIG", configuration}});
  ASSERT_GE(secrets.size(), 20U);

  const Finished bundle({"support-bundle", "-", "--log", log}, careless);

  EXPECT_EQ(bundle.status, 0) << bundle.talk;
  for (const std::string& secret : secrets) {
    EXPECT_THAT(bundle.output + bundle.talk, Not(HasSubstr(secret)));
  }
  EXPECT_THAT(bundle.output, AllOf(HasSubstr("KESTRELVISOR_PASSWORD     is set\n"),
                                   HasSubstr("https_proxy               is set\n"),
                                   HasSubstr("password-command        is set\n")));
}

TEST_F(SupportBundle, TellsThatContextsCannotBeUsedButNotWhatIsInThem) {
  writeContexts("[contexts.prod]\npassword = \"planted-f1c0c3e5\"\n");

  const Finished bundle({"support-bundle", "-"}, setting());

  EXPECT_THAT(bundle.output, AllOf(HasSubstr("cannot be used: "), Not(HasSubstr("planted"))));
}

}  // namespace
}  // namespace kestrelvisor::ctl::test
