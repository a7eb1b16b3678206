#include "kestrelctl/certificate_file.h"
#include "kestrelctl/failure.h"
#include "kestrelctl/file_replacement.h"
#include "tests/kestrelctl/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace kestrelvisor::ctl::test {
namespace {

int signalAtFsync = 0;  // arrives while a file is written; 0: none

}  // namespace
}  // namespace kestrelvisor::ctl::test

// In place of the system's, so that a signal can come at the worst moment.
extern "C" int fsync(int /*descriptor*/) {
  const int number = kestrelvisor::ctl::test::signalAtFsync;
  return number == 0 ? 0 : std::raise(number);
}

namespace kestrelvisor::ctl::test {
namespace {

using ::testing::HasSubstr;

template <class Action>
std::string complaintOf(Action action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(none)";
}

TEST(CertificateFile, ReadsEveryCertificate) {
  const Simulator one(managerOptions(true));
  const Simulator two(managerOptions(true));
  const std::string chain = one.certificatePem() + "a remark\n" + two.certificatePem();
  const TemporaryFolder folder;

  EXPECT_EQ(readCertificateFile(folder.write("chain.pem", chain)), chain);
}

TEST(CertificateFile, RefusesWhatHoldsNone) {
  const TemporaryFolder folder;
  for (const char* text :
       {"", "nothing", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"}) {
    const std::string file = folder.write("x.pem", text);
    EXPECT_THAT(complaintOf([&] { readCertificateFile(file); }),
                HasSubstr("holds no PEM certificate"));
  }
}

TEST(CertificateFile, RefusesADamagedOneBehindAGoodOne) {
  const Simulator manager(managerOptions(true));
  std::string damaged = manager.certificatePem();
  damaged[damaged.size() / 2] = '!';
  const TemporaryFolder folder;
  const std::string file = folder.write("chain.pem", manager.certificatePem() + damaged);

  EXPECT_THAT(complaintOf([&] { readCertificateFile(file); }), HasSubstr("cannot be read"));
}

TEST(CertificateFile, TellsWhyAFileCannotBeRead) {
  EXPECT_THAT(complaintOf([] { readCertificateFile("/nowhere/x.pem"); }),
              HasSubstr("No such file or directory"));
}

TEST(FileReplacement, ReplacesTheContentForTheOwnerAlone) {
  const TemporaryFolder folder;
  const std::string file = folder.write("x", "old");

  replaceFile(file, "new");

  EXPECT_EQ(TemporaryFolder::read(file), "new");
  struct stat status = {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777U, 0600U);
}

TEST(FileReplacement, LeavesNoTemporaryFileWhenItFails) {
  const TemporaryFolder folder;
  std::filesystem::create_directory(folder.file("x"));

  EXPECT_THAT(complaintOf([&] { replaceFile(folder.file("x"), "new"); }),
              HasSubstr("cannot be written"));

  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")), {}), 1);
}

TEST(FileReplacement, SignalWaitsUntilNothingIsLeftToTidyUp) {
  const TemporaryFolder folder;
  const std::string file = folder.write("x", "old");

  EXPECT_EXIT(
      {
        signalAtFsync = SIGTERM;
        replaceFile(file, "new");
      },
      ::testing::KilledBySignal(SIGTERM), "");

  EXPECT_EQ(TemporaryFolder::read(file), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")), {}), 1);
}

TEST(FileReplacement, IsCheckedBeforehand) {
  const TemporaryFolder folder;

  EXPECT_EQ(complaintOf([&] { checkReplaceable("--save", folder.file("new")); }), "(none)");
  EXPECT_THAT(complaintOf([&] { checkReplaceable("--save", folder.file("none/new")); }),
              HasSubstr("cannot write in the folder"));
  EXPECT_THAT(complaintOf([&] { checkReplaceable("--save", "/dev/null"); }),
              HasSubstr("not a regular file"));
  EXPECT_THAT(complaintOf([&] { checkReplaceable("--save", ""); }), HasSubstr("no file is named"));
}

TEST(Files, OfTwoOptionsMustNotBeOne) {
  const TemporaryFolder folder;
  const std::string file = folder.write("kept", "");
  const std::string again = folder.file("./kept");
  const std::string unborn = folder.file("new");
  std::filesystem::create_symlink("kept", folder.file("link"));
  const std::string link = folder.file("link");
  const std::string none;
  const auto complaint = [](const std::string& one, const std::string& other) {
    return complaintOf([&] { checkDistinct({{"--save", one}, {"--log-file", other}}); });
  };

  EXPECT_EQ(complaint(file, unborn), "(none)");
  EXPECT_EQ(complaint(none, none), "(none)");
  for (const std::string& name : {file, again, link}) {
    EXPECT_THAT(complaint(file, name), HasSubstr("--save and --log-file name one file"));
  }
  EXPECT_THAT(complaint(unborn, unborn), HasSubstr("name one file"));
}

TEST(FileCreation, IsCheckedBeforehand) {
  const TemporaryFolder folder;

  EXPECT_EQ(complaintOf([&] { checkCreatable("--new-key", folder.file("new")); }), "(none)");
  EXPECT_THAT(complaintOf([&] { checkCreatable("--new-key", folder.write("x", "old")); }),
              HasSubstr("is there already"));
  EXPECT_THAT(complaintOf([&] { checkCreatable("--new-key", folder.file("none/new")); }),
              HasSubstr("cannot write in the folder"));
}

TEST(FileCreation, RefusesAFileThatIsThere) {
  const TemporaryFolder folder;
  const std::string file = folder.write("x", "old");

  EXPECT_THAT(complaintOf([&] { createFile(file, "new"); }), HasSubstr("File exists"));

  EXPECT_EQ(TemporaryFolder::read(file), "old");
}

}  // namespace
}  // namespace kestrelvisor::ctl::test
