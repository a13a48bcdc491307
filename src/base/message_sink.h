// The message sink of the table imports, the web-site builder and the atlas
// run: a text (CP1251) and its level, 0 information, 1 warning, 2 error.
// Every caller tests a sink before calling it, so an empty one drops the
// messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

using TK_MessageSink = std::function<void(const std::string& Text, int32_t Level)>;
