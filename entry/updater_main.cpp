/*
 * Runs the elevated updater from start to launch, one step at a time, each needing the one before
 * it. It resolves the system functions, locks the archive resource and checks its digest, then
 * opens the archive directory. It cleans the temp folder of folders left by earlier starts and
 * makes a private folder. It extracts UPDATE.INI into that folder, keeps its text, and calls
 * DiscoverAndLaunch. Everything acquired is kept in updaterState, and every exit goes through
 * EndRun, so Shutdown releases whatever was reached.
 */
#include "entry/updater_main.h"

#include <cstring>

#include "archive/archive_directory.h"
#include "archive/extract_entry.h"
#include "core/archive_digest.h"
#include "core/file_helpers.h"
#include "core/join_path.h"
#include "core/platform.h"
#include "core/show_error.h"
#include "core/system_functions.h"
#include "core/text_format.h"
#include "core/updater_state.h"
#include "entry/launch.h"
#include "entry/private_temp_folder.h"
#include "texts.h"

namespace {
// Keeps the bytes of UPDATE.INI that the archive holds, which every key is
// read from; false after a message when they cannot be had.
bool KeepUpdateIniText() {
  uint32_t size = 0;
  bool owned = false;
  uint8_t* content = ReadEntry("UPDATE.INI", &size, &owned);
  if (content == nullptr) return false;
  // One byte more than the entry is allocated, and only `size` bytes are copied into it.
  auto* copy = static_cast<char*>(platform.GlobalAlloc(win::kGmemFixed, size_t(size) + 1));
  if (copy != nullptr) std::memcpy(copy, content, size);
  // The entry's buffer is freed here when ReadEntry allocated it, before the allocation result is
  // checked, so neither path leaks it.
  if (owned) platform.GlobalFree(content);
  if (copy == nullptr) {
    ShowError(kMsgCantAllocate);
    return false;
  }
  updaterState.updateIniText = copy;
  updaterState.updateIniSize = size;
  return true;
}

// Each return of RunUpdater passes through here, so Shutdown runs on every path. Failures return
// 0, after a message when one is given.
int EndRun(int code, const char* message) {
  if (message != nullptr) ShowError(message);
  Shutdown();
  return code;
}
}  // namespace

// Each release is guarded and its field reset, so Shutdown can run after a partial start, or
// twice, without freeing anything twice.
void Shutdown() {
  if (updaterState.archiveDirectory != nullptr) {
    CloseArchive(updaterState.archiveDirectory);
    updaterState.archiveDirectory = nullptr;
    updaterState.archiveEntries = nullptr;
  }
  if (updaterState.updateIniText != nullptr) {
    platform.GlobalFree(updaterState.updateIniText);
    updaterState.updateIniText = nullptr;
    updaterState.updateIniSize = 0;
  }
  // When MakePrivateFolder failed or never ran, the folder path is empty and this call does
  // nothing.
  RemovePrivateFolder(updaterState.updateIniFolder, updaterState.updateIniFolderHandle);
  updaterState.updateIniFolder[0] = '\0';
  updaterState.updateIniFolderHandle = nullptr;
}

int RunUpdater(win::Hmodule instance) {
  const ModuleLoader loader = PlatformLoader();
  if (!ResolveSystemFunctions(loader)) return EndRun(0, kMsgCouldNotMapFunctions);

  platform.CoInitialize(nullptr);
  updaterState.instanceHandle = instance;

  updaterState.archiveImage = LockArchiveResource(loader);
  if (updaterState.archiveImage == nullptr) return EndRun(0, nullptr);
  // A damaged or altered download is refused before anything is read from it.
  if (CheckArchiveDigest(loader, updaterState.archiveImage, updaterState.archiveImageSize) ==
      ArchiveDigestCheck::kDamaged) {
    return EndRun(0, kMsgUpdaterDamaged);
  }

  updaterState.archiveDirectory = OpenArchive();
  if (updaterState.archiveDirectory == nullptr) return EndRun(0, kMsgResourceReadError);
  updaterState.archiveEntries = updaterState.archiveDirectory->entries;

  char temp[kPathSize] = "";
  const win::Dword tempLength = platform.GetTempPathA(kPathSize, temp);
  // GetTempPathA returns 0 on failure, or the size it needs when the buffer is too small. For
  // example, the POSIX version returns dos.size()+1, so a result of kPathSize or more means the
  // path did not fit.
  if (tempLength == 0 || tempLength >= kPathSize) return EndRun(0, nullptr);
  // Starts killed while they wrote UPDATE.INI left their folders.
  RemoveEarlierPrivateFolders(temp);
  if (!MakePrivateFolder(temp, updaterState.updateIniFolder, &updaterState.updateIniFolderHandle)) {
    return EndRun(0, nullptr);
  }
  CopyText(updaterState.updateIniPath, kPathSize, updaterState.updateIniFolder);
  if (!JoinPath(updaterState.updateIniPath, kPathSize, "UPDATE.INI")) {
    // A temp folder too long for the name: nothing is written there.
    updaterState.updateIniPath[0] = '\0';
    return EndRun(0, nullptr);
  }
  // The file is written to disk first, and then its bytes are read again from the archive into
  // memory.
  if (!ExtractEntry("UPDATE.INI", updaterState.updateIniPath, 0) || !KeepUpdateIniText()) {
    return EndRun(0, nullptr);
  }

  // The launch's result becomes the exit code, and it is returned only after Shutdown has removed
  // the private folder.
  return EndRun(DiscoverAndLaunch(), nullptr);
}
