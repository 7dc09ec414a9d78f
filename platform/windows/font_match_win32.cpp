// The one face on Windows (one_face.h): IPAPGothic ships in font/ beside the
// executable, so the text has the same pixels as on Linux and in the browser.
// A folder without it falls back to the system's Japanese Gothic faces.
#include <windows.h>

#include <array>
#include <string>

#include "platform/text/one_face.h"
#include "platform/windows/win32_strings.h"

namespace plat::text {

namespace {

struct Candidate {
    const char* file;
    int index;
};

// In the Windows font folder, best first: MS PGothic is the second face of
// msgothic.ttc.
constexpr std::array<Candidate, 3> kSystemFaces = {{{"msgothic.ttc", 1}, {"meiryo.ttc", 0}, {"YuGothM.ttc", 0}}};

bool IsFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string SystemFontFolder() {
    wchar_t buf[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? Narrow(std::wstring_view(buf, n)) + "\\Fonts" : std::string();
}

}  // namespace

std::optional<FaceFile> FindTheFace() {
    if (const std::string shipped = ExecutableFolder() + "\\font\\ipagp.ttf"; IsFile(shipped))
        return FaceFile{shipped};
    const std::string system = SystemFontFolder();
    if (system.empty()) return std::nullopt;
    for (const Candidate& c : kSystemFaces)
        if (const std::string path = system + "\\" + c.file; IsFile(path)) return FaceFile{path, c.index};
    return std::nullopt;
}

}  // namespace plat::text
