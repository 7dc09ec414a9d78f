// The three messages of a file that fails, in the words of the platform the
// game is written against; every store and loader throws these.
#pragma once
#include <string>

#include "runtime/exception.h"

namespace plat {

inline Exception ReadError(const std::string& path) {
    return Exception(Format("ファイル %s は開けません", QuotedPath(path).c_str()));
}
inline Exception CreateError(const std::string& path) {
    return Exception(Format("ファイル %s を作成できません", QuotedPath(path).c_str()));
}
inline Exception WriteError() { return Exception("ストリームへの書き込みエラー"); }

}  // namespace plat
