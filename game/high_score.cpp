#include "game/high_score.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "platform/exception.h"

namespace game {

std::vector<std::string> SplitLines(std::string_view text) {
    if (const auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size()) {
            const bool cr = text[end] == '\r';
            ++end;
            if (cr && end < text.size() && text[end] == '\n') ++end;  // CR LF is one break
        }
        start = end;
    }
    return lines;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    s.remove_prefix(i);

    std::size_t prefix = 0;
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) prefix = 1;
    else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) prefix = 2;
    if (prefix) {
        s.remove_prefix(prefix);
        if (s.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : s) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + std::uint64_t(d);
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        return std::int32_t(std::uint32_t(value));
    }

    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        if (value > limit) return std::nullopt;
    }
    return negative ? std::int32_t(-std::int64_t(value)) : std::int32_t(value);
}

std::int32_t ReadHighScore(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return 0;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw plat::Exception(plat::Format("ファイル %s は開けません", path.c_str()));
    }
    // Only the first line matters; a huge or endless file must not be read whole.
    constexpr std::size_t kMaxRead = 1 << 16;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            throw plat::Exception(plat::Format("ファイル %s は開けません", path.c_str()));
        }
        if (n == 0) break;
        text.append(buf, std::size_t(n));
        if (text.size() >= kMaxRead) break;
    }
    ::close(fd);

    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) throw plat::Exception(plat::Format("リストのインデックスが範囲を超えています (%d)", 0));
    const auto value = ParseInteger(lines[0]);
    if (!value) throw plat::Exception(plat::Format("'%s' is not a valid integer value", lines[0].c_str()));
    return *value;
}

namespace {

long PosixWrite(int fd, const void* data, unsigned long size) { return long(::write(fd, data, size)); }

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes, WriteFn write) {
    if (!write) write = PosixWrite;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw plat::Exception(plat::Format("ファイル %s を作成できません", path.c_str()));
    ::fchmod(fd, 0644);

    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const long n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // The data must be on disk before the rename makes it the score file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        throw plat::Exception("ストリームへの書き込みエラー");
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw plat::Exception(plat::Format("ファイル %s を作成できません", path.c_str()));
    }
    // Make the rename itself durable.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool FileHolds(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[64];
    bool same = bytes.size() < sizeof buf;
    if (same) {
        ssize_t n;
        do n = ::read(fd, buf, sizeof buf);
        while (n < 0 && errno == EINTR);
        same = n == ssize_t(bytes.size()) && std::string_view(buf, std::size_t(n)) == bytes;
    }
    ::close(fd);
    return same;
}

std::string TMemo::Text() const {
    std::string text;
    for (const auto& line : Lines) text += line + "\r\n";
    return text;
}

}  // namespace game
