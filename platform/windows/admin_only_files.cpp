// Files and folders that only the elevated updater writes (the journal, the
// private temp folder): made with a security descriptor that lets only
// Administrators and SYSTEM change them, and told from any other by what
// the open handle says of its owner and access list, never by its path.
// A program of the player cannot make such a file: its token may not name
// Administrators as an owner, and without WRITE_DAC it cannot loosen the
// list of one the updater made.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/windows/layer_functions.h"

namespace windows_layer {
namespace {

// Owner Administrators; a protected list (nothing inherited from the folder
// it is made in) that gives Administrators and SYSTEM every right and
// nobody else any; what is made in such a folder takes the same list.
const char kAdminOnly[] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// The rights that change a file, or what a folder holds (FILE_ADD_FILE and
// FILE_ADD_SUBDIRECTORY are the first two), in the list's own or generic
// form.
constexpr DWORD kChanging = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                            FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                            WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// Wine keeps no security descriptor of a file: it shows the host's owner
// and permissions, the process's own user as the owner of what it made, and
// it has no split between the player and an elevated updater (every
// program is the one user). Under Wine, the process's user stands for
// Administrators. Windows' ntdll (from the system folder) has no such
// export.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The process's user under Wine; nullptr on Windows or when it cannot be
// read.
PSID WineUser() {
  static const PSID user = [] {
    static DWORD buffer[128];
    HANDLE token = nullptr;
    DWORD size = 0;
    if (!UnderWine() || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return PSID(nullptr);
    }
    const BOOL read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return read ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid : PSID(nullptr);
  }();
  return user;
}

bool IsAdministratorsOrSystem(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return false;
  const PSID wineUser = WineUser();
  return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinLocalSystemSid) || (wineUser != nullptr && EqualSid(sid, wineUser));
}

// No entry of the list lets anybody but Administrators and SYSTEM change
// the file. An entry of a kind not judged here (object or conditional
// entries) counts as letting others in.
bool OnlyAdministratorsChange(PACL list) {
  if (list == nullptr) return false;  // a missing list lets everybody in
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // takes rights away only
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & kChanging) != 0 && !IsAdministratorsOrSystem(&allowed->SidStart)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void* WINAPI GetAdminOnlySecurity() {
  // Made once and kept for the process's life.
  static SECURITY_ATTRIBUTES attributes;
  if (attributes.lpSecurityDescriptor == nullptr) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kAdminOnly, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
      return nullptr;
    }
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    attributes.lpSecurityDescriptor = descriptor;
  }
  return &attributes;
}

BOOL WINAPI IsAdminOnlyFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return FALSE;
  // A link is never ours; nor a file that another name shares (a hard link
  // made by somebody to pass it off as ours).
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FALSE;
  const bool folder = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (!folder && information.nNumberOfLinks != 1) return FALSE;
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return FALSE;
  }
  const bool adminOnly = IsAdministratorsOrSystem(owner) && OnlyAdministratorsChange(list);
  LocalFree(descriptor);
  return adminOnly ? TRUE : FALSE;
}

}  // namespace windows_layer
