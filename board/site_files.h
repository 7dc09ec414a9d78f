// The built site served beside the board: files from inside its folder
// only. A path is decoded once; a segment that is "..", or a dot file, or a
// NUL anywhere, names nothing; and the file opened must still be inside the
// folder once its links are followed, so a link out of it serves nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace board {

struct SiteFile {
    std::string type;  // Content-Type
    std::string bytes;
};

class SiteFiles {
public:
    // `folder` must exist.
    explicit SiteFiles(const std::string& folder);
    // The file a request path names ("/", "/index.html", "/dat/a.bmp"),
    // still percent-encoded; nothing when there is none to serve.
    std::optional<SiteFile> Read(std::string_view path) const;

private:
    std::string root_;  // the folder, links resolved, without a trailing '/'
};

}  // namespace board
