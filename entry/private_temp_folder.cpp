#include "entry/private_temp_folder.h"

#include <cstring>

#include "archive/extract_entry.h"
#include "core/file_helpers.h"
#include "core/join_path.h"
#include "core/platform.h"
#include "core/system_functions.h"
#include "core/text_format.h"
#include "core/updater_state.h"

namespace {

constexpr unsigned kFolderNames = 0x10000;

// A name that MakePrivateFolder gives: "~upd<4 hex digits>.dir".
bool IsPrivateFolderName(const char* name) {
  if (std::strlen(name) != 12 || std::strncmp(name, "~upd", 4) != 0 ||
      std::strcmp(name + 8, ".dir") != 0) {
    return false;
  }
  for (int i = 4; i < 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Opens the folder at `path` itself (never what a link there names), shared
// for reading and writing but not for deletion, and keeps it only when an
// elevated updater made it; InvalidHandle otherwise.
win::Handle OpenOwnFolder(const char* path) {
  win::Handle handle = systemFunctions.CreateFileA(
      path, win::kGenericRead, win::kFileShareRead | win::kFileShareWrite, nullptr,
      win::kOpenExisting, win::kFlagBackupSemantics | win::kFlagOpenReparsePoint, nullptr);
  if (handle == win::InvalidHandle()) return handle;
  if (platform.IsAdminOnlyFile(handle)) return handle;
  CloseFile(handle);
  return win::InvalidHandle();
}

// The files that the updater writes in its folder: UPDATE.INI and the
// temporary names it is written under first.
void RemoveOwnFiles(const char* folder) {
  char updateIni[kPathSize];
  CopyText(updateIni, sizeof updateIni, folder);
  if (!JoinPath(updateIni, sizeof updateIni, "UPDATE.INI")) return;
  RemoveFile(updateIni);
  RemoveTemporaryLeftovers(updateIni);
}

}  // namespace

void RemoveEarlierPrivateFolders(const char* temp) {
  char pattern[kPathSize];
  CopyText(pattern, sizeof pattern, temp);
  if (!JoinPath(pattern, sizeof pattern, "*")) return;
  win::FindDataA found{};
  win::Handle search = platform.FindFirstFileA(pattern, &found);
  if (search == win::InvalidHandle()) return;
  do {
    // A link is left alone at once; anything else is asked through its
    // handle, which keeps it in place while its files go.
    if (!IsPrivateFolderName(found.cFileName) ||
        (found.dwFileAttributes & win::kAttributeReparsePoint) ||
        !(found.dwFileAttributes & win::kAttributeDirectory)) {
      continue;
    }
    char folder[kPathSize];
    CopyText(folder, sizeof folder, temp);
    if (!JoinPath(folder, sizeof folder, found.cFileName)) continue;
    win::Handle handle = OpenOwnFolder(folder);
    if (handle == win::InvalidHandle()) continue;
    RemoveOwnFiles(folder);
    CloseFile(handle);
    RemoveFolder(folder);
  } while (platform.FindNextFileA(search, &found));
  platform.FindClose(search);
}

bool MakePrivateFolder(const char* temp, char* folder, win::Handle* handle) {
  for (unsigned attempt = 0; attempt < kFolderNames; ++attempt) {
    char name[16];
    FormatText(name, sizeof name, "~upd%04x.dir", attempt);
    CopyText(folder, kPathSize, temp);
    if (!JoinPath(folder, kPathSize, name)) break;
    if (!CreateAdminOnlyFolder(folder)) {
      if (IsAbsent(folder)) break;  // not for its name: no other name does better
      continue;
    }
    // Made by this start: from here on held, and checked once more through
    // the handle (it may have been swapped in between). One that cannot be
    // held goes again, and no other is made.
    *handle = OpenOwnFolder(folder);
    if (*handle != win::InvalidHandle()) return true;
    RemoveFolder(folder);
    break;
  }
  folder[0] = '\0';
  *handle = nullptr;
  return false;
}

void RemovePrivateFolder(const char* folder, win::Handle handle) {
  if (folder[0] == '\0') return;
  RemoveOwnFiles(folder);
  CloseFile(handle);
  RemoveFolder(folder);
}
