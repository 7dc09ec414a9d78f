// The error path alone: which of log, exception and halt each option set
// gives, in which order, with which text.
#include <gtest/gtest.h>

#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

using sound::CheckResult;
using sound::EDDSD;
using sound::ReportError;
using sound::TDDSD;

using ReportTest = SoundTest;

// Runs the same failing code through CheckResult under several option sets and compares log,
// exception and halt for each. The order is log, then exception, then halt, so raising rules out
// halting while logging happens in either case.
TEST_F(ReportTest, EachOptionSetGivesItsOutcomes) {
    struct Case {
        sound::TDDSDDebugOption option;
        bool logged, raised, halted;
    };
    const Case cases[] = {
        {0, false, false, false},
        {sound::dsoHaltOnError, false, false, true},
        {sound::dsoDebugMessage, true, false, false},
        {sound::dsoExceptOnError, false, true, false},
        {sound::dsoHaltOnError | sound::dsoDebugMessage, true, false, true},
        // The exception ends the sequence before the halt.
        {sound::dsoHaltOnError | sound::dsoDebugMessage | sound::dsoExceptOnError, true, true, false},
    };
    const plat::HRESULT code = plat::DSERR_OTHERAPPHASPRIO;
    const std::string expected = "一次バッファの作成に失敗しました(Error Code(887800A0))";
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.option));
        // Each row starts as a fresh run with its own component, so line numbers, flags and stored
        // reports of the previous row cannot leak into this one.
        NewRun();
        halts_ = 0;
        std::error_code ec;
        // The overload taking an error_code is needed here: rows that log nothing leave no file
        // behind, and a failed removal must not throw.
        fs::remove(dir_ / "ddsd.debug", ec);
        TDDSD ddsd = MakeDDSD();
        // Comes after construction, because the constructor selects halting only.
        ddsd.SetDebugOption(c.option);
        EXPECT_EQ(ddsd.DebugOption(), c.option);

        plat::HRESULT result = 0;
        bool raised = false;
        try {
            result = CheckResult(code, "一次バッファの作成に失敗しました");
        } catch (const EDDSD& e) {
            raised = true;
            // The exception carries the bare message with its code, while the log line puts the
            // debug#00001 part in front.
            EXPECT_EQ(std::string(e.what()), expected);  // no log prefix
        }
        EXPECT_EQ(raised, c.raised);
        if (!raised) {
            // When CheckResult returns, it passes the code through unchanged, so callers can go on
            // testing it.
            EXPECT_EQ(result, code);
        }
        EXPECT_EQ(halts_, c.halted ? 1 : 0);
        EXPECT_EQ(Log(), c.logged ? LogOf({expected}) : "");
        EXPECT_EQ(LogExists(), c.logged);
    }
}

// Even with every option on, a zero code is handed back and leaves no trace.
TEST_F(ReportTest, ZeroIsNoFailureWhateverTheOptions) {
    TDDSD ddsd = MakeDDSD();
    ddsd.SetDebugOption(sound::dsoHaltOnError | sound::dsoDebugMessage | sound::dsoExceptOnError);
    EXPECT_EQ(CheckResult(plat::DS_OK, "x"), plat::DS_OK);
    EXPECT_FALSE(LogExists());
    EXPECT_EQ(halts_, 0);
}

TEST_F(ReportTest, CodeIsUpperCaseHexWithoutPaddingOrPrefix) {
    TDDSD ddsd = MakeDDSD();
    ddsd.SetDebugOption(sound::dsoDebugMessage);
    // S_FALSE counts as a failure like any non-zero value; so does a count
    // left by a release.
    CheckResult(plat::S_FALSE, "a");
    // Printed as 2A: no 0x in front and no zeros filling it up to eight digits.
    CheckResult(0x2A, "b");
    CheckResult(plat::DSERR_BUFFERLOST, "c");
    // The cast makes a negative value, which has to be printed as its unsigned bit pattern and not
    // as -1.
    CheckResult(plat::HRESULT(0xFFFFFFFFu), "d");
    EXPECT_EQ(Log(), LogOf({"a(Error Code(1))", "b(Error Code(2A))", "c(Error Code(88780096))",
                            "d(Error Code(FFFFFFFF))"}));
}

TEST_F(ReportTest, FirstLineOfARunEmptiesTheLog) {
    TDDSD ddsd = MakeDDSD();
    ddsd.SetDebugOption(sound::dsoDebugMessage);
    ReportError("一つ目");
    ReportError("二つ目");
    EXPECT_EQ(Log(), "debug#00001 ... 一つ目\r\ndebug#00002 ... 二つ目\r\n");

    NewRun();
    // Chosen again for the new run, so the test does not depend on what NewRun does to the flags.
    ddsd.SetDebugOption(sound::dsoDebugMessage);
    ReportError("三つ目");
    EXPECT_EQ(Log(), "debug#00001 ... 三つ目\r\n");
}

