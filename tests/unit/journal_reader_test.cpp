// Reading the update journal back. Any program of the player can leave a
// ~UPD.JNL, so besides what the run writes (read back field by field) a
// journal is checked against every way it can be cut short or damaged, and
// against records that make no sense. Journals are built here as text with
// their own checksums.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/system_functions.h"
#include "core/text_format.h"
#include "core/updater_state.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_platform.h"
#include "update/update_journal.h"
#include "update/update_plan.h"

static void PrintTo(JournalReading reading, std::ostream* os) {
  *os << (reading == JournalReading::kRead      ? "kRead"
          : reading == JournalReading::kNotOurs ? "kNotOurs"
                                                : "kFailed");
}

namespace {

constexpr size_t kLargestJournal = 0x10000;

uint32_t Fnv1a(const std::string& bytes) {
  uint32_t sum = 0x811c9dc5u;
  for (unsigned char c : bytes) sum = (sum ^ c) * 0x01000193u;
  return sum;
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", unsigned(value));
  return text;
}

std::string LineWith(const std::string& body, const std::string& checksum) {
  return body + "\t" + checksum + "\r\n";
}

// A sound line: "<body>\t<checksum>\r\n".
std::string Line(const std::string& body) { return LineWith(body, Hex8(Fnv1a(body))); }

// A line whose checksum does not fit its body.
std::string Damaged(const std::string& body) { return LineWith(body, Hex8(Fnv1a(body) ^ 0x100)); }

// The header, then `records` as sound lines.
std::string Journal(const std::vector<std::string>& records) {
  std::string text = Line("UPDJ 2");
  for (const std::string& record : records) text += Line(record);
  return text;
}

std::vector<std::string> First(const std::vector<std::string>& records, size_t count) {
  return {records.begin(), records.begin() + count};
}

// `stem`, filled with `fill` to `length` bytes.
std::string Sized(std::string stem, size_t length, char fill = 'p') {
  stem.resize(length, fill);
  return stem;
}

// `stem`, filled to `length` bytes that end in a two-byte character whose
// second byte is a backslash.
std::string SizedSjis(const std::string& stem, size_t length) {
  return Sized(stem, length - 6) + "\x83\x5c.dat";
}

std::string TargetLine(int index, const std::string& path) {
  return "T " + std::to_string(index) +
         " 00000020 1 01d9abcd12345677 01d9abcd12345678 01d9abcd12345679 " + path;
}

std::vector<std::string> Targets(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(TargetLine(i, "C:\\game\\t" + std::to_string(i) + ".dat"));
  }
  return records;
}

const char kWritten0[] = "W 0 1 0000000000000005 01d9abcd1234567a";
const char kCopyFolderRecord[] = "G C:\\game\\~upd9.tmp";

// A run that committed, as its records stand on the disk.
const std::vector<std::string> kCommittedRun = {"F C:\\game\\data",
                                                TargetLine(0, "C:\\game\\\x83\x5c.dat"),
                                                "S 0 C:\\game\\~upd0.tmp",
                                                "K 0 C:\\game\\~upd1.tmp",
                                                kWritten0,
                                                "C"};

// A path field as text, at most kPathSize bytes (all of them when it has no
// NUL, which then shows as a difference).
std::string Field(const char* text) { return std::string(text, strnlen(text, kPathSize)); }

