#include "game/high_score.h"

#include <gtest/gtest.h>

#include "platform/storage/file_store.h"
#include "runtime/exception.h"
#include "tests/support/game_fixture.h"
#include "tests/support/process.h"

namespace {

using gametest::WriteBytes;
namespace fs = std::filesystem;

// The score, or the message the player would see instead.
std::string Outcome(const std::function<std::int32_t()>& read) {
    try {
        return std::to_string(read());
    } catch (const plat::Exception& e) {
        return e.what();
    }
}

std::string Parsed(std::string_view bytes) {
    return Outcome([&] { return game::ParseHighScore(bytes); });
}

TEST(ParseInteger, AcceptsTheFileSyntaxAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"57", 57},
        {" 57", 57},
        {"   +57", 57},
        {"007", 7},
        {"-5", -5},
        {"$39", 57},
        {"0x39", 57},
        {"0X39", 57},
        {"x39", 57},
        {"X3f", 63},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"57 ", {}},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"-$39", {}},
        {"+0x39", {}},
        {"$100000000", {}},
        {"", {}},
        {" ", {}},
        {"+", {}},
        {"-", {}},
        {"$", {}},
        {"0x", {}},
        {"\t57", {}},
        {"5 7", {}},
        {"57a", {}},
        {"$3G", {}},
        {"00000000000000000000057", 57},
        {"0", 0},
        {"-0", 0},
        {"00x39", {}},
        {"-0x39", {}},
        {"$00000000039", 57},
        {"0x0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(game::ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

// Lines end at CR, LF or CR LF, a zero byte ends the text, only the first
// line counts; however the bytes arrive, in one piece, split anywhere in two
// or byte by byte.
TEST(ScoreReader, TakesTheFirstLineHoweverTheBytesArrive) {
    const std::string noLines = "リストのインデックスが範囲を超えています (0)";
    struct Case {
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {"57", "57"},
        {"57\r\n", "57"},
        {"57\n", "57"},
        {"57\r", "57"},
        {"57\r\nanything\r\n\xff\xfe", "57"},
        {" 57\r\n", "57"},
        {"-5\r\n", "-5"},
        {std::string("57\0"
                     "99",
                     5),
         "57"},
        {"", noLines},
        {std::string("\0"
                     "57\r\n",
                     5),
         noLines},
        {"\r\n57\r\n", "'' is not a valid integer value"},
        {"\n\r57", "'' is not a valid integer value"},
        {"57 \r\n", "'57 ' is not a valid integer value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {std::string("5\0"
                     "7",
                     3),
         "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parsed(c.bytes), c.outcome) << testing::PrintToString(c.bytes);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            const std::string_view b = c.bytes;
            game::ScoreReader halves;
            if (halves.Feed(b.substr(0, cut))) halves.Feed(b.substr(cut));
            EXPECT_EQ(Outcome([&] { return halves.Value(); }), c.outcome)
                << testing::PrintToString(c.bytes) << cut;
        }
        game::ScoreReader bytewise;
        for (std::size_t i = 0; i < c.bytes.size() && bytewise.Feed(c.bytes.substr(i, 1)); ++i) {}
        EXPECT_EQ(Outcome([&] { return bytewise.Value(); }), c.outcome) << testing::PrintToString(c.bytes);
    }
}

// The error box and stderr quote the first line: control and escape bytes
// are shown, not sent, and a long line is cut at 100 characters.
TEST(ScoreReader, TheIntegerErrorQuotesTheLineVisiblyAndBriefly) {
    const auto message = [](const std::string& quoted) { return "'" + quoted + "' is not a valid integer value"; };
    const std::string a100(100, 'a');
    const std::string kana = "スコア";  // three characters, nine bytes
    std::string kana100;
    for (int i = 0; i < 34; ++i) kana100 += kana;  // 102 characters
    struct Case {
        std::string line;
        std::string quoted;
    } cases[] = {
        {"\x1b[2J\x1b]0;pwned\x07", "\\x1B[2J\\x1B]0;pwned\\x07"},
        {"a\tb\x7f", "a\\x09b\\x7F"},
        {"C:\\x1B", "C:\\\\x1B"},
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"},                                     // a C1 control, CSI
        {"\xff\xfe ok \xe3\x81", "\\xFF\\xFE ok \\xE3\\x81"},  // not UTF-8
        {"ハイスコア", "ハイスコア"},
        {a100, a100},
        {a100 + "b", a100 + "…"},
        {std::string(70000, 'z'), std::string(100, 'z') + "…"},
        {std::string(99, 'a') + "\x1b\x1b", std::string(99, 'a') + "\\x1B…"},
        {kana100, kana100.substr(0, 300) + "…"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parsed(c.line + "\r\n"), message(c.quoted)) << testing::PrintToString(c.line);
        EXPECT_EQ(Parsed(c.line), message(c.quoted)) << testing::PrintToString(c.line);
    }
}

