// Arbitrary bytes as the update journal (~UPD.JNL, which any program of the
// player can leave) through ReadJournal. Each input is read twice:
//   - as it is: the header, the checksums and the damage rules;
//   - with sound lines: each line of the input, the header's too (up to a
//     LF, a CR before it dropped, and up to its last tab when it has one),
//     gets its checksum computed here; a last line without its LF stays as
//     it is, a record cut short. So mutations reach the header's and the
//     records' parsing.
// A readable file never gives a failed call. A plan that is read must keep
// every path NUL-terminated in its field, every count within its limit and
// nothing beyond the counts, must be read again alike, and holds nothing
// unless the journal begins with this version's header.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/platform.h"
#include "core/system_functions.h"
#include "core/updater_state.h"
#include "fuzz/fuzz_check.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/posix_functions.h"
#include "update/update_journal.h"
#include "update/update_plan.h"

namespace {

const char kJournal[] = "C:\\~UPD.JNL";
std::string hostFile;
UpdatePlan plan;
UpdatePlan planAgain;

uint32_t Fnv1a(const std::string& bytes) {
  uint32_t sum = 0x811c9dc5u;
  for (unsigned char c : bytes) sum = (sum ^ c) * 0x01000193u;
  return sum;
}

std::string Line(const std::string& body) {
  char checksum[9];
  std::snprintf(checksum, sizeof checksum, "%08x", unsigned(Fnv1a(body)));
  return body + "\t" + checksum + "\r\n";
}

std::string AsRecords(const uint8_t* data, size_t size) {
  std::string text;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (lf == nullptr) {
      text.append(p, end);
      break;
    }
    std::string body(p, lf);
    p = lf + 1;
    if (!body.empty() && body.back() == '\r') body.pop_back();
    const size_t tab = body.rfind('\t');
    if (tab != std::string::npos) body.resize(tab);
    text += Line(body);
  }
  return text;
}

void CheckPath(const char* path, bool mayBeEmpty) {
  const size_t length = strnlen(path, kPathSize);
  CHECK(length < size_t(kPathSize));
  CHECK(mayBeEmpty || length > 0);
}

