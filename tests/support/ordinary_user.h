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

#include "tests/support/child_process.h"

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
    EXPECT_EQ(
        InAChild([&]() -> std::string {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                return "cannot become nobody";
            return scenario();
        }),
        "");
}

}  // namespace testsupport
