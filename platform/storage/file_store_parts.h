// What the file stores (file_store.cpp, file_store_win32.cpp) share: the
// names of their temporaries, the write loop over the seam, the errors, and
// (file_store_parts.cpp) the course of Write and Exclusive under the lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/storage/file_store.h"
#include "runtime/exception.h"
#include "runtime/file_errors.h"

namespace plat::store {

// Temporaries are "<file>.tmp-<pid>-<6 letters or digits>".
constexpr char kTemporaryInfix[] = ".tmp-";

// The temporary name after `stem` ("<file>.tmp-<pid>-") for the generator
// state `x`, which it moves on: each call gives another name.
std::string NextTemporaryName(const std::string& stem, std::uint64_t& x);

// The process id in `name` when it is a temporary of the file named `base`
// ("<base>.tmp-<pid>-XXXXXX", the prefix compared with `sameText`), else 0.
std::uint64_t TemporaryOwner(std::string_view name, const std::string& base,
                             bool (*sameText)(std::string_view, std::string_view));

// Writes all of `bytes` at the descriptor's offset; `done` counts what went.
bool WriteAll(FileStore::WriteFn write, int fd, std::string_view bytes, std::size_t& done);

using plat::CreateError;
using plat::ReadError;
using plat::WriteError;

}  // namespace plat::store
