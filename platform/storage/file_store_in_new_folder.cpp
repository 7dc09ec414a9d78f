// What the desktop's stores do the same way on every system: the course of
// FileStoreInNewFolder and where the settings file goes. Making a folder and
// reading a path are each system's own (save_location*.cpp).
#include "platform/storage/file_open.h"
#include "platform/storage/save_location.h"
#include "platform/storage/settings.h"
#include "runtime/exception.h"
#include "runtime/file_errors.h"

namespace plat {

bool FileStoreInNewFolder::Read(const std::function<bool(std::string_view)>& sink) {
    return Usable() && file_.Read(sink);
}

void FileStoreInNewFolder::Write(std::string_view bytes) {
    if (!Usable()) throw CreateError(Name());
    MakeFolder();
    file_.Write(bytes);
}

void FileStoreInNewFolder::Exclusive(const std::function<void()>& step) {
    if (!Usable()) return step();
    MakeFolder();
    file_.Exclusive(step);
}

std::string SettingsPathBeside(const std::string& savePath) {
    const std::size_t slash = savePath.find_last_of(kPathSeparators);
    return (slash == std::string::npos ? std::string() : savePath.substr(0, slash + 1)) + "settings.txt";
}

}  // namespace plat
