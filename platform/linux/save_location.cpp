#include "platform/storage/save_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "runtime/exception.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

bool HasData(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir / "dat", ec);
}

}  // namespace

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

GameFolders LocateGame(const std::string& exeDir, const char* xdgDataHome, const char* home) {
    const fs::path exe(exeDir);
    const fs::path shared = exe.parent_path() / "share" / "games" / "pikotama";
    // Absolute even when the executable's folder was not found ("."), as the
    // store keeps no relative path.
    if (HasData(exe) || !HasData(shared))
        return {exeDir, (fs::absolute(exe) / "sav.dat").lexically_normal().string()};
    // Only an absolute XDG_DATA_HOME counts, and only an absolute HOME for its
    // default: a relative one would put the score wherever the game was
    // started from. Without either the path says which is missing; being
    // relative, no store reads or makes it (FileStoreInNewFolder).
    const fs::path dataHome = IsAbsolute(xdgDataHome) ? fs::path(xdgDataHome)
                              : IsAbsolute(home)      ? fs::path(home) / ".local" / "share"
                                                      : fs::path(kNoHome);
    return {shared.string(), (dataHome / "pikotama" / "sav.dat").string()};
}

GameFolders LocateGame(const std::string& exeDir) {
    const char* home = std::getenv("HOME");
    std::string fromPasswd;
    if (!IsAbsolute(home)) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            fromPasswd = found->pw_dir;
        home = fromPasswd.c_str();
    }
    return LocateGame(exeDir, std::getenv("XDG_DATA_HOME"), home);
}

void FileStoreInNewFolder::MakeFolder() {
    const fs::path folder = fs::path(file_.Name()).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        // Each missing level in turn, private to the player like the rest of
        // the data folder.
        fs::path made;
        for (const fs::path& part : folder) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) break;
        }
    }
}

}  // namespace plat
