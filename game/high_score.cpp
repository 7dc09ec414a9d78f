#include "game/high_score.h"

#include "platform/exception.h"

namespace game {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The integer error quotes this many characters of the line at most, then an
// ellipsis; a character takes at most four bytes.
constexpr std::size_t kQuotedChars = 100;
constexpr std::size_t kShownBytes = 4 * kQuotedChars;

// Length of the UTF-8 sequence at the start of `s`, 0 when it is not one.
std::size_t Utf8Length(std::string_view s, char32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || s.size() < n) return 0;
    cp = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i) & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// What the player can read of a line that may hold anything: control bytes,
// C1 controls, bytes that are not UTF-8 and the backslash itself escaped
// ("\x1B", "\\"); at most kQuotedChars characters, then an ellipsis.
std::string QuoteLine(std::string_view line, bool longer) {
    std::string out;
    std::size_t chars = 0;
    const auto escape = [&](unsigned char c) { out += plat::Format("\\x%02X", c); };
    while (!line.empty() && chars < kQuotedChars) {
        const auto c = static_cast<unsigned char>(line[0]);
        std::size_t n = 1;
        char32_t cp = 0;
        if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7F) escape(c);
        else if (c < 0x80) out += char(c);
        else if ((n = Utf8Length(line, cp)) == 0 || cp <= 0x9F) {
            n = n ? n : 1;
            for (std::size_t i = 0; i < n; ++i) escape(static_cast<unsigned char>(line[i]));
        } else out.append(line.substr(0, n));
        line.remove_prefix(n);
        ++chars;
    }
    if (!line.empty() || longer) out += "…";
    return out;
}

}  // namespace

void IntegerParser::Feed(char c) {
    const bool digit = c >= '0' && c <= '9';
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
        throw plat::Exception(plat::Format("'%s' is not a valid integer value", QuoteLine(shown, longer).c_str()));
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
    return reader.Value();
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
    store.Exclusive([&] {
        std::string readError;
        try {
            if (HoldsAtLeast(store, score)) return;
        } catch (const plat::Exception& e) {
            readError = e.what();
        }
        try {
            store.Write(bytes);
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
