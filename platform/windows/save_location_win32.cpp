#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/storage/file_open.h"
#include "platform/storage/save_location.h"
#include "platform/windows/win32_strings.h"

namespace plat {

namespace {

// Whether the score belongs beside the executable: a sav.dat there that the
// player marked read-only (their score, shown; a save says it cannot write
// it), or one this user may write, or a folder that takes a new file. Only a
// folder that can hold no score of this user's (a protected install folder)
// sends it to the roaming folder. The trial file is deleted when its handle
// closes, which the system does even if the process dies.
bool ScoreFitsBeside(const std::string& exeDir) {
    const std::wstring sav = SystemPath(exeDir + "\\sav.dat");
    const DWORD attributes = ::GetFileAttributesW(sav.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
        if (attributes & FILE_ATTRIBUTE_READONLY) return true;
        const HANDLE h =
            ::CreateFileW(sav.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        ::CloseHandle(h);
        return true;
    }
    // Named like the store's temporaries, so that even a leftover would be swept.
    const std::wstring trial =
        SystemPath(exeDir + "\\sav.dat.tmp-" + std::to_string(::GetCurrentProcessId()) + "-TRIAL0");
    const HANDLE h = ::CreateFileW(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

std::string RoamingAppData() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path)))
        out = Narrow(path);
    ::CoTaskMemFree(path);
    return out;
}

}  // namespace

GameFolders LocateGameWin32(const std::string& exeDir, const std::string& appData, bool scoreBesideExe) {
    if (scoreBesideExe || appData.empty()) return {exeDir, exeDir + "\\sav.dat"};
    return {exeDir, appData + "\\pikotama\\sav.dat"};
}

GameFolders LocateGame(const std::string& exeDir) {
    const bool beside = ScoreFitsBeside(exeDir);
    return LocateGameWin32(exeDir, beside ? std::string() : RoamingAppData(), beside);
}

bool IsAbsolutePath(const std::string& path) {
    const auto separator = [](char c) { return c != '\0' && std::strchr(kPathSeparators, c) != nullptr; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2]))
        return (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    // \\server\share\..., \\?\C:\..., \\.\...: never relative to anything.
    return path.size() >= 3 && separator(path[0]) && separator(path[1]);
}

void FileStoreInNewFolder::MakeFolder() {
    // Each missing level, with its parent's rights; a folder that cannot be
    // made shows as the file's create error.
    const std::filesystem::path folder = std::filesystem::path(SystemPath(file_.Name())).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
}

}  // namespace plat
