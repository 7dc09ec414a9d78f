#include "board/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "board/http_forms.h"

namespace board {

namespace {

// A site's files are a few megabytes at most; anything far past that is
// not one of them.
constexpr off_t kMaxFileBytes = 256 << 20;
// And the site as a whole, kept in memory.
constexpr std::uint64_t kMaxKeptBytes = 512 << 20;

const char* TypeOf(std::string_view name) {
    static constexpr std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".bmp", "image/bmp"},
        {".wav", "audio/wav"},
        {".txt", "text/plain"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
    };
    for (const auto& [ending, type] : kTypes)
        if (name.ends_with(ending)) return type;
    return "application/octet-stream";
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

SiteFiles::SiteFiles(const std::string& folder) : root_(std::filesystem::canonical(folder).string()) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::optional<SiteFile> SiteFiles::Read(std::string_view path) const {
    const auto decoded = PercentDecode(path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
    std::string relative;
    std::string_view rest(*decoded);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty()) continue;
        if (segment.front() == '.' || segment.find('\\') != std::string_view::npos) return std::nullopt;
        relative += '/';
        relative += segment;
    }
    std::string file = root_ + relative;
    struct stat info{};
    if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) file += "/index.html";
    Fd opened{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (opened.fd < 0 || ::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return std::nullopt;
    // Where the file really is, whatever links led to it.
    char real[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(opened.fd);
    const ssize_t n = ::readlink(self.c_str(), real, sizeof real);
    if (n <= 0 || std::size_t(n) >= sizeof real) return std::nullopt;
    const std::string where(real, std::size_t(n));
    if (!where.starts_with(root_ + "/")) return std::nullopt;
    const std::int64_t changedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    {
        std::lock_guard lock(mutex_);
        const auto found = kept_.find(where);
        if (found != kept_.end() && found->second.inode == info.st_ino &&
            found->second.size == std::uint64_t(info.st_size) && found->second.changedNs == changedNs)
            return SiteFile{TypeOf(file), found->second.bytes};
    }
    auto bytes = std::make_shared<std::string>(std::size_t(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t r = ::read(opened.fd, bytes->data() + got, bytes->size() - got);
        if (r <= 0) return std::nullopt;
        got += std::size_t(r);
    }
    std::lock_guard lock(mutex_);
    if (auto old = kept_.find(where); old != kept_.end()) {
        keptBytes_ -= old->second.size;
        kept_.erase(old);
    }
    if (keptBytes_ + bytes->size() <= kMaxKeptBytes) {
        kept_[where] = Kept{std::uint64_t(info.st_ino), std::uint64_t(info.st_size), changedNs, bytes};
        keptBytes_ += bytes->size();
    }
    return SiteFile{TypeOf(file), std::move(bytes)};
}

}  // namespace board
