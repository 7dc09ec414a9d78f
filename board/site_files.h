// The built site served beside the board: files from inside its folder
// only. A path is decoded once; a segment that is "..", or a dot file, or a
// NUL anywhere, names nothing; and the file opened must still be inside the
// folder once its links are followed, so a link out of it serves nothing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace board {

struct SiteFile {
    std::string type;                          // Content-Type
    std::shared_ptr<const std::string> bytes;  // shared by every answer that sends them
};

class SiteFiles {
public:
    // `folder` must exist.
    explicit SiteFiles(const std::string& folder);
    // The file a request path names ("/", "/index.html", "/dat/a.bmp"),
    // still percent-encoded; nothing when there is none to serve.
    std::optional<SiteFile> Read(std::string_view path) const;

private:
    struct Kept {
        std::uint64_t inode, size;
        std::int64_t changedNs;
        std::shared_ptr<const std::string> bytes;
    };
    std::string root_;  // the folder, links resolved, without a trailing '/'
    // The files read, by where they are, while they stay as they were: a
    // file sent to many clients at once is in memory once.
    mutable std::mutex mutex_;
    mutable std::map<std::string, Kept> kept_;
    mutable std::uint64_t keptBytes_ = 0;
};

}  // namespace board
