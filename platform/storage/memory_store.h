// A store that keeps its bytes in memory only: a game played again from a
// replay, or checked by a server, shows the best score it started with and
// never touches the player's file.
#pragma once
#include <optional>
#include <string>
#include <utility>

#include "platform/storage/save_store.h"

namespace plat {

class MemoryStore : public SaveStore {
public:
    // Holds `bytes` as if read from a file; none: a first run.
    explicit MemoryStore(std::optional<std::string> bytes = std::nullopt, std::string name = "memory")
        : bytes_(std::move(bytes)), name_(std::move(name)) {}

    const std::string& Name() const override { return name_; }
    bool Read(const std::function<bool(std::string_view)>& sink) override {
        if (!bytes_) return false;
        sink(*bytes_);
        return true;
    }
    void Write(std::string_view bytes) override { bytes_.emplace(bytes); }
    const std::optional<std::string>& Bytes() const { return bytes_; }

private:
    std::optional<std::string> bytes_;
    std::string name_;
};

}  // namespace plat
