// pikotama-board's command line: the two spellings of an option, the
// environment under the command line, --help and --version, and a database
// URL's password never repeated in an error.
#include "board/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "board/store.h"
#include "tests/board/board_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

board::Environment Env(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
        const auto found = vars.find(name);
        if (found == vars.end()) return std::nullopt;
        return found->second;
    };
}

TEST(BoardCommandLine, EitherSpellingSetsEveryKindOfOption) {
    const std::vector<std::vector<std::string>> spellings = {
        {"--port", "9000", "--database", "sqlite:/tmp/b.db", "--allow-origin", "https://a.example",
         "--allow-origin", "https://b.example", "--request-timeout-ms", "250", "--log-address", "full",
         "--trusted-proxy", "::ffff:10.0.0.1"},
        {"--port=9000", "--database=sqlite:/tmp/b.db", "--allow-origin=https://a.example",
         "--allow-origin=https://b.example", "--request-timeout-ms=250", "--log-address=full",
         "--trusted-proxy=::ffff:10.0.0.1"},
    };
    for (const auto& args : spellings) {
        const board::CommandLine parsed = board::ParseCommandLine(args, Env({}));
        ASSERT_TRUE(parsed.options) << args[0] << ": " << parsed.err;
        EXPECT_EQ(parsed.options->port, 9000);
        EXPECT_EQ(parsed.options->database, "sqlite:/tmp/b.db");
        EXPECT_EQ(parsed.options->server.allowOrigins,
                  (std::vector<std::string>{"https://a.example", "https://b.example"}));
        EXPECT_EQ(parsed.options->server.transport.requestTimeout, std::chrono::milliseconds(250));
        EXPECT_EQ(parsed.options->server.logAddress, board::LogAddress::Full);
        EXPECT_EQ(parsed.options->server.trustedProxies, std::vector<std::string>{"10.0.0.1"});
    }
}

