// Root may do anything, so what a permission or a sticky folder means is seen
// by an ordinary user: as root, the scenario runs as "nobody" in a child
// process; as anyone else, it runs in this one.
#pragma once
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// `scenario` returns what went wrong, "" when nothing; `owned` (if any) is
// given to nobody first, as the folder the scenario works in.
inline void AsOrdinaryUser(const std::function<std::string()>& scenario, const std::filesystem::path& owned = {}) {
    if (::geteuid() != 0) {
        EXPECT_EQ(scenario(), "");
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    if (!owned.empty()) {
        ASSERT_EQ(::chown(owned.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        std::string failure = "cannot become nobody";
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0)
            failure = scenario();
        if (::write(pipe[1], failure.data(), failure.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string failure;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) failure.append(buf, std::size_t(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failure, "");
}

}  // namespace testsupport
