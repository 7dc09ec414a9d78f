// A request body sent to the board, as far as the board takes it before the
// database: parsed, its name and replay checked, the game played. Every
// refusal is one line with a client's status; what is accepted reads back
// as itself; a game the verifier passes has exactly the score it claims, and
// its frames of play give it one identity whatever best score it showed.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "board/game_identity.h"
#include "board/player_name.h"
#include "board/submission.h"
#include "fuzz/fuzz_target.h"
#include "replay/replay_check.h"

namespace {

// Short enough that a fuzzer's run stays fast; long enough for the seeds' games.
constexpr std::uint32_t kMaxFrames = 3000;

bool OneLine(const std::string& reason) { return !reason.empty() && reason.find('\n') == std::string::npos; }

const std::string& GameDir() {
    // dat/ is beside the executables of the build.
    static const std::string dir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto parsed = board::ParseJsonSubmission(body);
    if (const auto* refusal = std::get_if<board::Refusal>(&parsed)) {
        fuzz::Require(refusal->status == 400 && OneLine(refusal->reason));
        return 0;
    }
    auto prepared = board::Prepare(std::get<board::Submission>(parsed), kMaxFrames, kMaxFrames);
    if (const auto* refusal = std::get_if<board::Refusal>(&prepared)) {
        fuzz::Require((refusal->status == 400 || refusal->status == 422) && OneLine(refusal->reason));
        return 0;
    }
    const board::Candidate& game = std::get<board::Candidate>(prepared);
    std::string error;
    fuzz::Require(board::CleanName(game.name, error) == game.name);
    fuzz::Require(replay::Parse(game.file, error) == board::StoredForm(game.game) && game.fileDigest.size() == 32);
    fuzz::Require(game.game.frames <= kMaxFrames);
    const replay::Verdict verdict = replay::Check(game.game, GameDir(), kMaxFrames);
    if (verdict.ok) {
        fuzz::Require(verdict.score == game.game.score && verdict.frames == game.game.frames);
        // Play lies between the title and the game over, the replay's last frame.
        fuzz::Require(verdict.start >= 1 && verdict.start < verdict.gameOver &&
                      verdict.gameOver + 1 == verdict.frames);
        const std::string identity = board::GameIdentity(game.game, verdict.start, verdict.gameOver);
        fuzz::Require(identity.size() == 64 && board::GameIdentity(board::StoredForm(game.game), verdict.start,
                                                                   verdict.gameOver) == identity);
    } else
        fuzz::Require(OneLine(verdict.reason));
    return 0;
}