// A store with endless bytes: the reader must stop of its own accord.
class EndlessStore : public plat::SaveStore {
public:
    explicit EndlessStore(char byte) : chunk_(4096, byte) {}
    const std::string& Name() const override { return name_; }
    bool Read(const std::function<bool(std::string_view)>& sink) override {
        while (fed_ < (std::size_t(1) << 30) && sink(chunk_)) fed_ += chunk_.size();
        return true;
    }
    void Write(std::string_view) override {}
    std::size_t fed_ = 0;

private:
    std::string name_ = "endless", chunk_;
};

// A line that can no longer be an integer, garbage or a number longer than
// any (a billion zeros), is judged within the first few hundred bytes: a
// start-up, and every game-over frame's look at the file, read no more of a
// huge file than of a small one.
TEST(ScoreReader, StopsReadingALineThatCanNoLongerBeAnInteger) {
    for (char byte : {'a', '0', ' ', '7'}) {
        EndlessStore store(byte);
        // Built in place: GCC 12 at -O3 takes "'" + a temporary for an
        // overlapping copy (-Wrestrict).
        std::string message = "'";
        message.append(100, byte).append("…' is not a valid integer value");
        EXPECT_EQ(Outcome([&] { return game::ReadHighScore(store); }), message) << byte;
        EXPECT_LT(store.fed_, 4096u) << byte;
        game::ScoreSaver().Save(store, 57, "57\r\n");
        EXPECT_LT(store.fed_, 2 * 4096u) << byte;
    }
}

class HighScoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pikotama-hs-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "sav.dat").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Read() {
        plat::FileStore store(path);
        return Outcome([&] { return game::ReadHighScore(store); });
    }

    fs::path dir;
    std::string path;
};

TEST_F(HighScoreFile, NoFileMeansNoBestScoreYetAndAFolderCannotBeRead) {
    EXPECT_EQ(Read(), "0");
    fs::create_directory(path);
    EXPECT_EQ(Read(), "ファイル " + path + " は開けません");
}

