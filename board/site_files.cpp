#include "board/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "board/http_forms.h"
#include "board/http_message.h"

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
        {".data", "application/octet-stream"},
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

bool AcceptsEncoding(std::string_view accept, std::string_view coding) {
    const auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        return t;
    };
    // The q of `coding` where named, else of "*", else none: not taken.
    std::optional<bool> named, any;
    while (!accept.empty()) {
        const std::size_t comma = accept.find(',');
        std::string_view item = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view name = trim(item.substr(0, semicolon));
        bool taken = true;
        if (semicolon != std::string_view::npos) {
            std::string_view q = trim(item.substr(semicolon + 1));
            if (q.starts_with("q=") || q.starts_with("Q=")) {
                q.remove_prefix(2);
                // q is at most three decimals: it is zero when no digit is not 0.
                taken = q.find_first_not_of("0.") != std::string_view::npos;
            }
        }
        if (EqualsNoCase(name, coding)) named = taken;
        if (name == "*") any = taken;
    }
    return named.value_or(any.value_or(false));
}

std::shared_ptr<const std::string> SiteFiles::Load(const std::string& file, struct stat& info) const {
    Fd opened{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (opened.fd < 0 || ::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return nullptr;
    // Where the file really is, whatever links led to it.
    char real[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(opened.fd);
    const ssize_t n = ::readlink(self.c_str(), real, sizeof real);
    if (n <= 0 || std::size_t(n) >= sizeof real) return nullptr;
    const std::string where(real, std::size_t(n));
    if (!where.starts_with(root_ + "/")) return nullptr;
    const std::int64_t changedNs = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    {
        std::lock_guard lock(mutex_);
        const auto found = kept_.find(where);
        if (found != kept_.end() && found->second.inode == info.st_ino &&
            found->second.size == std::uint64_t(info.st_size) && found->second.changedNs == changedNs)
            return found->second.bytes;
    }
    auto bytes = std::make_shared<std::string>(std::size_t(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t r = ::read(opened.fd, bytes->data() + got, bytes->size() - got);
        if (r <= 0) return nullptr;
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
    return bytes;
}

namespace {

// The path's file inside the folder, "/dat/a.bmp"; nothing when it names
// none that may be served.
std::optional<std::string> Relative(std::string_view path) {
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
    return relative;
}

bool Older(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec < b.st_mtim.tv_sec ||
           (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec < b.st_mtim.tv_nsec);
}

}  // namespace

std::optional<SiteFile> SiteFiles::Read(std::string_view path, std::string_view acceptEncoding) const {
    const auto relative = Relative(path);
    if (!relative) return std::nullopt;
    std::string file = root_ + *relative;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) file += "/index.html";
    auto bytes = Load(file, info);
    if (!bytes) return std::nullopt;
    SiteFile served{TypeOf(file), std::move(bytes), "", false};
    // Brotli first: it is the smaller where a client takes both.
    for (const auto& [ending, coding] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
        struct stat sibling {};
        if (::stat((file + ending).c_str(), &sibling) != 0) continue;
        served.negotiated = true;
        if (!served.encoding.empty() || !AcceptsEncoding(acceptEncoding, coding)) continue;
        // A sibling older than its file was made from other bytes.
        if (Older(sibling, info)) continue;
        if (auto compressed = Load(file + ending, sibling)) {
            served.bytes = std::move(compressed);
            served.encoding = coding;
        }
    }
    return served;
}

std::string SiteFiles::CacheControl(std::string_view path, std::string_view query) const {
    const auto relative = Relative(path);
    const std::string name = relative ? relative->substr(relative->rfind('/') + 1) : "";
    if (name.empty() || path.ends_with('/') || name == "index.html" || name == "service-worker.js")
        return "no-cache";
    const auto params = ParseQuery(query);
    if (params && params->count("build")) {
        // The build served now is the one the page names; a file asked
        // under an older build's name gets today's bytes, kept by no one.
        struct stat info {};
        const auto page = Load(root_ + "/index.html", info);
        constexpr std::string_view kTag = "<meta name=\"pikotama-build\" content=\"";
        const std::size_t at = page ? page->find(kTag) : std::string::npos;
        const std::string& build = params->at("build");
        if (at != std::string::npos && !build.empty() &&
            page->compare(at + kTag.size(), build.size(), build) == 0 &&
            page->compare(at + kTag.size() + build.size(), 1, "\"") == 0)
            return "public, max-age=31536000, immutable";
        return "no-cache";
    }
    return "public, max-age=300";
}

}  // namespace board
