// The one small file the game keeps between runs. The game decides what the
// bytes mean; a store only keeps them safe: FileStore (file_store.h) on disk,
// other backends where there is no file system.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// Where the best score's bytes live.
class SaveStore {
public:
    virtual ~SaveStore() = default;

    // How messages name it (for a file, its path).
    virtual const std::string& Name() const = 0;

    // Feeds the stored bytes to `sink` in order until it returns false or they
    // end. Returns false when nothing is stored yet (a first run). Throws
    // plat::Exception with the read error ("ファイル %s は開けません").
    virtual bool Read(const std::function<bool(std::string_view)>& sink) = 0;

    // Replaces the content so that it always holds either the old bytes or the
    // new ones. Throws plat::Exception with the create error ("ファイル %s を
    // 作成できません") or the write error ("ストリームへの書き込みエラー").
    virtual void Write(std::string_view bytes) = 0;

    // Runs `step` as one step for every copy of the game on this store (two
    // processes, two pages): between what `step` reads and what it writes no
    // other copy's step reads or writes; theirs wait. Exceptions pass
    // through. A store that only one copy can reach just runs it. Where
    // waiting is not possible (a web page) the step may run after this call
    // has returned, so it must own what it uses, and its exception comes out
    // of a later call (see LocalStorageStore).
    virtual void Exclusive(const std::function<void()>& step) { step(); }

    // What the store went on past that the player should hear of once (a
    // lock held elsewhere too long: the step ran without it), then empty
    // until there is something new. A host says it on stderr, as an error
    // line ("TITLE: message."), after the start-up's read and after saves.
    virtual std::string TakeWarning() { return {}; }
};

}  // namespace plat
