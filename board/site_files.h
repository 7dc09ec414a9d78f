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

#include <sys/stat.h>

namespace board {

struct SiteFile {
    std::string type;                          // Content-Type
    std::shared_ptr<const std::string> bytes;  // shared by every answer that sends them
    std::string encoding;                      // Content-Encoding: "br", "gzip", or none
    bool negotiated = false;                   // another encoding exists: the answer varies
};

// Whether an Accept-Encoding field takes `coding` ("gzip;q=0.5, br" takes
// both; "*;q=0" or "br;q=0" takes no br).
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding);

class SiteFiles {
public:
    // `folder` must exist.
    explicit SiteFiles(const std::string& folder);
    // The file a request path names ("/", "/index.html", "/dat/a.bmp"),
    // still percent-encoded; nothing when there is none to serve.
    // With a client's Accept-Encoding, the file's .br or .gz sibling, built
    // beside it, where one is there, no older than the file, and taken.
    std::optional<SiteFile> Read(std::string_view path, std::string_view acceptEncoding = {}) const;

    // How long a client may keep the file `path` names, asked with `query`:
    // the page and its service worker are asked again each time (they name
    // the build); a file asked under the build that is served now
    // ("?build=NAME", from the page's pikotama-build) never changes under
    // that name; anything else for a few minutes.
    std::string CacheControl(std::string_view path, std::string_view query) const;

private:
    // The file at `file` (absolute, inside the folder once resolved), read
    // or kept; nothing when there is none to serve. `info` gets its stat.
    std::shared_ptr<const std::string> Load(const std::string& file, struct stat& info) const;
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
