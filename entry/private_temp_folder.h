// The updater's own folder in the temp folder, for the extracted
// UPDATE.INI. The temp folder is the player's: any program of the player
// can point TEMP anywhere and put anything there. So the elevated updater
// writes and deletes only inside a folder that it made itself: a fresh name
// "~upd<4 hex digits>.dir" that only Administrators and SYSTEM may change,
// held open while the run lasts (without sharing its deletion, so that on
// Windows it can be neither renamed nor swapped for a link), and checked
// through that handle before anything is written or deleted in it.
#pragma once

#include "core/win_types.h"

// Removes the folders that earlier starts, killed, left in `temp` (a folder
// path ending in a separator): only those that their open handle shows an
// elevated updater made, and in them only the files of the updater's own
// names. Nothing else in `temp` is touched.
void RemoveEarlierPrivateFolders(const char* temp);

// Makes a new private folder in `temp`, puts its path in `folder` (of
// kPathSize bytes) and the handle that holds it in `*handle`; false when
// none can be made.
bool MakePrivateFolder(const char* temp, char* folder, win::Handle* handle);

// Deletes UPDATE.INI and the updater's temporary files in `folder`, lets go
// of `handle` and removes the folder. Nothing when `folder` is empty.
void RemovePrivateFolder(const char* folder, win::Handle handle);