TEST(BoardCommandLine, TheEnvironmentSetsWhatTheCommandLineDoesNot) {
    const auto env = Env({{"PIKOTAMA_BOARD_PORT", "7000"},
                          {"PIKOTAMA_BOARD_LISTEN", "0.0.0.0"},
                          {"PIKOTAMA_BOARD_DATABASE", "postgresql:///board"},
                          {"PIKOTAMA_BOARD_ALLOW_ORIGIN", "https://a.example,https://b.example"},
                          {"PIKOTAMA_BOARD_TOP_CACHE_MS", "0"}});
    const board::CommandLine fromEnv = board::ParseCommandLine({}, env);
    ASSERT_TRUE(fromEnv.options) << fromEnv.err;
    EXPECT_EQ(fromEnv.options->port, 7000);
    EXPECT_EQ(fromEnv.options->host, "0.0.0.0");
    EXPECT_EQ(fromEnv.options->database, "postgresql:///board");
    EXPECT_EQ(fromEnv.options->server.allowOrigins,
              (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_EQ(fromEnv.options->topCacheMs, 0);

    // The command line wins, a repeatable option's list included.
    const board::CommandLine both =
        board::ParseCommandLine({"--port=0", "--allow-origin", "https://c.example"}, env);
    ASSERT_TRUE(both.options) << both.err;
    EXPECT_EQ(both.options->port, 0);
    EXPECT_EQ(both.options->host, "0.0.0.0");
    EXPECT_EQ(both.options->server.allowOrigins, std::vector<std::string>{"https://c.example"});

    const board::CommandLine bad = board::ParseCommandLine({}, Env({{"PIKOTAMA_BOARD_PORT", "eighty"}}));
    EXPECT_FALSE(bad.options);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_THAT(bad.err, HasSubstr("PIKOTAMA_BOARD_PORT"));
}

TEST(BoardCommandLine, TheDatabaseUrlFromAFileAndNeverInAnError) {
    const auto dir = std::filesystem::temp_directory_path() / ("board-cl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "url").string();
    std::ofstream(file) << "postgresql://board:hunter2@db.example/board\n";

    // The file wins over the environment's URL, as the command line does.
    const board::CommandLine parsed =
        board::ParseCommandLine({"--database-file", file}, Env({{"PIKOTAMA_BOARD_DATABASE", "sqlite:x.db"}}));
    ASSERT_TRUE(parsed.options) << parsed.err;
    EXPECT_EQ(parsed.options->database, "postgresql://board:hunter2@db.example/board");
    const board::CommandLine fileFromEnv =
        board::ParseCommandLine({}, Env({{"PIKOTAMA_BOARD_DATABASE_FILE", file}}));
    ASSERT_TRUE(fileFromEnv.options) << fileFromEnv.err;
    EXPECT_EQ(fileFromEnv.options->database, parsed.options->database);

    EXPECT_FALSE(board::ParseCommandLine({"--database-file", (dir / "none").string()}, Env({})).options);
    const board::CommandLine twice =
        board::ParseCommandLine({"--database", "sqlite:a.db", "--database-file", file}, Env({}));
    EXPECT_FALSE(twice.options);
    EXPECT_THAT(twice.err, Not(HasSubstr("hunter2")));

    for (const std::string url :
         {"mysql://board:hunter2@db.example/board", "board:hunter2@db.example", "hunter2"}) {
        try {
            board::OpenStore(url, 1);
            ADD_FAILURE() << "opened a store of an unknown kind";
        } catch (const board::StoreError& e) {
            EXPECT_THAT(e.what(), Not(HasSubstr("hunter2")));
            EXPECT_THAT(e.what(), Not(HasSubstr("db.example")));
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(BoardCommandLine, HelpVersionAndMistakes) {
    const board::CommandLine help = board::ParseCommandLine({"--port", "1", "--help"}, Env({}));
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("--database-file PATH"));
    EXPECT_THAT(help.out, HasSubstr("PIKOTAMA_BOARD_PORT"));
    EXPECT_THAT(help.out, HasSubstr("PGPASSFILE"));
    EXPECT_TRUE(help.err.empty());

    const board::CommandLine version = board::ParseCommandLine({"--version"}, Env({}));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, testing::StartsWith("pikotama-board "));

    const std::vector<std::vector<std::string>> wrong = {
        {"--port"},
        {"--port", "65536"},
        {"--port=-1"},
        {"--colour", "red"},
        {"--log-address", "some"},
        {"--verifiers", "0"},
        {"--trusted-proxy", "proxy.example"},
        {"--port=80x"},
    };
    for (const auto& args : wrong) {
        const board::CommandLine parsed = board::ParseCommandLine(args, Env({}));
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_EQ(parsed.exitCode, 2) << args[0];
        EXPECT_THAT(parsed.err, HasSubstr("--help")) << args[0];
    }

    EXPECT_EQ(board::SubcommandOf({"review", "list"}), "review");
    EXPECT_EQ(board::SubcommandOf({"--port", "review"}), std::nullopt);
    EXPECT_EQ(board::SubcommandOf({}), std::nullopt);
    EXPECT_EQ(board::EnvironmentName("--connections-per-address"), "PIKOTAMA_BOARD_CONNECTIONS_PER_ADDRESS");
}

// The program as a shell runs it: what it writes where, and its exit code.
struct Ran {
    int code = -1;
    std::string out, err;
};

Ran RunBoard(std::vector<std::string> args, std::vector<std::string> env) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    args.insert(args.begin(), PIKOTAMA_BOARD_EXE);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, PIKOTAMA_BOARD_EXE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) throw std::runtime_error("cannot start the board");
    // The outputs are a few lines, far below a pipe's buffer: read in turn.
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) ran.out.append(buffer, std::size_t(n));
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) ran.err.append(buffer, std::size_t(n));
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(BoardCommandLine, TheProgramAnswersOnStdoutAndFailsOnStderr) {
    const Ran help = RunBoard({"--help"}, {});
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, testing::StartsWith("usage: pikotama-board"));
    EXPECT_EQ(help.err, "");
    const Ran version = RunBoard({"--version"}, {});
    EXPECT_EQ(version.code, 0);
    EXPECT_THAT(version.out, testing::MatchesRegex("pikotama-board [0-9.]+\n"));

    const Ran wrong = RunBoard({"--port=nope"}, {});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_THAT(wrong.err, HasSubstr("--port"));
    const Ran subcommand = RunBoard({"frobnicate"}, {});
    EXPECT_EQ(subcommand.code, 2);
    EXPECT_THAT(subcommand.err, HasSubstr("no such command: frobnicate"));

    // From the environment, and never repeated.
    const Ran secret = RunBoard({"--game-dir", board_test::GameDir()},
                                {"PIKOTAMA_BOARD_DATABASE=mysql://board:hunter2@db.example/board"});
    EXPECT_EQ(secret.code, 1);
    EXPECT_THAT(secret.err, HasSubstr("mysql:"));
    EXPECT_THAT(secret.out + secret.err, Not(HasSubstr("hunter2")));
}

}  // namespace
