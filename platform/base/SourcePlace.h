// SourcePlace: where a call was written (file, line, function), taken as a default
// argument: `void f(SourcePlace caller = SourcePlace::current())`. It is
// std::source_location where the standard library offers it, and otherwise the
// compiler's own builtins, which gcc and clang both have: clang before 15 cannot
// compile libstdc++'s <source_location>, and the fuzz build uses the packaged clang.
#pragma once

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace base {

#if defined(__cpp_lib_source_location)
using SourcePlace = std::source_location;
#else
class SourcePlace {
public:
    static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                         const char* function = __builtin_FUNCTION()) {
        SourcePlace place;
        place.file_ = file;
        place.line_ = line;
        place.function_ = function;
        return place;
    }
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }
    constexpr const char* function_name() const { return function_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
    const char* function_ = "";
};
#endif

}  // namespace base
