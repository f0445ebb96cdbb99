// What a program of the player, without the updater's elevation, can plant
// in the game's folders: a journal, or a link that leads out of the
// installation. The updater acts on neither: a journal that an elevated
// updater did not write (another owner, others may change it, a second
// name) is set aside and changes nothing, whatever it names; one that names
// anything outside the game's folders is set aside even when its owner
// looks right; and no write goes through a link. On this bench the
// elevated updater is the process's user (root) and the player another.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/runs/update_run_bench.h"
#include "update/recover_update.h"
#include "update/update_journal.h"

namespace update_run_test {
namespace {

const Message kWriteFailed{"ファイルの書き込みに失敗しました", kErrorBox};

// One record of a planted journal: a target ('T', attributes of an existing
// file unless `missing`), staged ('S') or kept ('K') name of target
// `index`, a folder ('F'), or the end of the replace ('R').
struct Record {
  char kind;
  std::string path;  // UTF-8 DOS path
  int index = 0;
  bool missing = false;
};

struct PlantedCase {
  const char* what;
  std::vector<Record> records;
};

std::ostream& operator<<(std::ostream& out, const PlantedCase& c) { return out << c.what; }

// Who wrote a planted journal: a program of the player (its file, of its
// user), or, as only an administrator could, an elevated updater.
enum class Writer { kPlayer, kUpdater };
constexpr uid_t kPlayerUser = 1000;

std::ostream& operator<<(std::ostream& out, Writer w) {
  return out << (w == Writer::kPlayer ? "written by the player" : "written as the updater");
}

class PlantedFiles : public UpdateRunTest {
 protected:
  void SetUp() override {
    UpdateRunTest::SetUp();
    // A system folder the player cannot write, and the player's own files.
    Install({{"Windows/", "", 0},
             {"Windows/System32/", "", 0},
             {"Windows/System32/empty/", "", 0},
             {"Windows/System32/victim.dll", "system", kOldTime},
             {"game/evil.dll", "evil", kOldTime},
             {"game/a.dat", "a", kOldTime},
             {"game/save.dat", "player's save", kOldTime},
             {"game/new.dat", "old", kOldTime},
             // What planted journals inside the game point at: the
             // attacker's "staged" file, and a "copy folder" whose merge
             // would write through a link below the copied folder.
             {"game/~upd2.tmp", "attacker", kOldTime},
             {"game/~upd0.tmp/", "", 0},
             {"game/~upd0.tmp/video/", "", 0},
             {"game/~upd0.tmp/video/sub/", "", 0},
             {"game/~upd0.tmp/video/sub/victim.dll", "attacker", kOldTime},
             {"game/video/", "", 0}});
    chmod((DriveC() + "/Windows/System32/victim.dll").c_str(), 0444);
    ASSERT_EQ(0, symlink("../Windows/System32", (DriveC() + "/game/link").c_str()));
    ASSERT_EQ(0, symlink("../../Windows/System32", (DriveC() + "/game/video/sub").c_str()));
  }

  std::string JournalHostPath() const { return DriveC() + "/game/~UPD.JNL"; }

  void Plant(const std::vector<Record>& records, Writer writer = Writer::kPlayer) {
    win::Handle journal = CreateJournal();
    ASSERT_NE(win::InvalidHandle(), journal);
    for (const Record& r : records) {
      const std::string path = Sjis(r.path);
      switch (r.kind) {
        case 'T': {
          TargetRecord target{};
          CopyText(target.target, kPathSize, path.c_str());
          target.attributes = r.missing ? win::kInvalidFileAttributes : win::kAttributeNormal;
          ASSERT_TRUE(JournalTarget(journal, r.index, target));
          break;
        }
        case 'S': ASSERT_TRUE(JournalStaged(journal, r.index, path.c_str())); break;
        case 'K': ASSERT_TRUE(JournalOldFileName(journal, r.index, path.c_str())); break;
        case 'F': ASSERT_TRUE(JournalFolder(journal, path.c_str())); break;
        case 'G': ASSERT_TRUE(JournalCopyFolder(journal, path.c_str())); break;
        case 'M': ASSERT_TRUE(JournalCopiedFolder(journal, path.c_str())); break;
        case 'R': ASSERT_TRUE(JournalCommitted(journal)); break;
      }
    }
    ASSERT_TRUE(FlushJournal(journal));  // every record on the disk
    systemFunctions.CloseHandle(journal);
    if (writer == Writer::kPlayer) {
      ASSERT_EQ(0, chown(JournalHostPath().c_str(), kPlayerUser, kPlayerUser));
      ASSERT_EQ(0, chmod(JournalHostPath().c_str(), 0644));
    }
  }

