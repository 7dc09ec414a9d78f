/*
 * Works out where a kept replay lies beside the score, and reads one from a store with a bound on
 * its size, turning failures into a line of text.
 */
#include "platform/host/kept_replay.h"

#include <exception>

#include "platform/storage/file_open.h"

namespace plat {

std::string ReplayPathBeside(const std::string& savePath, const std::string& name) {
    const std::size_t slash = savePath.find_last_of(kPathSeparators);
    return (slash == std::string::npos ? std::string() : savePath.substr(0, slash + 1)) + "replays/" + name;
}

std::optional<replay::Replay> LoadReplay(SaveStore& store, std::string& error) {
    std::string bytes;
    try {
        // One byte past the limit is enough for the parser to refuse it.
        const bool stored = store.Read([&bytes](std::string_view chunk) {
            // The subtraction cannot wrap: bytes never grows past the limit plus one, and at that
            // size a further chunk is cut to nothing.
            bytes.append(chunk.substr(0, replay::kMaxFileBytes + 1 - bytes.size()));
            return bytes.size() <= replay::kMaxFileBytes;
        });
        if (!stored) {
            error = store.Name() + ": no such replay";
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    std::string why;
    auto r = replay::Parse(bytes, why);
    if (!r) error = store.Name() + ": " + why;
    return r;
}

}  // namespace plat
