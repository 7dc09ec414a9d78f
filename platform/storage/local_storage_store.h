// The save store of a web page: one localStorage entry holding exactly the
// bytes the file would hold, as UTF-8 text (the score's by default).
#pragma once
#include <string>

#include "platform/storage/save_store.h"

namespace plat {

class LocalStorageStore : public SaveStore {
public:
    static constexpr const char* kKey = "pikotama/sav.dat";

    explicit LocalStorageStore(std::string key = kKey) : key_(std::move(key)) {}

    // The entry's key.
    const std::string& Name() const override { return key_; }
    // Storage the page may not use (private windows, storage turned off)
    // holds nothing yet: the game starts at 0 and the first save reports it.
    bool Read(const std::function<bool(std::string_view)>& sink) override;
    // The create error when the page may not store, the write error when the
    // quota is used up.
    void Write(std::string_view bytes) override;

private:
    std::string key_;
};

}  // namespace plat