TEST_F(ReportTest, NumbersGrowPastFiveDigits) {
    TDDSD ddsd = MakeDDSD();
    ddsd.SetDebugOption(sound::dsoDebugMessage);
    // Sets the counter just below the limit: the next line is 99999 + 1 = 100000, and the five
    // digits prove to be a minimum width and not a cut.
    sound::UnitState().DebugLineCount = 99999;
    ReportError("x");
    EXPECT_EQ(Log(), "debug#100000 ... x\r\n");
}

// The log goes into a folder that does not exist. The exception must still come, and the line
// counter stays at 0, so a line that was not written uses up no number.
TEST_F(ReportTest, UnwritableLogLosesTheLineOnly) {
    TDDSD ddsd(&window_, device_.Creator(), (dir_ / "no such folder").string());
    ddsd.SetDebugOption(sound::dsoDebugMessage | sound::dsoExceptOnError);
    EXPECT_THROW(ReportError("x"), EDDSD);
    EXPECT_EQ(sound::UnitState().DebugLineCount, 0);
}

// The halt tells the reports that led to it, the failing one last: the last
// few of them, none that an exception carried away, none told before.
TEST_F(ReportTest, AHaltTellsTheReportsBeforeIt) {
    TDDSD ddsd = MakeDDSD();
    ddsd.SetDebugOption(sound::dsoExceptOnError);
    // This report left as an exception, so the caller already has it and the halt further down
    // must not repeat it.
    EXPECT_THROW(ReportError("raised"), EDDSD);
    ddsd.SetDebugOption(sound::dsoHaltOnError);
    // ReportError does not halt, so these four only pile up. The fifth report halts and tells the
    // last four, 2 to 5, which drops the 1.
    for (const char* msg : {"1", "2", "3", "4"}) ReportError(msg);
    CheckResult(plat::E_FAIL, "5");
    // Any index is invalid on a component that was never loaded, so this halts a second time. Its
    // message stands alone because the first halt used up the earlier reports.
    ddsd.Channel(7);
    const std::vector<std::string> expected = {
        "2\n3\n4\n5(Error Code(80004005))",
        "チャンネル番号7は無効です、0～-1の範囲で指定してください",
    };
    EXPECT_EQ(haltMessages_, expected);
}

TEST_F(ReportTest, ReportErrorNeverHalts) {
    TDDSD ddsd = MakeDDSD();
    ddsd.SetDebugOption(sound::dsoHaltOnError);
    ReportError("x");
    EXPECT_EQ(halts_, 0);
}

TEST_F(ReportTest, ConstructionSelectsHaltOnly) {
    // Switches on the two flags that construction has to clear, so the test cannot pass on flags
    // that were off anyway.
    sound::UnitState().DebugMessageFlag = sound::UnitState().ExceptOnErrorFlag = true;
    TDDSD ddsd = MakeDDSD();
    EXPECT_EQ(ddsd.DebugOption(), sound::dsoHaltOnError);
    EXPECT_TRUE(sound::UnitState().HaltOnErrorFlag);
    EXPECT_FALSE(sound::UnitState().DebugMessageFlag);
    EXPECT_FALSE(sound::UnitState().ExceptOnErrorFlag);
}

TEST_F(ReportTest, TwoComponentsShareTheFlags) {
    TDDSD first = MakeDDSD();
    TDDSD second = MakeDDSD();
    first.SetDebugOption(sound::dsoDebugMessage);
    // The flags belong to the unit and not to a component, so this call also silences reports
    // meant for the first one. Each component still answers DebugOption with the value it was
    // given itself.
    second.SetDebugOption(0);
    EXPECT_EQ(first.DebugOption(), sound::dsoDebugMessage);
    ReportError("x");
    EXPECT_FALSE(LogExists());
}

using ReportDeathTest = SoundTest;

TEST_F(ReportDeathTest, HaltEndsTheProcessWithAFailureCode) {
    // The threadsafe style starts the test program anew for the child and runs this test from its
    // beginning, so the setup below is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty routine takes away the one installed for the tests, so the halt really ends the
    // process, with exit code 1.
    sound::SetHaltRoutine({});
    TDDSD ddsd = MakeDDSD();
    // Does not halt by itself, but the death message below has to begin with it.
    ReportError("a.wavが、見つかりません");
    // Whoever ends up seeing only the process's stderr learns why.
    EXPECT_EXIT(CheckResult(plat::E_FAIL, "x"), ::testing::ExitedWithCode(1),
                "a.wavが、見つかりません\nx\\(Error Code\\(80004005\\)\\)\n");
    // The component was never loaded, so even channel 0 is invalid. The pattern needs to match
    // only a part of stderr.
    EXPECT_EXIT(ddsd.Channel(0), ::testing::ExitedWithCode(1), "チャンネル番号0は無効です");
}

}  // namespace
}  // namespace sound_test