void ExpectSamePlan(const UpdatePlan& expected, const UpdatePlan& read) {
  ASSERT_EQ(expected.targetCount, read.targetCount);
  for (int i = 0; i < expected.targetCount; ++i) {
    SCOPED_TRACE("target " + std::to_string(i));
    const TargetRecord& e = expected.targets[i];
    const TargetRecord& r = read.targets[i];
    EXPECT_EQ(Field(e.target), Field(r.target));
    EXPECT_EQ(e.attributes, r.attributes);
    EXPECT_EQ(e.timesKnown, r.timesKnown);
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(win::ToUint64(e.times[t]), win::ToUint64(r.times[t])) << "time " << t;
    }
    EXPECT_EQ(Field(e.staged), Field(r.staged));
    EXPECT_EQ(Field(e.oldFileName), Field(r.oldFileName));
    EXPECT_EQ(e.written, r.written);
    EXPECT_EQ(e.writtenSize, r.writtenSize);
    EXPECT_EQ(win::ToUint64(e.writtenTime), win::ToUint64(r.writtenTime));
    EXPECT_EQ(e.hasNewTime, r.hasNewTime);
    EXPECT_EQ(win::ToUint64(e.newTime), win::ToUint64(r.newTime));
  }
  ASSERT_EQ(expected.folderCount, read.folderCount);
  for (int i = 0; i < expected.folderCount; ++i) {
    EXPECT_EQ(Field(expected.folders[i]), Field(read.folders[i]));
    EXPECT_EQ(expected.folderMade[i], read.folderMade[i]);
  }
  EXPECT_EQ(Field(expected.copyFolder), Field(read.copyFolder));
  ASSERT_EQ(expected.copiedFolderCount, read.copiedFolderCount);
  for (int i = 0; i < expected.copiedFolderCount; ++i) {
    EXPECT_EQ(Field(expected.copiedFolders[i]), Field(read.copiedFolders[i]));
  }
  EXPECT_EQ(expected.committed, read.committed);
  EXPECT_EQ(expected.undone, read.undone);
  EXPECT_EQ(expected.placed, read.placed);
  EXPECT_EQ(expected.merged, read.merged);
}

class JournalReader : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    ResolveTables();
    ASSERT_EQ(0, mkdir((DriveC() + "/game").c_str(), 0777));
    CopyText(updaterState.instPath, kPathSize, "C:\\game");
  }

  void Write(const std::string& bytes) { WriteHostFile(DriveC() + "/game/~UPD.JNL", bytes); }

  win::Handle Open() {
    char path[kPathSize];
    JournalPath(path);
    return systemFunctions.CreateFileA(path, win::kGenericRead, 0, nullptr, win::kOpenExisting,
                                       win::kAttributeNormal, nullptr);
  }

  // Reads the journal on the disk into `plan`, which holds garbage before.
  JournalReading ReadBack(UpdatePlan* plan) {
    win::Handle journal = Open();
    EXPECT_NE(win::InvalidHandle(), journal);
    std::memset(static_cast<void*>(plan), 0x5a, sizeof *plan);
    const JournalReading reading = ReadJournal(journal, plan);
    systemFunctions.CloseHandle(journal);
    return reading;
  }

  JournalReading Read(const std::string& bytes, UpdatePlan* plan) {
    Write(bytes);
    return ReadBack(plan);
  }

  // The plans of the first 0, 1, ... records of the sound journal of
  // `records`.
  std::vector<std::unique_ptr<UpdatePlan>> PlansOfFirst(const std::vector<std::string>& records) {
    std::vector<std::unique_ptr<UpdatePlan>> plans;
    for (size_t count = 0; count <= records.size(); ++count) {
      plans.push_back(std::make_unique<UpdatePlan>());
      EXPECT_EQ(JournalReading::kRead, Read(Journal(First(records, count)), plans.back().get()));
    }
    return plans;
  }

  std::unique_ptr<UpdatePlan> plan_ = std::make_unique<UpdatePlan>();
};

// What the run writes is read back whole, however the run ended.

