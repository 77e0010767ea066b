// Reading of property lists in their XML form, as far as the application's own
// lists need: an array of strings (the emoji of the emoji board).
// Free functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The strings of a property list whose root is an array, in order; items of other
// kinds are skipped. nullopt when the file is missing, not XML or not an array.
std::optional<std::vector<std::string>> readPlistStringArray(const std::filesystem::path& path);
std::optional<std::vector<std::string>> parsePlistStringArray(std::string_view xml);

}  // namespace base
