// base::Json in full: the JSON library's value type with the loose readers of
// JsonFwd.h. Headers that only name the type (references, declarations) include
// platform/base/JsonFwd.h instead, so the library is compiled only where it is used.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/base/JsonFwd.h"
