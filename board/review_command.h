// `pikotama-board review ...`: the moderator's side of the board, run on
// the server against its database (no web login: whoever may run this
// program on the board's machine and open its database is a moderator).
// Lists the games awaiting review with the figures of their play, and
// approves, rejects or removes one, each decision kept with who took it
// and why.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace board {

// Who runs it: the effective user's login name, and $USER beside it when
// that names someone else (a moderator working through sudo).
std::string SystemUser();

struct ReviewEnvironment {
    std::function<std::string()> user = SystemUser;
    std::function<std::int64_t()> nowMs;  // the wall clock when empty
};

// `args`: what follows "review". 0 when done; 1 when the database or the
// game refuses (an unknown id changes nothing); 2 for arguments not
// understood.
int RunReview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ReviewEnvironment& env = {});

}  // namespace board
