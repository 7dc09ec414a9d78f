#include "board/access_log.h"

#include <arpa/inet.h>

#include <cstdio>

#include "board/board_page.h"

namespace board {

std::string LoggedAddress(const std::string& address, LogAddress mode) {
    if (mode == LogAddress::Off || address.empty()) return "-";
    if (mode == LogAddress::Full) return address;
    char text[INET6_ADDRSTRLEN];
    if (in_addr v4{}; inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        reinterpret_cast<unsigned char*>(&v4)[3] = 0;
        return std::string(inet_ntop(AF_INET, &v4, text, sizeof text)) + "/24";
    }
    if (in6_addr v6{}; inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        for (int i = 6; i < 16; ++i) v6.s6_addr[i] = 0;
        return std::string(inet_ntop(AF_INET6, &v6, text, sizeof text)) + "/48";
    }
    return "-";  // no address: nothing of it is known to be safe to write
}

std::string LogText(std::string_view text) {
    constexpr std::size_t kMax = 200;
    std::string out;
    for (const char c : text.substr(0, kMax)) {
        const auto u = static_cast<unsigned char>(c);
        out += u < ' ' || u >= 0x7f ? '?' : c;
    }
    if (text.size() > kMax) out += "...";
    return out;
}

std::string LoggedTarget(std::string_view path, std::string_view query) {
    std::string out = LogText(path);
    for (char& c : out)
        if (c == ' ' || c == '"') c = '?';
    char separator = '?';
    std::size_t names = 0;
    while (!query.empty() && names < 16) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::string_view name = pair.substr(0, std::min(pair.find('='), std::size_t(32)));
        if (name.empty()) continue;
        out += separator;
        separator = '&';
        ++names;
        for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '?';
    }
    return out;
}

std::string AccessLine(const AccessEntry& e) {
    char tail[96];
    std::snprintf(tail, sizeof tail, " %d %zu %.6f", e.status, e.bytes, double(e.micros) / 1e6);
    std::string method;
    for (const char c : e.method.substr(0, 16))
        method += std::isupper(static_cast<unsigned char>(c)) || c == '-' ? c : '?';
    return IsoDate(e.atMs) + " " + e.client + " " + method + " " + LoggedTarget(e.path, e.query) + tail;
}

LogWriter::LogWriter(Sink sink, std::size_t maxWaiting)
    : sink_(std::move(sink)), maxWaiting_(maxWaiting), thread_([this] {
          std::unique_lock lock(mutex_);
          for (;;) {
              wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
              if (lines_.empty()) return;
              std::string line = std::move(lines_.front());
              lines_.pop_front();
              lock.unlock();
              sink_(line);
              lock.lock();
          }
      }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LogWriter::Post(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (lines_.size() >= maxWaiting_) {
            ++dropped_;
            return;
        }
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
}

std::uint64_t LogWriter::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace board
