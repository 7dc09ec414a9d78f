// The save store of a web page: one localStorage entry holding exactly the
// bytes the file would hold, as UTF-8 text (the score's by default).
#pragma once
#include <functional>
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

    // Pages of one site take turns through a Web Lock named after the key
    // (navigator.locks), and each turn reads what the turn before it wrote,
    // whichever page that was (local_storage_turns.js, which the page must
    // load as a --pre-js). A page cannot wait for its turn, so the step runs
    // in it, after this call has returned: the step must own what it uses.
    // While it waits, further steps are dropped (a game-over frame asks
    // again on the next frame). A step's failure is thrown by every call
    // until a later step succeeds, as a file that cannot be written fails
    // every save: the game reports it once and goes on trying.
    // Without Web Locks (a page served over plain http from another machine)
    // the step runs at once, in one task.
    void Exclusive(const std::function<void()>& step) override;

    // The page's turn: runs the waiting step.
    void RunWaitingStep();

private:
    std::string key_;
    std::function<void()> waiting_;
    bool pending_ = false;
    std::string failure_;  // the last step's error, empty once one succeeds
};

}  // namespace plat