struct Ending {
  const char* name;
  bool committed;
  bool undone;  // written after C, or after a C that may not have reached the disk
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class JournalRoundTrip : public JournalReader, public ::testing::WithParamInterface<Ending> {};

TEST_P(JournalRoundTrip, ReadsBackEveryFieldTheRunWrote) {
  auto expected = std::make_unique<UpdatePlan>();
  UpdatePlan& e = *expected;
  win::Handle journal = CreateJournal();
  ASSERT_NE(win::InvalidHandle(), journal);

  // Two folders, one recorded again after a failed try.
  const std::string folders[] = {SizedSjis("C:\\game\\folder", 259), "C:\\game\\\x83\x5c"};
  for (const std::string& folder : {folders[0], folders[1], folders[0]}) {
    ASSERT_TRUE(JournalFolder(journal, folder.c_str()));
  }
  for (int i = 0; i < 2; ++i) {
    CopyText(e.folders[i], kPathSize, folders[i].c_str());
    e.folderMade[i] = true;
  }
  e.folderCount = 2;

  // As many targets as the plan holds: files that were there and files that
  // were not, with and without their times, staged or not, long and short
  // paths.
  for (int i = 0; i < kMaxPlanTargets; ++i) {
    TargetRecord& r = e.targets[i];
    const std::string n = std::to_string(i);
    const bool missing = i % 5 == 1;
    const bool staged = i % 4 != 3;
    CopyText(
        r.target, kPathSize,
        (i % 2 ? SizedSjis("C:\\game\\t" + n, 259) : "C:\\game\\\x83\x5c" + n + ".dat").c_str());
    r.attributes = missing ? win::kInvalidFileAttributes : 0x2000u + win::Dword(i);
    r.timesKnown = !missing && i % 3 != 0;
    for (int t = 0; t < 3; ++t) {
      r.times[t] = win::ToFileTime(r.timesKnown ? 0xF1D9ABCD12340000ull + (i << 8) + t : 0);
    }
    ASSERT_TRUE(JournalTarget(journal, i, r));
    if (staged) {
      CopyText(r.staged, kPathSize,
               (i % 2 ? SizedSjis("C:\\game\\s" + n, 259) : "C:\\game\\~upd" + n + ".tmp").c_str());
      ASSERT_TRUE(JournalStaged(journal, i, r.staged));
      r.written = true;
      r.writtenSize = (uint64_t(i) << 33) | 0x5a;
      r.writtenTime = r.newTime = win::ToFileTime(0x81D9ABCD00000000ull + uint64_t(i));
      r.hasNewTime = i % 2 == 0;
    }
  }
  e.targetCount = kMaxPlanTargets;
  for (int i = 0; i < kMaxPlanTargets; ++i) {
    TargetRecord& r = e.targets[i];
    if (r.staged[0] == '\0' || r.attributes == win::kInvalidFileAttributes) continue;
    const std::string n = std::to_string(i);
    CopyText(r.oldFileName, kPathSize,
             (i % 2 ? SizedSjis("C:\\game\\k" + n, 259) : "C:\\game\\~old" + n + ".tmp").c_str());
    ASSERT_TRUE(JournalOldFileName(journal, i, r.oldFileName));
  }

  // The copy folder and as many copied folders as the plan holds, one
  // copied twice.
  CopyText(e.copyFolder, kPathSize, "C:\\game\\~upd99.tmp");
  ASSERT_TRUE(JournalCopyFolder(journal, e.copyFolder));
  for (int i = 0; i < kMaxCopyLines; ++i) {
    const std::string folder = std::string(e.copyFolder) + "\\m" + std::to_string(i);
    CopyText(e.copiedFolders[i], kPathSize,
             (i == kMaxCopyLines - 1 ? SizedSjis(folder, 259) : folder).c_str());
    ASSERT_TRUE(JournalCopiedFolder(journal, e.copiedFolders[i]));
  }
  ASSERT_TRUE(JournalCopiedFolder(journal, e.copiedFolders[0]));
  e.copiedFolderCount = kMaxCopyLines;

  for (int i = 0; i < kMaxPlanTargets; ++i) {
    ASSERT_TRUE(!e.targets[i].written || JournalWritten(journal, i, e.targets[i]));
  }
  e.committed = GetParam().committed;
  e.undone = GetParam().undone;
  ASSERT_TRUE(!e.committed || JournalCommitted(journal));
  ASSERT_TRUE(!e.undone || JournalUndone(journal));
  ASSERT_TRUE(FlushJournal(journal));
  systemFunctions.CloseHandle(journal);

  ASSERT_EQ(JournalReading::kRead, ReadBack(plan_.get()));
  ExpectSamePlan(e, *plan_);
}

INSTANTIATE_TEST_SUITE_P(JournalReader, JournalRoundTrip,
                         ::testing::Values(Ending{"KilledWhileStaging", false, false},
                                           Ending{"Committed", true, false},
                                           Ending{"GaveUpAfterCommitting", true, true},
                                           Ending{"GaveUpWhileCommitting", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A crash leaves only the last records cut short or damaged: the records
// before them are read, the rest left out.

TEST_F(JournalReader, KeepsTheWholeRecordsBeforeACutOrZeroedEnd) {
  const std::string full = Journal(kCommittedRun);
  const auto plans = PlansOfFirst(kCommittedRun);
  // Where the line of the first 0, 1, ... records ends.
  std::vector<size_t> ends;
  for (size_t count = 0; count <= kCommittedRun.size(); ++count) {
    ends.push_back(Journal(First(kCommittedRun, count)).size());
  }
  // The file ends at `length`, or zeros follow it (as a power cut leaves a
  // file whose size reached the disk before its bytes).
  for (size_t length = 0; length < full.size() && !HasFailure(); ++length) {
    size_t whole = 0;
    while (whole + 1 < ends.size() && ends[whole + 1] <= length) ++whole;
    std::string zeroed = full;
    std::fill(zeroed.begin() + length, zeroed.end(), '\0');
    for (const std::string& text : {full.substr(0, length), zeroed}) {
      SCOPED_TRACE("length " + std::to_string(length) + (text == zeroed ? ", zeros after" : ""));
      ASSERT_EQ(JournalReading::kRead, Read(text, plan_.get()));
      ExpectSamePlan(*plans[whole], *plan_);
    }
  }
}

TEST_F(JournalReader, LeavesOutALastLineDamagedAnywhere) {
  const std::string full = Journal(kCommittedRun);
  const auto plans = PlansOfFirst(kCommittedRun);
  const size_t lastLine = Journal(First(kCommittedRun, kCommittedRun.size() - 1)).size();
  for (size_t i = lastLine; i < full.size() && !HasFailure(); ++i) {
    for (char damage : {'\0', char(full[i] ^ 1)}) {
      SCOPED_TRACE("byte " + std::to_string(i) + " set to " + std::to_string(int(damage)));
      std::string text = full;
      text[i] = damage;
      ASSERT_EQ(JournalReading::kRead, Read(text, plan_.get()));
      ExpectSamePlan(*plans[kCommittedRun.size() - 1], *plan_);
      EXPECT_FALSE(plan_->committed);
    }
  }
}

// Damage with a sound line after it is not what a crash leaves: the journal
// is not acted on, however little is damaged.
TEST_F(JournalReader, IsNotOursWhenADamagedLineHasASoundOneAfterIt) {
  const std::string full = Journal(kCommittedRun);
  // The header and every record but the last two, so that a sound line
  // follows also where the damage joins a line to the next.
  const size_t end = Journal(First(kCommittedRun, kCommittedRun.size() - 2)).size();
  for (size_t i = 0; i < end && !HasFailure(); ++i) {
    for (char damage : {'\0', char(full[i] ^ 1)}) {
      SCOPED_TRACE("byte " + std::to_string(i) + " set to " + std::to_string(int(damage)));
      std::string text = full;
      text[i] = damage;
      EXPECT_EQ(JournalReading::kNotOurs, Read(text, plan_.get()));
    }
  }
}

// Whole journals: the header, and damage of more than one line.
struct TextCase {
  const char* name;
  std::string text;
  JournalReading expected;
  size_t recordsRead;  // of kCommittedRun, when read
};

void PrintTo(const TextCase& journal, std::ostream* os) { *os << journal.name; }

class JournalTexts : public JournalReader, public ::testing::WithParamInterface<TextCase> {};

TEST_P(JournalTexts, ReadsOnlyWhatACrashCanLeave) {
  ASSERT_EQ(GetParam().expected, Read(GetParam().text, plan_.get()));
  if (GetParam().expected == JournalReading::kRead) {
    auto expected = std::make_unique<UpdatePlan>();
    ASSERT_EQ(JournalReading::kRead,
              Read(Journal(First(kCommittedRun, GetParam().recordsRead)), expected.get()));
    ExpectSamePlan(*expected, *plan_);
  }
}

std::string SoundFirst(size_t count) { return Journal(First(kCommittedRun, count)); }

const std::string kFolderLine = Line(kCommittedRun[0]);

INSTANTIATE_TEST_SUITE_P(
    JournalReader, JournalTexts,
    ::testing::Values(
        TextCase{"OlderVersion", Line("UPDJ 1") + kFolderLine, JournalReading::kNotOurs, 0},
        TextCase{"NewerVersion", Line("UPDJ 3") + kFolderLine, JournalReading::kNotOurs, 0},
        TextCase{"HeaderAloneOfAnotherVersion", Line("UPDJ 3"), JournalReading::kNotOurs, 0},
        TextCase{"HeaderWithTextAfter", Line("UPDJ 2 ") + kFolderLine, JournalReading::kNotOurs, 0},
        TextCase{"NoHeader", kFolderLine + Line("C"), JournalReading::kNotOurs, 0},
        TextCase{"HeaderWithABadChecksum", Damaged("UPDJ 2") + kFolderLine,
                 JournalReading::kNotOurs, 0},
        TextCase{"HeaderAloneWithABadChecksum", Damaged("UPDJ 2"), JournalReading::kNotOurs, 0},
        TextCase{"HeaderTwice", Journal({"UPDJ 2"}), JournalReading::kNotOurs, 0},
        TextCase{"TwoDamagedLinesAtTheEnd",
                 SoundFirst(4) + Damaged(kCommittedRun[4]) + Damaged(kCommittedRun[5]),
                 JournalReading::kRead, 4},
        TextCase{"DamagedLineThenACutRecord",
                 SoundFirst(4) + Damaged(kCommittedRun[4]) + Line("C").substr(0, 4),
                 JournalReading::kRead, 4},
        TextCase{"SoundLineTwoLinesAfterTheDamage",
                 SoundFirst(3) + Damaged(kCommittedRun[3]) + Damaged(kCommittedRun[4]) + Line("C"),
                 JournalReading::kNotOurs, 0},
        TextCase{"ChecksumWithADigitMore",
                 SoundFirst(1) + LineWith(kCommittedRun[1], Hex8(Fnv1a(kCommittedRun[1])) + "0") +
                     Line("C"),
                 JournalReading::kNotOurs, 0},
        TextCase{"LastLineWithoutItsChecksum", SoundFirst(5) + "C\r\n", JournalReading::kRead, 5},
        TextCase{"ZerosAfterTheLastLine", SoundFirst(6) + std::string(512, '\0'),
                 JournalReading::kRead, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Records that make no sense: each journal is read without its fault and is
// not ours with it.
struct RecordsCase {
  std::string name;
  std::vector<std::string> sound;
  std::vector<std::string> faulty;
};

void PrintTo(const RecordsCase& records, std::ostream* os) { *os << records.name; }

class JournalRecords : public JournalReader, public ::testing::WithParamInterface<RecordsCase> {};

TEST_P(JournalRecords, AreNotOursWhenTheyMakeNoSense) {
  EXPECT_EQ(JournalReading::kRead, Read(Journal(GetParam().sound), plan_.get()))
      << "without the fault";
  EXPECT_EQ(JournalReading::kNotOurs, Read(Journal(GetParam().faulty), plan_.get()));
}

// A record of `kind` that holds `path`, after the records it needs.
std::vector<std::string> RecordsWithPath(char kind, const std::string& path) {
  switch (kind) {
    case 'T': return {TargetLine(0, path)};
    case 'S':
    case 'K': return {TargetLine(0, "C:\\game\\a.dat"), std::string(1, kind) + " 0 " + path};
    case 'M': return {kCopyFolderRecord, "M " + path};
    default: return {std::string(1, kind) + " " + path};
  }
}

std::vector<RecordsCase> RecordsCases() {
  const std::string t0 = TargetLine(0, "C:\\game\\a.dat");
  const std::string t1 = TargetLine(1, "C:\\game\\b.dat");
  const std::string t2 = TargetLine(2, "C:\\game\\c.dat");
  const std::string s0 = "S 0 C:\\game\\~upd0.tmp";
  const std::string s1 = "S 1 C:\\game\\~upd1.tmp";
  const std::string k0 = "K 0 C:\\game\\~upd2.tmp";
  const std::string f = "F C:\\game\\data";
  const std::string times = " 01d9abcd12345677 01d9abcd12345678 01d9abcd12345679 C:\\game\\a.dat";
  auto withTargets = [](std::vector<std::string> records, int targets) {
    std::vector<std::string> all = Targets(targets);
    all.insert(all.end(), records.begin(), records.end());
    return all;
  };
  auto copied = [](int count) {
    std::vector<std::string> records = {kCopyFolderRecord};
    for (int i = 0; i < count; ++i) {
      records.push_back("M C:\\game\\~upd9.tmp\\m" + std::to_string(i));
    }
    return records;
  };
  std::vector<RecordsCase> cases = {
      // Targets in order from 0, each recorded before its other records.
      {"FirstTargetNotZero", {t0}, {TargetLine(1, "C:\\game\\a.dat")}},
      {"TargetSkipsAnIndex", {t0, t1}, {t0, t2}},
      {"TargetRecordedTwice", {t0, t1}, {t0, t0}},
      {"StagedBeforeItsTarget", {t0, s0}, {s0, t0}},
      {"OldNameBeforeItsTarget", {t0, k0}, {k0, t0}},
      {"WrittenBeforeItsTarget", {t0, kWritten0}, {kWritten0, t0}},
      {"StagedNamesALaterTarget", {t0, t1, s1}, {t0, s1, t1}},
      // One copy folder, recorded before what goes into it.
      {"CopiedFolderBeforeTheCopyFolder", copied(1), {copied(1)[1], kCopyFolderRecord}},
      {"SecondCopyFolder", {kCopyFolderRecord}, {kCopyFolderRecord, "G C:\\game\\~upd8.tmp"}},
      // Nothing after U; only U after C.
      {"RecordAfterUndone", {f, "U"}, {"U", f}},
      {"UndoneTwice", {"C", "U"}, {"C", "U", "U"}},
      {"FolderAfterCommitted", {f, "C"}, {"C", f}},
      {"WrittenAfterCommitted", {t0, kWritten0, "C"}, {t0, "C", kWritten0}},
      {"CommittedTwice", {"C", "U"}, {"C", "C"}},
      // The records' form.
      {"UnknownKind", {f}, {"X C:\\game\\data"}},
      {"KindInLowerCase", {f}, {"f C:\\game\\data"}},
      {"EmptyRecord", {f}, {f, ""}},
      {"NoSpaceAfterTheKind", {f}, {"FC:\\game\\data"}},
      {"TextAfterCommitted", {"C"}, {"C 1"}},
      {"TextAfterUndone", {"U"}, {"U "}},
      {"IndexNotANumber", {t0, s0}, {t0, "S x C:\\game\\~upd0.tmp"}},
      {"IndexNegative", {t0, s0}, {t0, "S -1 C:\\game\\~upd0.tmp"}},
      {"NoSpaceAfterTheIndex", {t0, s0}, {t0, "S 0C:\\game\\~upd0.tmp"}},
      {"BadHexDigitInAttributes", {t0}, {"T 0 0000002g 1" + times}},
      {"NoSpaceBetweenFields", {"T 0 00000020 1" + times}, {"T 0 00000020_1" + times}},
      {"UppercaseHexInAttributes", {"T 0 0000002a 1" + times}, {"T 0 0000002A 1" + times}},
      {"UppercaseHexInATime",
       {t0},
       {"T 0 00000020 1 01d9abcd12345677 01D9ABCD12345678 01d9abcd12345679 C:\\game\\a.dat"}},
      {"TimeOfFifteenDigits",
       {t0},
       {"T 0 00000020 1 01d9abcd12345677 1d9abcd12345678 01d9abcd12345679 C:\\game\\a.dat"}},
      {"TimesReadFlagNeither0Nor1", {"T 0 00000020 0" + times}, {"T 0 00000020 2" + times}},
      {"WrittenFlagNeither0Nor1", {t0, kWritten0}, {t0, "W 0 2 0000000000000005 01d9abcd1234567a"}},
      {"BadHexDigitInAWrittenSize",
       {t0, kWritten0},
       {t0, "W 0 1 00000000000x0005 01d9abcd1234567a"}},
      {"UppercaseHexInAWrittenTime",
       {t0, "W 0 1 0000000000000005 01d9abcd1234567a"},
       {t0, "W 0 1 0000000000000005 01D9ABCD1234567A"}},
      {"TextAfterTheWrittenTime", {t0, kWritten0}, {t0, std::string(kWritten0) + " 0"}},
      {"WrittenWithoutItsTime", {t0, kWritten0}, {t0, "W 0 1 0000000000000005"}},
      // The plan's limits.
      {"MoreTargetsThanThePlanHolds", Targets(kMaxPlanTargets), Targets(kMaxPlanTargets + 1)},
      {"TargetIndexPastThePlan", withTargets({}, kMaxPlanTargets),
       withTargets({"S " + std::to_string(kMaxPlanTargets) + " C:\\game\\~upd0.tmp"},
                   kMaxPlanTargets)},
      {"MoreFoldersThanThePlanHolds",
       {"F C:\\a", "F C:\\b", "F C:\\a"},
       {"F C:\\a", "F C:\\b", "F C:\\c"}},
      {"MoreCopiedFoldersThanThePlanHolds", copied(kMaxCopyLines), copied(kMaxCopyLines + 1)},
  };
  // Every path: not empty, and at most 259 bytes, the last a two-byte
  // character whose second byte is a backslash.
  const struct {
    char kind;
    const char* name;
  } kinds[] = {{'F', "Folder"},  {'T', "Target"},     {'S', "Staged"},
               {'K', "OldName"}, {'G', "CopyFolder"}, {'M', "CopiedFolder"}};
  for (const auto& kind : kinds) {
    cases.push_back({std::string(kind.name) + "Of260Bytes",
                     RecordsWithPath(kind.kind, SizedSjis("C:\\game\\", 259)),
                     RecordsWithPath(kind.kind, SizedSjis("C:\\game\\", 260))});
    cases.push_back({std::string(kind.name) + "Empty", RecordsWithPath(kind.kind, "C:\\game\\x"),
                     RecordsWithPath(kind.kind, "")});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(JournalReader, JournalRecords, ::testing::ValuesIn(RecordsCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(JournalReader, ReadsAJournalOfTheLargestSizeAndNoLarger) {
  // One folder recorded again and again, then a second one that fills the
  // journal to its last byte with C.
  std::string text = Line("UPDJ 2");
  const std::string again = Line("F " + Sized("C:\\game\\a", 200));
  const size_t room = kLargestJournal - Line("C").size();
  while (room - text.size() > Line("F " + Sized("C:\\game\\b", 259)).size()) text += again;
  text += Line("F " + Sized("C:\\game\\b", room - text.size() - Line("F ").size()));
  text += Line("C");
  ASSERT_EQ(kLargestJournal, text.size());

  ASSERT_EQ(JournalReading::kRead, Read(text, plan_.get()));
  EXPECT_EQ(2, plan_->folderCount);
  EXPECT_TRUE(plan_->committed);
  // A byte more, which would be a record cut short in a journal that fits.
  EXPECT_EQ(JournalReading::kNotOurs, Read(text + "F", plan_.get()));
}

// A read that fails is tried again later, never taken for the journal's
// content.
class JournalReadFaults : public JournalReader,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(JournalReadFaults, AFailedReadIsToBeTriedAgain) {
  Write(Journal(kCommittedRun));
  win::Handle journal = Open();
  ASSERT_NE(win::InvalidHandle(), journal);
  {
    FaultInjector injector;
    injector.FailAt(GetParam(), 1);
    EXPECT_EQ(JournalReading::kFailed, ReadJournal(journal, plan_.get()));
    EXPECT_TRUE(injector.Fired());
  }
  systemFunctions.CloseHandle(journal);
}

INSTANTIATE_TEST_SUITE_P(JournalReader, JournalReadFaults,
                         ::testing::Values("GetFileSize", "GlobalAlloc", "ReadFile"),
                         [](const auto& info) { return std::string(info.param); });

decltype(SystemFunctionTable::ReadFile) realRead;
win::Bool WINAPI_CC ShortRead(win::Handle file, void* buffer, win::Dword size, win::Dword* read,
                              void* overlapped) {
  return realRead(file, buffer, size - 1, read, overlapped);
}

TEST_F(JournalReader, AShortReadIsToBeTriedAgain) {
  Write(Journal(kCommittedRun));
  realRead = systemFunctions.ReadFile;
  systemFunctions.ReadFile = ShortRead;
  EXPECT_EQ(JournalReading::kFailed, ReadBack(plan_.get()));
}

}  // namespace
