// ScriptEngine: one script global (a duktape heap) with synchronous evaluation and
// native functions. A web page gets a fresh engine when it loads, so nothing a page
// defines survives into the next one.
//
//   web::ScriptEngine engine;
//   engine.defineFunction("add", [](const web::ScriptArguments& a) {
//       return std::optional<std::string>(std::to_string(a.int32(0) + a.int32(1)));
//   });
//   auto r = engine.evaluate("add(2, 3) + '!'");   // r.value() == "5!"
//
// A heap may use at most kMemoryLimit bytes; past it allocations fail and the script
// sees an error, so a page cannot take the process's memory. One run (an evaluation,
// or a call through call()) may take at most timeLimit() seconds of the main thread:
// past it the engine stops the script with an error (the script cannot catch it for
// long: every later step and allocation of that run fails too), and timedOut() says
// so from then on.
//
// Owned by its page (WebPage); main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace web {

// The arguments a script passed to a native function, read as the platform's
// script bridge reads them: a missing argument is undefined (0, "", false).
class ScriptArguments {
public:
    struct Value {
        bool present = false;
        bool isNumber = false;
        bool isString = false;
        double number = 0;     // ToNumber
        int32_t int32 = 0;     // ToInt32
        bool boolean = false;  // ToBoolean
        std::string text;      // ToString ("" for undefined and null)
    };

    explicit ScriptArguments(std::vector<Value> values) : values_(std::move(values)) {}
    size_t count() const { return values_.size(); }
    int32_t int32(size_t i) const { return i < values_.size() ? values_[i].int32 : 0; }
    double number(size_t i) const { return i < values_.size() ? values_[i].number : 0; }
    bool boolean(size_t i) const { return i < values_.size() && values_[i].boolean; }
    std::string text(size_t i) const { return i < values_.size() ? values_[i].text : std::string(); }
    const std::vector<Value>& values() const { return values_; }

private:
    std::vector<Value> values_;
};

// A native function: its result becomes a script string, nullopt undefined.
using NativeFunction = std::function<std::optional<std::string>(const ScriptArguments&)>;

class ScriptEngine {
public:
    static constexpr size_t kMemoryLimit = 64u << 20;
    static constexpr double kTimeLimit = 2.0;

    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Runs `source` as global code and returns its completion value as text:
    // "" for undefined and null. A syntax or runtime error is an Error whose
    // message reads like "ReferenceError: identifier 'x' undefined (line 3)".
    base::Result<std::string> evaluate(std::string_view source, std::string_view fileName = "eval");

    // Calls the function below its `arguments` on the context's stack, as duk_pcall
    // does (leaving the result or the error in its place), within the run's time limit.
    // True when it returned.
    bool call(int arguments);

    // The time one run may take, in seconds (tests shorten it); new engines start
    // with the default (kTimeLimit unless set; main thread only).
    double timeLimit() const;
    void setTimeLimit(double seconds);
    static void setDefaultTimeLimit(double seconds);
    // True once a run of this engine has been stopped for taking too long.
    bool timedOut() const;

    // Sets a global function of that name (replacing any), calling `fn`.
    void defineFunction(const std::string& name, NativeFunction fn);

    // The raw context, for the document bindings. Values left on its stack by a
    // caller are that caller's business; evaluate() leaves the stack as it found it.
    duk_context* context() const { return ctx_; }

    // Bytes the heap holds now.
    size_t memoryUsed() const;
    // The most the heap may hold, never above kMemoryLimit (tests lower it, to have the
    // engine refuse an allocation where they choose).
    void setMemoryLimit(size_t bytes);

    // Reads the error at stack index `index` as "Name: message (line N)".
    static std::string describeError(duk_context* ctx, int index);

    struct Allocator;

private:
    class Run;
    std::unique_ptr<Allocator> allocator_;
    duk_context* ctx_ = nullptr;
    std::vector<std::unique_ptr<NativeFunction>> natives_;
};

}  // namespace web
