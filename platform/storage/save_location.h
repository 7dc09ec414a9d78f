// Where the game finds its data and keeps its score, from where its
// executable is. An unpacked game (the build folder, an archive) keeps both
// beside the executable; an installed one (games/ or bin/ beside
// share/games/pikotama/) reads its data from there and keeps the score in
// the player's data folder, since nobody may write beside an installed
// executable.
#pragma once
#include <string>

#include "platform/storage/file_store.h"

namespace plat {

struct GameFolders {
    std::string gameDir;   // the folder that holds dat/
    std::string savePath;  // the score file, absolute; kNoHome + "/pikotama/sav.dat" when there is none
};

// Where an installed game's score would be, shown instead of a folder when
// neither XDG_DATA_HOME nor HOME is an absolute path: nothing is read from
// there, and a save says it cannot make the file.
constexpr const char* kNoHome = "$HOME/.local/share";

// exeDir: the executable's folder, no trailing separator. xdgDataHome and
// home: the variables' values, null when unset; relative ones are ignored. A
// folder without dat/ on either side counts as unpacked, so that the missing
// files are reported where they were looked for.
GameFolders LocateGame(const std::string& exeDir, const char* xdgDataHome, const char* home);

// The same, with this process's environment (and the password database
// when HOME is unset, empty or relative); on Windows, by trying the folder
// and asking for the player's roaming application data folder.
GameFolders LocateGame(const std::string& exeDir);

// On Windows the game is one folder, its data beside the executable. The
// score lives there too when that folder may be written (an unpacked
// archive), or a sav.dat is there already that this user may write or has
// marked read-only (shown, and a save says it cannot be written); else in
// appData\pikotama\sav.dat (installed under Program Files). Without an
// application data folder it stays beside the executable, where a save
// reports what stops it.
GameFolders LocateGameWin32(const std::string& exeDir, const std::string& appData, bool scoreBesideExe);

// Whether a path is absolute on this system: /... on Linux; on Windows a
// drive's root (C:\ or C:/), a UNC share (\\server\share) or a device path
// (\\?\C:\...).
bool IsAbsolutePath(const std::string& path);

// A FileStore whose folder (and the folders above it) is made with mode
// 0700 (on Windows with its parent's rights) on the first write, as the
// player's data folder may not exist yet.
// Reading never creates anything: no folder is no score yet. A relative path
// (kNoHome's) is no folder of the player's: it holds no score, and a write
// is the create error naming it.
class FileStoreInNewFolder : public SaveStore {
public:
    explicit FileStoreInNewFolder(std::string path) : file_(std::move(path)) {}

    const std::string& Name() const override { return file_.Name(); }
    bool Read(const std::function<bool(std::string_view)>& sink) override;
    // A folder that cannot be made shows as the file's create error.
    void Write(std::string_view bytes) override;
    // Makes the folder first: the lock file goes in it.
    void Exclusive(const std::function<void()>& step) override;
    std::string TakeWarning() override { return file_.TakeWarning(); }

private:
    bool Usable() const { return IsAbsolutePath(Name()); }
    void MakeFolder();

    FileStore file_;
};

}  // namespace plat