bool AllZero(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

void CheckPlan(const UpdatePlan& p) {
  CHECK(p.targetCount >= 0 && p.targetCount <= kMaxPlanTargets);
  CHECK(p.folderCount >= 0 && p.folderCount <= kMaxPlanFolders);
  CHECK(p.copiedFolderCount >= 0 && p.copiedFolderCount <= kMaxCopyLines);
  for (int i = 0; i < kMaxPlanTargets; ++i) {
    const TargetRecord& r = p.targets[i];
    if (i >= p.targetCount) {
      CHECK(AllZero(&r, sizeof r));
      continue;
    }
    CheckPath(r.target, false);
    CheckPath(r.staged, true);
    CheckPath(r.oldFileName, true);
    // Only W gives what was written; the new time is the written one.
    CHECK(r.written || (r.writtenSize == 0 && !r.hasNewTime && win::ToUint64(r.writtenTime) == 0));
    CHECK(win::ToUint64(r.newTime) == win::ToUint64(r.writtenTime));
  }
  for (int i = 0; i < kMaxPlanFolders; ++i) {
    if (i >= p.folderCount) {
      CHECK(AllZero(p.folders[i], kPathSize) && !p.folderMade[i]);
      continue;
    }
    CheckPath(p.folders[i], false);
    CHECK(p.folderMade[i]);
    for (int j = 0; j < i; ++j) CHECK(std::strcmp(p.folders[i], p.folders[j]) != 0);
  }
  CheckPath(p.copyFolder, true);
  CHECK(p.copiedFolderCount == 0 || p.copyFolder[0] != '\0');
  for (int i = 0; i < kMaxCopyLines; ++i) {
    if (i >= p.copiedFolderCount) {
      CHECK(AllZero(p.copiedFolders[i], kPathSize));
      continue;
    }
    CheckPath(p.copiedFolders[i], false);
    for (int j = 0; j < i; ++j) CHECK(std::strcmp(p.copiedFolders[i], p.copiedFolders[j]) != 0);
  }
  // Known to the run only.
  CHECK(!p.placed && !p.merged);
}

// Field by field: past a path's NUL its field may hold anything.
bool SamePlan(const UpdatePlan& a, const UpdatePlan& b) {
  auto same = [](const char* x, const char* y) { return std::strcmp(x, y) == 0; };
  auto sameTime = [](win::FileTime x, win::FileTime y) {
    return win::ToUint64(x) == win::ToUint64(y);
  };
  if (a.targetCount != b.targetCount || a.folderCount != b.folderCount ||
      a.copiedFolderCount != b.copiedFolderCount || !same(a.copyFolder, b.copyFolder) ||
      a.committed != b.committed || a.undone != b.undone) {
    return false;
  }
  for (int i = 0; i < a.targetCount; ++i) {
    const TargetRecord& x = a.targets[i];
    const TargetRecord& y = b.targets[i];
    if (!same(x.target, y.target) || x.attributes != y.attributes || x.timesKnown != y.timesKnown ||
        !sameTime(x.times[0], y.times[0]) || !sameTime(x.times[1], y.times[1]) ||
        !sameTime(x.times[2], y.times[2]) || !same(x.staged, y.staged) ||
        !same(x.oldFileName, y.oldFileName) || x.written != y.written ||
        x.writtenSize != y.writtenSize || !sameTime(x.writtenTime, y.writtenTime) ||
        x.hasNewTime != y.hasNewTime) {
      return false;
    }
  }
  for (int i = 0; i < a.folderCount; ++i) {
    if (!same(a.folders[i], b.folders[i])) return false;
  }
  for (int i = 0; i < a.copiedFolderCount; ++i) {
    if (!same(a.copiedFolders[i], b.copiedFolders[i])) return false;
  }
  return true;
}

bool Empty(const UpdatePlan& p) {
  return p.targetCount == 0 && p.folderCount == 0 && p.copyFolder[0] == '\0' && !p.committed &&
         !p.undone;
}

JournalReading ReadFromFile(UpdatePlan* into) {
  win::Handle journal = systemFunctions.CreateFileA(
      kJournal, win::kGenericRead, 0, nullptr, win::kOpenExisting, win::kAttributeNormal, nullptr);
  CHECK(journal != win::InvalidHandle());
  const JournalReading reading = ReadJournal(journal, into);
  systemFunctions.CloseHandle(journal);
  return reading;
}

void ReadAndCheck(const std::string& text) {
  FILE* file = std::fopen(hostFile.c_str(), "wb");
  CHECK(file != nullptr);
  if (!text.empty()) CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
  CHECK(std::fclose(file) == 0);

  const JournalReading reading = ReadFromFile(&plan);
  // The file is there and readable: never a failed call.
  CHECK(reading != JournalReading::kFailed);
  CHECK(ReadFromFile(&planAgain) == reading);
  if (reading != JournalReading::kRead) return;
  CheckPlan(plan);
  CheckPlan(planAgain);
  CHECK(SamePlan(plan, planAgain));
  // Only a journal of this version gives anything to act on.
  const std::string header = Line("UPDJ 2");
  CHECK(Empty(plan) || text.compare(0, header.size(), header) == 0);
}

void RemoveTemporaryFolder() {
  std::remove(hostFile.c_str());
  rmdir(hostFile.substr(0, hostFile.rfind('/')).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallPosixPlatform();
  CHECK(ResolveSystemFunctions(PlatformLoader()) == 1);
  char folder[] = "/tmp/journal-fuzz-XXXXXX";
  CHECK(mkdtemp(folder) != nullptr);
  ClearDriveMap();
  SetDriveMapping('C', folder, win::kDriveFixed);
  hostFile = std::string(folder) + "/~UPD.JNL";
  std::atexit(RemoveTemporaryFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAndCheck(std::string(reinterpret_cast<const char*>(data), size));
  ReadAndCheck(AsRecords(data, size));
  return 0;
}
