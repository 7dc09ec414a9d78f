#include "game/high_score.h"

#include "runtime/exception.h"

namespace game {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The line's first bytes are kept for the integer error, which quotes at
// most plat::kQuotedChars characters of four bytes at most.
constexpr std::size_t kShownBytes = 4 * plat::kQuotedChars;

}  // namespace

void IntegerParser::Feed(char c) {
    const bool digit = c >= '0' && c <= '9';
    if (++length > kLongestInteger) state = State::Invalid;
    switch (state) {
        case State::Spaces:
            if (c == ' ') return;
            if (c == '$' || c == 'x' || c == 'X') state = State::HexStart;
            else if (c == '0') state = State::Zero;
            else if (digit) state = State::Decimal, value = std::uint64_t(c - '0');
            else if (c == '+' || c == '-') state = State::Sign, negative = c == '-';
            else state = State::Invalid;
            return;
        case State::Zero:
            if (c == 'x' || c == 'X') state = State::HexStart;
            else if (digit) state = State::Decimal, value = std::uint64_t(c - '0');
            else state = State::Invalid;
            return;
        case State::Sign:
        case State::Decimal:
            if (!digit) {
                state = State::Invalid;
                return;
            }
            state = State::Decimal;
            value = value * 10 + std::uint64_t(c - '0');
            if (value > (negative ? 2147483648ull : 2147483647ull)) state = State::Invalid;
            return;
        case State::HexStart:
        case State::Hex:
            if (HexDigit(c) < 0) {
                state = State::Invalid;
                return;
            }
            state = State::Hex;
            value = value * 16 + std::uint64_t(HexDigit(c));
            if (value > 0xFFFFFFFFull) state = State::Invalid;
            return;
        case State::Invalid:
            return;
    }
}

std::optional<std::int32_t> IntegerParser::Value() const {
    switch (state) {
        case State::Zero: return 0;
        case State::Decimal: return negative ? std::int32_t(-std::int64_t(value)) : std::int32_t(value);
        case State::Hex: return std::int32_t(std::uint32_t(value));
        default: return std::nullopt;
    }
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    IntegerParser parser;
    for (char c : text) parser.Feed(c);
    return parser.Value();
}

bool ScoreReader::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (done) break;
        if (!started) {
            started = true;
            noLines = c == '\0';  // an empty text: no line at all
        }
        if (c == '\r' || c == '\n' || c == '\0') {
            done = true;
            break;
        }
        parser.Feed(c);
        if (shown.size() < kShownBytes) shown += c;
        else longer = true;
        // A line that can no longer be an integer only matters as far as the message shows it.
        done = parser.Failed() && longer;
    }
    return !done;
}

std::int32_t ScoreReader::Value() const {
    if (!started || noLines) throw plat::Exception(plat::Format("リストのインデックスが範囲を超えています (%d)", 0));
    const auto value = parser.Value();
    if (!value)
        throw plat::Exception(plat::Format("'%s' is not a valid integer value", plat::Quoted(shown, longer).c_str()));
    return *value;
}

std::optional<std::int32_t> ScoreReader::TryValue() const {
    if (!started || noLines) return std::nullopt;
    return parser.Value();
}

std::int32_t ParseHighScore(std::string_view bytes) {
    ScoreReader reader;
    reader.Feed(bytes);
    return reader.Value();
}

std::int32_t ReadHighScore(plat::SaveStore& store) {
    ScoreReader reader;
    if (!store.Read([&](std::string_view bytes) { return reader.Feed(bytes); })) return 0;
    try {
        return reader.Value();
    } catch (const plat::Exception& e) {
        throw plat::Exception(e.what(), store.Name());  // the text quotes the file, not its name
    }
}

namespace {

// A score of at least `score` is stored. The store's read error passes through.
bool HoldsAtLeast(plat::SaveStore& store, std::int32_t score) {
    ScoreReader reader;
    if (!store.Read([&](std::string_view bytes) { return reader.Feed(bytes); })) return false;
    const auto stored = reader.TryValue();
    return stored && *stored >= score;
}

}  // namespace

void ScoreSaver::Save(plat::SaveStore& store, std::int32_t score, std::string_view bytes) {
    // A first look without the lock, on every frame: copies of the game only
    // ever raise the stored score, so a score as good found now stays, and
    // the frames that find one take no lock and write nothing.
    try {
        if (HoldsAtLeast(store, score)) return;
    } catch (const plat::Exception&) {
        if (wroteUnread_) return;
    }
    // The step may run after this call has returned (a page waits for its
    // lock without blocking): it owns what it uses.
    store.Exclusive([this, &store, score, text = std::string(bytes)] {
        std::string readError;
        try {
            if (HoldsAtLeast(store, score)) return;
        } catch (const plat::Exception& e) {
            readError = e.what();
        }
        try {
            store.Write(text);
        } catch (const plat::Exception&) {
            if (!readError.empty()) throw plat::Exception(readError);
            throw;
        }
        wroteUnread_ = !readError.empty();
    });
}

std::string TMemo::Text() const {
    std::string text;
    for (const auto& line : Lines) text += line + "\r\n";
    return text;
}

}  // namespace game
