// A game sent to the board, from the request's bytes to what the verifiers
// play: everything here is outside input and is checked in the order that
// costs least first (the shape, the name, the file, its length). Playing it
// is the verifier pool's work.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "replay/replay_file.h"

namespace board {

// Larger request bodies are refused (413) before they are read.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// What a client sends: a name, the replay file's text, and the board it is
// for (empty: the people's; "tool-assisted": a program played it).
struct Submission {
    std::string name;
    std::string replay;
    std::string category;
};

// A refusal: the HTTP status and one line saying why.
struct Refusal {
    int status = 400;
    std::string reason;
};

// A game ready to be played: its name cleaned, its file parsed and written
// back as the board keeps it (StoredForm: the same game always has the same
// bytes).
struct Candidate {
    std::string name;
    replay::Replay game;     // as sent
    std::string file;        // replay::Write(StoredForm(game))
    std::string fileDigest;  // SHA-256 of replay::Write(game): the same file sent again, known unplayed
    std::string category;    // kPeople or kToolAssisted
};

// A JSON body {"name": "...", "replay": "<the replay file's text>"}; 400
// when it is not one.
std::variant<Submission, Refusal> ParseJsonSubmission(std::string_view body);

// The name and the category (400 when invalid), the file (422 with the parser's reason), its
// length (422 past `maxFrames`) and its title (422 when the game does not
// start, with Space, within `maxTitleFrames`: the title screen is played as
// dearly as a game, and a game that never starts never ends).
std::variant<Candidate, Refusal> Prepare(const Submission& submission, std::uint32_t maxFrames,
                                         std::uint32_t maxTitleFrames);

}  // namespace board
