#pragma once
// The characters a key-press handler receives for Enter and Esc.

#include <QChar>

namespace plat {

constexpr QChar EnterKey(13);
constexpr QChar EscapeKey(27);

}  // namespace plat