  // Every file, folder and link under C:\, links not followed: content and
  // permission bits, or where a link points.
  std::map<std::string, std::string> Disk(const std::string& relative = "") const {
    std::map<std::string, std::string> tree;
    Walk(relative, &tree);
    return tree;
  }

  void Walk(const std::string& relative, std::map<std::string, std::string>* tree) const {
    DIR* dir = opendir((DriveC() + "/" + relative).c_str());
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = relative + name;
      const std::string host = DriveC() + "/" + path;
      struct stat st;
      ASSERT_EQ(0, lstat(host.c_str(), &st));
      if (S_ISLNK(st.st_mode)) {
        char target[512] = {};
        ASSERT_GT(readlink(host.c_str(), target, sizeof target - 1), 0);
        (*tree)[path] = std::string("link to ") + target;
      } else if (S_ISDIR(st.st_mode)) {
        (*tree)[path + "/"] = "folder";
        Walk(path + "/", tree);
      } else {
        (*tree)[path] = ReadHostFile(host) + " mode " + std::to_string(st.st_mode & 0777);
      }
    }
    closedir(dir);
  }
};

class PlantedJournal : public PlantedFiles,
                       public ::testing::WithParamInterface<std::tuple<PlantedCase, Writer>> {};

// The start after the journal was planted changes nothing but the journal's
// name, and the update that follows completes.
TEST_P(PlantedJournal, IsSetAsideAndChangesNothing) {
  Plant(std::get<0>(GetParam()).records, std::get<1>(GetParam()));
  std::map<std::string, std::string> before = Disk();
  const std::string journal = before["game/~UPD.JNL"];
  before.erase("game/~UPD.JNL");
  before["game/~UPD.BAD"] = journal;

  RecoverInterruptedUpdate();

  EXPECT_EQ(before, Disk());
  EXPECT_TRUE(messages.empty());

  UseUpdateLines("UpdateFile00=new.dat\r\n");
  RunUpdate(dialog_);
  ExpectComplete();
  EXPECT_EQ("new data", ReadHostFile(DriveC() + "/game/new.dat"));
  EXPECT_FALSE(HostFileExists(DriveC() + "/game/~UPD.JNL"));
}

// Journals that name only the game's folders, as a real run's do: acted on
// when an elevated updater wrote them, so set aside only for their writer.
INSTANTIATE_TEST_SUITE_P(
    InsideTheGame, PlantedJournal,
    ::testing::Combine(
        ::testing::Values(
            PlantedCase{"the attacker's file committed over a game file",
                        {{'T', "C:\\game\\a.dat"},
                         {'S', "C:\\game\\~upd2.tmp"},
                         {'K', "C:\\game\\~upd1.tmp"},
                         {'R', ""}}},
            PlantedCase{
                "a copied folder merged from a planted copy folder",
                {{'G', "C:\\game\\~upd0.tmp"}, {'M', "C:\\game\\~upd0.tmp\\video"}, {'R', ""}}},
            PlantedCase{"a game file undone as a new one", {{'T', "C:\\game\\a.dat", 0, true}}}),
        ::testing::Values(Writer::kPlayer)));

// Journals that name anything outside the game's folders: never acted on,
// whoever wrote them.
INSTANTIATE_TEST_SUITE_P(
    Journals, PlantedJournal,
    ::testing::Combine(
        ::testing::Values(
            PlantedCase{"a kept file of the attacker's put back over a system file",
                        {{'T', "C:\\Windows\\System32\\victim.dll"},
                         {'S', "C:\\Windows\\System32\\~upd0.tmp"},
                         {'K', "C:\\game\\evil.dll"}}},
            PlantedCase{"a target that climbs out of the installation",
                        {{'T', "C:\\game\\..\\Windows\\System32\\victim.dll"},
                         {'S', "C:\\game\\..\\Windows\\System32\\~upd0.tmp"},
                         {'K', "C:\\game\\..\\Windows\\System32\\~upd1.tmp"}}},
            PlantedCase{
                "a finished run whose kept file is a system file",
                {{'T', "C:\\game\\a.dat"}, {'K', "C:\\Windows\\System32\\victim.dll"}, {'R', ""}}},
            PlantedCase{"a kept file that is not of the run's naming",
                        {{'T', "C:\\game\\a.dat"}, {'K', "C:\\game\\save.dat"}, {'R', ""}}},
            PlantedCase{"a staged file that is not of the run's naming",
                        {{'T', "C:\\game\\a.dat", 0, true}, {'S', "C:\\game\\evil.dll"}}},
            PlantedCase{"a new file to remove outside the installation",
                        {{'T', "C:\\Windows\\System32\\victim.dll", 0, true},
                         {'S', "C:\\Windows\\System32\\~upd0.tmp"}}},
            PlantedCase{"a folder to remove outside the installation",
                        {{'F', "C:\\Windows\\System32\\empty"}}},
            PlantedCase{"a target reached through a link",
                        {{'T', "C:\\game\\link\\victim.dll"},
                         {'S', "C:\\game\\link\\~upd0.tmp"},
                         {'K', "C:\\game\\~upd1.tmp"}}},
            PlantedCase{"a staged name in another folder than its target",
                        {{'T', "C:\\game\\a.dat", 0, true}, {'S', "C:\\save\\~upd0.tmp"}}},
            // Undone, a copy folder is removed with everything in it.
            PlantedCase{"a system folder as the copy folder", {{'G', "C:\\Windows\\System32"}}},
            PlantedCase{"a copy folder not of the run's naming", {{'G', "C:\\game\\link"}}},
            PlantedCase{"a copy folder reached through a link",
                        {{'G', "C:\\game\\link\\~upd0.tmp"}}},
            // Finished, a copied folder is merged into the installation.
            PlantedCase{"a copied folder outside the copy folder",
                        {{'G', "C:\\game\\~upd0.tmp"}, {'M', "C:\\Windows\\System32"}, {'R', ""}}},
            PlantedCase{"a copied folder that climbs out of the copy folder",
                        {{'G', "C:\\game\\~upd0.tmp"},
                         {'M', "C:\\game\\~upd0.tmp\\..\\..\\Windows"},
                         {'R', ""}}}),
        ::testing::Values(Writer::kPlayer, Writer::kUpdater)));

TEST_F(PlantedFiles, AJournalThatIsALinkIsNotReadThroughAndIsSetAside) {
  WriteHostFile(DriveC() + "/Windows/System32/real.log", "system log");
  ASSERT_EQ(0, symlink("../Windows/System32/real.log", (DriveC() + "/game/~UPD.JNL").c_str()));
  std::map<std::string, std::string> before = Disk();
  before.erase("game/~UPD.JNL");
  before["game/~UPD.BAD"] = "link to ../Windows/System32/real.log";

  RecoverInterruptedUpdate();

  EXPECT_EQ(before, Disk());
}

// A journal of the updater's own user that somebody else could have
// changed since, or that is another name of a file made elsewhere, is not
// proof of an elevated run either.
TEST_F(PlantedFiles, AJournalThatOthersCouldChangeIsSetAside) {
  const struct {
    const char* what;
    std::function<int(const std::string&)> loosen;
  } cases[] = {
      {"any user may write it", [](const std::string& p) { return chmod(p.c_str(), 0606); }},
      {"its group may write it", [](const std::string& p) { return chmod(p.c_str(), 0620); }},
      {"it has a second name",
       [](const std::string& p) { return link(p.c_str(), (p + ".second").c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plant({{'T', "C:\\game\\a.dat"},
           {'S', "C:\\game\\~upd2.tmp"},
           {'K', "C:\\game\\~upd1.tmp"},
           {'R', ""}},
          Writer::kUpdater);
    ASSERT_EQ(0, c.loosen(JournalHostPath()));

    EXPECT_TRUE(RecoverInterruptedUpdate());

    EXPECT_EQ("a", ReadHostFile(DriveC() + "/game/a.dat"));
    EXPECT_EQ("attacker", ReadHostFile(DriveC() + "/game/~upd2.tmp"));
    EXPECT_FALSE(HostFileExists(JournalHostPath()));
    EXPECT_TRUE(HostFileExists(DriveC() + "/game/~UPD.BAD"));
    unlink((JournalHostPath() + ".second").c_str());
  }
}

// Whatever stands at the journal's name and at the set-aside name (a file,
// a folder with or without files, a link), the journal's name is free
// afterwards, nothing is followed or lost, and the next run makes its
// journal.
TEST_F(PlantedFiles, NothingAtEitherNameBlocksTheNextRun) {
  using Make = std::function<void(const std::string&)>;
  const Make file = [](const std::string& p) { WriteHostFile(p, "planted"); };
  const Make readOnly = [](const std::string& p) {
    WriteHostFile(p, "planted");
    chmod(p.c_str(), 0444);
  };
  const Make emptyFolder = [](const std::string& p) { mkdir(p.c_str(), 0755); };
  const Make fullFolder = [](const std::string& p) {
    mkdir(p.c_str(), 0755);
    WriteHostFile(p + "/inside.txt", "kept");
  };
  const Make fileLink = [this](const std::string& p) {
    symlink((DriveC() + "/Windows/System32/victim.dll").c_str(), p.c_str());
  };
  const Make folderLink = [this](const std::string& p) {
    symlink((DriveC() + "/Windows/System32").c_str(), p.c_str());
  };
  const std::pair<const char*, Make> journals[] = {{"a file", file},
                                                   {"an empty folder", emptyFolder},
                                                   {"a folder with a file", fullFolder},
                                                   {"a link to a file", fileLink},
                                                   {"a link to a folder", folderLink}};
  const std::pair<const char*, Make> setAside[] = {{"nothing", nullptr},
                                                   {"a file", file},
                                                   {"a read-only file", readOnly},
                                                   {"an empty folder", emptyFolder},
                                                   {"a folder with a file", fullFolder},
                                                   {"a link to a file", fileLink},
                                                   {"a link to a folder", folderLink}};
  const std::map<std::string, std::string> outside = Disk("Windows/");
  for (const auto& [journalWhat, makeJournal] : journals) {
    for (const auto& [asideWhat, makeAside] : setAside) {
      SCOPED_TRACE(std::string("journal: ") + journalWhat + ", set-aside name: " + asideWhat);
      ASSERT_EQ(0, system(("rm -rf '" + DriveC() + "/game/'~UPD*").c_str()));
      makeJournal(JournalHostPath());
      if (makeAside) makeAside(DriveC() + "/game/~UPD.BAD");
      const auto keptFiles = [this] {
        int count = 0;
        for (const auto& [path, what] : Disk("game/")) count += what.rfind("kept", 0) == 0;
        return count;
      };
      const int kept = keptFiles();

      EXPECT_TRUE(RecoverInterruptedUpdate());

      struct stat st;
      EXPECT_NE(0, lstat(JournalHostPath().c_str(), &st));
      EXPECT_EQ(outside, Disk("Windows/"));
      // A folder is moved aside, not emptied: its files are still there.
      EXPECT_EQ(kept, keptFiles());
      win::Handle journal = CreateJournal();
      EXPECT_NE(win::InvalidHandle(), journal);
      EXPECT_TRUE(DeleteJournal(journal));
    }
  }
}

TEST_F(PlantedFiles, ARunOfTheGamesOwnInTheDataFolderIsStillUndone) {
  Install({{"save/s.dat", "new s", kEntryTime}, {"save/~upd1.tmp", "old s", kOldTime}});
  Plant({{'T', "C:\\save\\s.dat"}, {'S', "C:\\save\\~upd0.tmp"}, {'K', "C:\\save\\~upd1.tmp"}},
        Writer::kUpdater);

  RecoverInterruptedUpdate();

  EXPECT_EQ("old s", ReadHostFile(DriveC() + "/save/s.dat"));
  EXPECT_FALSE(HostFileExists(DriveC() + "/save/~upd1.tmp"));
  EXPECT_FALSE(HostFileExists(DriveC() + "/game/~UPD.JNL"));
  EXPECT_FALSE(HostFileExists(DriveC() + "/game/~UPD.BAD"));
}

// A link inside the installation, made before the run (or while it
// waits): the run writes nothing through it and nothing outside changes.
struct LinkCase {
  const char* what;
  std::string link;    // host path under C:, relative
  std::string target;  // what the link points to
  std::string ini;
  std::vector<Message> messages;
  const char* dataFolder = "";
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.what; }

class LinkInTheInstallation : public PlantedFiles,
                              public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkInTheInstallation, IsNotWrittenThrough) {
  const LinkCase& c = GetParam();
  ASSERT_EQ(0, symlink(c.target.c_str(), (DriveC() + "/" + c.link).c_str()));
  CopyText(updaterState.dataFolder, kPathSize, c.dataFolder);
  UseUpdateLines(c.ini);
  const std::map<std::string, std::string> outside = Disk("Windows/");

  RunUpdate(dialog_);

  EXPECT_EQ(outside, Disk("Windows/"));
  EXPECT_EQ(InSjis(c.messages), Messages());
  ExpectFailed();
  EXPECT_FALSE(HostFileExists(DriveC() + "/game/~UPD.JNL"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkInTheInstallation,
    ::testing::Values(
        LinkCase{"a folder on the way",
                 "game/sub",
                 "../Windows/System32",
                 "UpdateFile00=sub\\new.dat\r\n",
                 {kWriteFailed}},
        LinkCase{"the target itself",
                 "game/opt.dat",
                 "../Windows/System32/victim.dll",
                 "UpdateFile00=u,opt.dat\r\n",
                 {kWriteFailed}},
        LinkCase{"the target of a kept-content item",
                 "save/save.dat",
                 "../Windows/System32/victim.dll",
                 "UpdateFile00=d,save.dat\r\n",
                 {kWriteFailed}},
        LinkCase{"the data folder",
                 "game/data",
                 "../Windows/System32",
                 "UpdateFile00=new.dat\r\n",
                 {kWriteFailed},
                 "data"},
        LinkCase{"the landing folder of a copy from the disc",
                 "game/movie",
                 "../Windows/System32",
                 "CopyFile00=1:movie\r\n",
                 {{"SETUP.INI : \"movie\" のコピーに失敗しました", win::kMbIconError}}},
        LinkCase{"the destination of a file copied from the disc",
                 "game/readme.txt",
                 "../Windows/System32/victim.dll",
                 "CopyFile00=1:readme.txt\r\n",
                 {{"SETUP.INI : \"readme.txt\" のコピーに失敗しました", win::kMbIconError}}}));

}  // namespace
}  // namespace update_run_test
