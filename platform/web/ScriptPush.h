// ScriptPush: how a native function of the script engine hands the engine what C++
// made, with no C++ object alive across the engine's throw. The engine reports a
// refused allocation (and a script's error) by unwinding with longjmp, which runs no
// destructor: a std::string or std::vector of the native function's frame would leak.
// So a value is pushed inside a protected call, which catches the throw there; the
// native function lets go of its objects, and only then throws the error on:
//
//   duk_ret_t elementInnerText(duk_context* ctx) {
//       const bool pushed = pushText(ctx, HtmlDocument::innerText(node));  // the temporary goes here
//       return returned(ctx, pushed);
//   }
//
// What a native function reads of its arguments it reads as views of the engine's own
// strings (argView), made before any C++ object. For the engine's bindings only.
#pragma once

#include <duktape.h>

#include <string_view>

namespace web::script {

// Runs `push` (which pushes one value and owns nothing that needs a destructor)
// protected: true with its value on the stack, false with the error in its place.
template <typename Push>
bool pushCaught(duk_context* ctx, const Push& push) {
    auto run = [](duk_context* c, void* udata) -> duk_ret_t {
        (*static_cast<const Push*>(udata))(c);
        return 1;
    };
    return duk_safe_call(ctx, run, const_cast<Push*>(&push), 0, 1) == DUK_EXEC_SUCCESS;
}

inline bool pushText(duk_context* ctx, std::string_view text) {
    return pushCaught(ctx, [text](duk_context* c) { duk_push_lstring(c, text.data(), text.size()); });
}

// What a native function returns once its C++ objects are gone: the value pushed, or
// the error caught in its place thrown on.
inline duk_ret_t returned(duk_context* ctx, bool pushed) { return pushed ? 1 : duk_throw(ctx); }

// The argument at `i` as text, as a script's String(v) gives it, coerced in place: the
// view is the engine's string, valid until the native function returns.
inline std::string_view argView(duk_context* ctx, duk_idx_t i) {
    duk_size_t len = 0;
    const char* s = duk_safe_to_lstring(ctx, i, &len);
    return {s, len};
}

}  // namespace web::script
