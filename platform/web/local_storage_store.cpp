#include "platform/web/local_storage_store.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <exception>
#include <utility>

#include "runtime/exception.h"

// JavaScript from here: the formatter would split its === and =>.
// clang-format off
// The entry's text as UTF-8 into Module.pikotamaStored; its length, -1 when
// there is no entry, -2 when the page may not read storage.
EM_JS(int, pikotama_storage_fetch, (const char* key), {
    try {
        const text = window.localStorage.getItem(UTF8ToString(key));
        if (text === null) return -1;
        Module.pikotamaStored = new TextEncoder().encode(text);
        return Module.pikotamaStored.length;
    } catch (e) {
        return -2;
    }
});

EM_JS(void, pikotama_storage_take, (void* into), {
    HEAPU8.set(Module.pikotamaStored, into);
    Module.pikotamaStored = null;
});

// 0 when stored, 1 when the page may not store, 2 when the quota is used up.
EM_JS(int, pikotama_storage_put, (const char* key, const void* bytes, int size), {
    try {
        const text = new TextDecoder().decode(HEAPU8.slice(bytes, bytes + size));
        window.localStorage.setItem(UTF8ToString(key), text);
        return 0;
    } catch (e) {
        return e && e.name === 'QuotaExceededError' ? 2 : 1;
    }
});

// Runs the store's waiting step in the page's turn on `key`, which sees what
// every earlier turn of every page wrote (local_storage_turns.js); 0 when
// the page has no Web Locks.
EM_JS(int, pikotama_storage_lock, (void* store, const char* key), {
    if (!(navigator.locks && navigator.locks.request)) return 0;
    Module.pikotamaStorage.exclusive(UTF8ToString(key), () => _pikotama_storage_step(store));
    return 1;
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_storage_step(void* store) {
    static_cast<plat::LocalStorageStore*>(store)->RunWaitingStep();
}

namespace plat {

bool LocalStorageStore::Read(const std::function<bool(std::string_view)>& sink) {
    const int size = pikotama_storage_fetch(key_.c_str());
    if (size < 0) return false;
    std::string bytes(std::size_t(size), '\0');
    pikotama_storage_take(bytes.data());
    sink(bytes);
    return true;
}

void LocalStorageStore::Write(std::string_view bytes) {
    switch (pikotama_storage_put(key_.c_str(), bytes.data(), int(bytes.size()))) {
        case 0: return;
        case 2: throw Exception("ストリームへの書き込みエラー");
        default: throw Exception(Format("ファイル %s を作成できません", key_.c_str()));
    }
}

void LocalStorageStore::Exclusive(const std::function<void()>& step) {
    if (!pending_) {
        waiting_ = step;
        pending_ = true;
        if (!pikotama_storage_lock(this, key_.c_str())) RunWaitingStep();
    }
    if (!failure_.empty()) throw Exception(failure_);
}

void LocalStorageStore::RunWaitingStep() {
    if (!pending_) return;
    const std::function<void()> step = std::exchange(waiting_, nullptr);
    pending_ = false;
    try {
        step();
        failure_.clear();
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
}

}  // namespace plat