// However it pads a number, with spaces or zeros, a first line of up to 64
// characters is read as the number it holds; a longer one is no number, and
// its message quotes it as it quotes any line.
TEST_F(HighScoreFile, AFirstLineIsANumberUpTo64Characters) {
    struct Case {
        std::string line;
        std::string outcome;
    } cases[] = {
        {std::string(62, ' ') + "57", "57"},
        {std::string(62, '0') + "57", "57"},
        {std::string(50, ' ') + "-" + std::string(11, '0') + "57", "-57"},
        {std::string(53, ' ') + "-2147483648", "-2147483648"},
        {std::string(54, ' ') + "0x" + std::string(6, '0') + "39", "57"},
        {std::string(63, ' ') + "57", "'" + std::string(63, ' ') + "57' is not a valid integer value"},
        {std::string(63, '0') + "57", "'" + std::string(63, '0') + "57' is not a valid integer value"},
        {std::string(70000, ' ') + "57", "'" + std::string(100, ' ') + "…' is not a valid integer value"},
        {std::string(1 << 20, '0') + "57", "'" + std::string(100, '0') + "…' is not a valid integer value"},
        {std::string(70000, ' ') + "57 ", "'" + std::string(100, ' ') + "…' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.line + "\r\n");
        EXPECT_EQ(Read(), c.outcome) << c.line.size();
    }
}

// A store in memory that records what a save did with it. `beforeStep` is
// another copy of the game, whose own step ran just before ours got the lock.
class MemoryStore : public plat::SaveStore {
public:
    std::optional<std::string> content;  // nothing stored when empty
    std::string readError, writeError;   // what Read and Write throw, if anything
    std::function<void()> beforeStep;
    bool defer = false;  // keep steps for later, as a page must
    std::function<void()> deferred;
    int writes = 0, steps = 0;
    bool wroteOutsideStep = false;

    const std::string& Name() const override { return name_; }
    bool Read(const std::function<bool(std::string_view)>& sink) override {
        if (!readError.empty()) throw plat::Exception(readError);
        if (!content) return false;
        sink(*content);
        return true;
    }
    void Write(std::string_view bytes) override {
        wroteOutsideStep |= !inStep_;
        if (!writeError.empty()) throw plat::Exception(writeError);
        content = std::string(bytes);
        ++writes;
    }
    void Exclusive(const std::function<void()>& step) override {
        if (defer) {
            deferred = step;
            return;
        }
        ++steps;
        if (beforeStep) beforeStep();
        inStep_ = true;
        struct Leave {
            bool& in;
            ~Leave() { in = false; }
        } leave{inStep_};
        step();
    }

private:
    std::string name_ = "memory";
    bool inStep_ = false;
};

// What is stored now decides, not what was read at start-up: a score as good
// stays, anything less (or no score at all) is replaced.
TEST(ScoreSaver, WritesOnlyOverALowerScoreOrNone) {
    struct Case {
        std::optional<std::string> stored;
        bool written;
    } cases[] = {
        {std::nullopt, true},
        {"12\r\n", true},
        {"56", true},
        {"-57\r\n", true},
        {"", true},
        {"garbage\r\n", true},
        {std::string("\0", 1), true},
        {"57\r\n", false},
        {" 57", false},
        {"$39\r\n", false},
        {"79\r\n", false},
        {"2147483647", false},
    };
    for (const auto& c : cases) {
        MemoryStore store;
        store.content = c.stored;
        game::ScoreSaver saver;
        for (int frame = 0; frame < 5; ++frame) saver.Save(store, 57, "57\r\n");
        const std::string what = c.stored ? testing::PrintToString(*c.stored) : "nothing";
        EXPECT_EQ(store.writes, c.written ? 1 : 0) << what;
        EXPECT_EQ(*store.content, c.written ? "57\r\n" : *c.stored) << what;
        EXPECT_FALSE(store.wroteOutsideStep) << what;
        // Frames that find a score as good stored take no lock at all.
        EXPECT_EQ(store.steps, c.written ? 1 : 0) << what;
    }
}

// Another copy saves between this copy's first look and its turn with the
// lock: the decision is made on what that copy left.
TEST(ScoreSaver, DecidesUnderTheLockOnWhatIsStoredThen) {
    for (const auto& [theirs, stays] :
         {std::pair{"79\r\n", true}, std::pair{"19\r\n", true}, std::pair{"12\r\n", false}}) {
        MemoryStore store;
        store.content = "0\r\n";
        store.beforeStep = [&, theirs = std::string(theirs)] { store.content = theirs; };
        game::ScoreSaver().Save(store, 19, "19\r\n");
        EXPECT_EQ(*store.content, stays ? theirs : "19\r\n") << theirs;
        EXPECT_EQ(store.writes, stays ? 0 : 1) << theirs;
    }
}

// A page cannot wait for its lock: the step runs after the frame that asked
// for it has returned, and must not lean on anything that frame owned.
TEST(ScoreSaver, TheStepMayRunAfterTheCallHasReturned) {
    MemoryStore store;
    store.content = "12\r\n";
    store.defer = true;
    game::ScoreSaver saver;
    {
        std::string text = "57\r\n";
        saver.Save(store, 57, text);
        text.assign(100, 'x');  // the frame's text is gone
    }
    ASSERT_TRUE(store.deferred);
    store.defer = false;
    store.Exclusive(std::exchange(store.deferred, nullptr));
    EXPECT_EQ(*store.content, "57\r\n");
}

// A file that may be written but not read (mode 0200) gets the score: there
// is nothing to compare with, so it is written on the first game-over frame
// and left alone on the next. When the write fails too, the read error is
// the one reported.
TEST(ScoreSaver, AStoreThatCannotBeReadIsWrittenOnce) {
    const std::string readError = "ファイル memory は開けません";
    MemoryStore store;
    store.readError = readError;
    game::ScoreSaver saver;
    for (int frame = 0; frame < 5; ++frame) EXPECT_NO_THROW(saver.Save(store, 57, "57\r\n"));
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(*store.content, "57\r\n");

    MemoryStore refusing;
    refusing.readError = readError;
    refusing.writeError = "ファイル memory を作成できません";
    game::ScoreSaver again;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(Outcome([&] { return again.Save(refusing, 57, "57\r\n"), 0; }), readError);
    refusing.readError.clear();
    EXPECT_EQ(Outcome([&] { return again.Save(refusing, 57, "57\r\n"), 0; }), refusing.writeError);
}

// Two copies of the game on one file, both having read 0 at start-up: the
// better score stays whichever saves first, and the file is replaced once
// for each score that beat what it held.
TEST_F(HighScoreFile, TwoCopiesKeepTheBetterScore) {
    for (bool betterFirst : {true, false}) {
        WriteBytes(path, "0\r\n");
        plat::FileStore one(path), other(path);
        EXPECT_EQ(game::ReadHighScore(one), 0);
        EXPECT_EQ(game::ReadHighScore(other), 0);
        game::ScoreSaver seventyNine, nineteen;
        // A replacement shows as a new file where the file was; counted from
        // one look to the next, because a freed number may come back.
        std::uint64_t last = test_support::FileId(path);
        int replaced = 0;
        const auto look = [&] {
            const std::uint64_t now = test_support::FileId(path);
            replaced += now != last;
            last = now;
        };
        for (int frame = 0; frame < 20; ++frame) {
            if (betterFirst || frame >= 10) seventyNine.Save(one, 79, "79\r\n");
            look();
            nineteen.Save(other, 19, "19\r\n");
            look();
        }
        EXPECT_EQ(Read(), "79") << betterFirst;
        EXPECT_EQ(replaced, betterFirst ? 1 : 2) << betterFirst;
    }
}

TEST(TMemo, TextIsEachLineWithCrLf) {
    game::TMemo memo;
    EXPECT_EQ(memo.Text(), "Memo1\r\n");
    memo.Lines[0] = "57";
    EXPECT_EQ(memo.Text(), "57\r\n");
}

}  // namespace
