#include "board/review_command.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "board/board_page.h"
#include "board/play_figures.h"
#include "board/store.h"

namespace board {

namespace {

constexpr const char* kReviewUsage =
    "usage: pikotama-board review [--database URL]                 the games awaiting review\n"
    "       pikotama-board review [--database URL] approve ID [--reason TEXT]\n"
    "       pikotama-board review [--database URL] reject ID --reason TEXT\n"
    "       pikotama-board review [--database URL] remove ID --reason TEXT   (any game still shown)\n";

// How many waiting games one listing shows.
constexpr int kListed = 1000;

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void List(Store& store, std::ostream& out) {
    const auto pending = store.Pending(kListed);
    if (pending.empty()) out << "no game awaits review\n";
    for (const PendingGame& p : pending) {
        const BoardGame& g = p.game;
        out << "game " << g.id << ": \"" << g.name << "\", " << g.score << " points, would rank " << g.rank << " ("
            << p.category << "), sent " << ReadableDate(g.createdAtMs) << "\n"
            << "  watch: /#game=" << g.id << "  file: /api/v1/games/" << g.id << "/replay\n";
        const auto file = store.ReplayOf(g.id);
        std::string error;
        const auto replay = file ? replay::Parse(file->bytes, error) : std::nullopt;
        if (!replay || p.playEnd <= p.playStart || p.playEnd > replay->frames) {
            out << "  figures: none (the game's frames of play were not kept)\n";
            continue;
        }
        const PlayFigures f = Figures(*replay, p.playStart, p.playEnd);
        out << "  play " << Fixed(f.seconds, 1) << " s, " << f.changes
            << " key changes: " << Fixed(f.changesPerSecond, 2) << " a second, " << Fixed(f.busiestMinute, 2)
            << " in the busiest minute; shortest gap between two: "
            << (f.shortestGapMs ? std::to_string(*f.shortestGapMs) + " ms" : std::string("none")) << "\n";
    }
}

}  // namespace

std::string SystemUser() {
    const passwd* account = ::getpwuid(::geteuid());
    const char* given = std::getenv("USER");
    std::string user = account ? account->pw_name : "uid " + std::to_string(::geteuid());
    if (given && *given && user != given) user += " (USER=" + std::string(given) + ")";
    return user;
}

int RunReview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ReviewEnvironment& env) {
    std::string database = "sqlite:board.db", reason;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--database" || args[i] == "--reason") {
            if (i + 1 >= args.size()) {
                err << "pikotama-board review: " << args[i] << " needs a value\n" << kReviewUsage;
                return 2;
            }
            std::string& value = args[i] == "--database" ? database : reason;
            value = args[++i];
        } else if (args[i].starts_with("--")) {
            err << "pikotama-board review: unknown option " << args[i] << "\n" << kReviewUsage;
            return 2;
        } else {
            words.push_back(args[i]);
        }
    }
    std::int64_t id = 0;
    if (!words.empty()) {
        const std::string& action = words[0];
        const bool known = action == "approve" || action == "reject" || action == "remove";
        const std::string digits = words.size() == 2 ? words[1] : "";
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (!known || words.size() != 2 || ec != std::errc() || end != digits.data() + digits.size() || id < 1) {
            err << "pikotama-board review: not understood\n" << kReviewUsage;
            return 2;
        }
        if (action != "approve" && reason.empty()) {
            err << "pikotama-board review: " << action << " needs --reason TEXT (kept with the decision)\n";
            return 2;
        }
    }
    // A review opens the board's database; it never makes one (a mistyped
    // path would otherwise leave a new, empty board behind).
    if (database.starts_with("sqlite:") && !std::filesystem::exists(database.substr(7))) {
        err << "pikotama-board review: no board database at " << database.substr(7) << "\n";
        return 1;
    }
    try {
        const auto store = OpenStore(database, 1);
        if (words.empty()) {
            List(*store, out);
            return 0;
        }
        const std::int64_t now = env.nowMs ? env.nowMs()
                                           : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count();
        switch (store->Decide({id, words[0], env.user(), reason, now})) {
            case Decided::kDone:
                out << "game " << id << ": " << words[0] << (words[0] == "reject" ? "ed" : "d") << "\n";
                return 0;
            case Decided::kNoSuchGame:
                err << "pikotama-board review: no game " << id << "; nothing changed\n";
                break;
            case Decided::kNotPending:
                err << "pikotama-board review: game " << id << " is not awaiting review; nothing changed\n";
                break;
            case Decided::kAlreadyWithdrawn:
                err << "pikotama-board review: game " << id << " is already off the board; nothing changed\n";
                break;
        }
        return 1;
    } catch (const StoreError& e) {
        err << "pikotama-board review: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace board
