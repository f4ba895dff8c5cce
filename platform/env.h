// The environment as DOS programs see it: exact upper-case names, empty values read as unset,
// PATH with ";" separators.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zant::plat::env {

std::optional<std::string> get(std::string_view name);
// "NAME=value" entries, for a child's copy.
std::vector<std::string> block();
// Sets a variable of this program's view (an empty value removes it); children inherit the view.
void set(std::string_view name, std::string_view value);

}  // namespace zant::plat::env
