#include "platform/web/ScriptEngine.h"

#include <duktape.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/base/Log.h"
#include "platform/web/ScriptPush.h"

namespace web {

namespace {
double& defaultTimeLimit() {
    static double seconds = ScriptEngine::kTimeLimit;
    return seconds;
}
}  // namespace

// Every block carries its size in front, so the heap's total can be capped. The
// allocator is also the heap's user data, so it keeps the running script's deadline.
// The engine's time-out hook asks it every few thousand script steps; once it says
// stop, the engine unwinds the script whatever it catches. The engine's own long
// loops (a join of a billion-element array) run no script steps, so the hook is not
// asked: when it has not been asked kNativeGrace after the deadline, allocations
// fail, which ends such a loop. (Failing them while the engine unwinds a deep script
// would make that crawl.)
struct ScriptEngine::Allocator {
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kHeader = 16;
    static constexpr std::chrono::milliseconds kNativeGrace{100};
    size_t used = 0;
    size_t limit = kMemoryLimit;
    double timeLimit = defaultTimeLimit();
    int depth = 0;  // runs in progress (a native function may run script again)
    Clock::time_point deadline;
    Clock::time_point lastAsked;  // when the hook last asked
    bool stopping = false;        // the running script is past its deadline
    bool timedOut = false;

    // The hook's question.
    bool pastDeadline() {
        if (depth == 0) return false;
        lastAsked = Clock::now();
        if (!stopping && lastAsked >= deadline) stop();
        return stopping;
    }
    // An allocation's: true when a native loop has run on past the deadline (the hook
    // has not been asked since).
    bool nativeOverrun() {
        if (depth == 0 || lastAsked >= deadline) return false;
        if (Clock::now() < deadline + kNativeGrace) return false;
        stop();
        return true;
    }
    void stop() {
        stopping = true;
        timedOut = true;
    }

    static void* alloc(void* udata, duk_size_t size) {
        auto* self = static_cast<Allocator*>(udata);
        if (size > self->limit || self->used + size > self->limit) return nullptr;
        if (self->nativeOverrun()) return nullptr;
        auto* block = static_cast<char*>(std::malloc(size + kHeader));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof size);
        self->used += size;
        return block + kHeader;
    }
    static void* realloc(void* udata, void* ptr, duk_size_t size) {
        auto* self = static_cast<Allocator*>(udata);
        if (!ptr) return alloc(udata, size);
        char* block = static_cast<char*>(ptr) - kHeader;
        size_t old;
        std::memcpy(&old, block, sizeof old);
        if (size == 0) {
            free(udata, ptr);
            return nullptr;
        }
        if (size > old && (size > self->limit || self->used - old + size > self->limit)) return nullptr;
        if (size > old && self->nativeOverrun()) return nullptr;
        auto* moved = static_cast<char*>(std::realloc(block, size + kHeader));
        if (!moved) return nullptr;
        std::memcpy(moved, &size, sizeof size);
        self->used = self->used - old + size;
        return moved + kHeader;
    }
    static void free(void* udata, void* ptr) {
        if (!ptr) return;
        auto* self = static_cast<Allocator*>(udata);
        char* block = static_cast<char*>(ptr) - kHeader;
        size_t old;
        std::memcpy(&old, block, sizeof old);
        self->used -= old;
        std::free(block);
    }
};

// One run's deadline, set by the outermost run only.
class ScriptEngine::Run {
public:
    explicit Run(Allocator& allocator) : allocator_(allocator) {
        if (allocator_.depth++ == 0) {
            allocator_.stopping = false;
            allocator_.lastAsked = Allocator::Clock::now();
            allocator_.deadline = Allocator::Clock::now() + std::chrono::duration_cast<Allocator::Clock::duration>(
                                                                std::chrono::duration<double>(allocator_.timeLimit));
        }
    }
    ~Run() {
        if (--allocator_.depth == 0) allocator_.stopping = false;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

private:
    Allocator& allocator_;
};

}  // namespace web

// The engine's time-out hook: called every few thousand script steps.
extern "C" int cubby_script_should_stop(void* udata) {
    return udata && static_cast<web::ScriptEngine::Allocator*>(udata)->pastDeadline() ? 1 : 0;
}

namespace web {

namespace {

const char* const kStoppedMessage = "RangeError: the script ran too long and was stopped";

const char* const kNativeKey =
    "\xff"
    "native";

// Only reached for an error outside every protected call, which the engine never
// makes; there is no way to continue.
void fatal(void*, const char* message) {
    LOG_ERROR(std::string("script engine fatal error: ") + (message ? message : ""));
    std::abort();
}

// The engine unwinds by longjmp, which runs no destructor: the arguments are coerced
// (which may run the script's own valueOf and toString, and throw) onto the engine's
// stack before any C++ object is made, and the result is pushed protected
// (ScriptPush.h).
duk_ret_t callNative(duk_context* ctx) {
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kNativeKey);
    auto* fn = static_cast<NativeFunction*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    if (!fn) return 0;
    // Each argument's boolean, number, int32 and (not for undefined and null) text, in
    // the order the bridge has always read them.
    constexpr duk_idx_t kEach = 4;
    duk_require_stack(ctx, count * kEach);
    for (duk_idx_t i = 0; i < count; ++i) {
        duk_dup(ctx, i);
        duk_push_boolean(ctx, duk_to_boolean(ctx, -1));
        duk_remove(ctx, -2);
        duk_dup(ctx, i);
        duk_to_number(ctx, -1);
        duk_dup(ctx, i);
        duk_push_int(ctx, duk_to_int32(ctx, -1));
        duk_remove(ctx, -2);
        if (duk_is_null_or_undefined(ctx, i)) {
            duk_push_undefined(ctx);
        } else {
            duk_dup(ctx, i);
            duk_safe_to_string(ctx, -1);
        }
    }
    bool pushed = true;
    bool any = false;
    {
        std::vector<ScriptArguments::Value> values(static_cast<size_t>(count));
        for (duk_idx_t i = 0; i < count; ++i) {
            auto& v = values[static_cast<size_t>(i)];
            const duk_idx_t at = count + i * kEach;
            v.present = true;
            v.isNumber = duk_is_number(ctx, i);
            v.isString = duk_is_string(ctx, i);
            v.boolean = duk_get_boolean(ctx, at) != 0;
            v.number = duk_get_number(ctx, at + 1);
            v.int32 = duk_get_int(ctx, at + 2);
            duk_size_t len = 0;
            if (const char* text = duk_get_lstring(ctx, at + 3, &len)) v.text.assign(text, len);
        }
        std::optional<std::string> result;
        try {
            result = (*fn)(ScriptArguments(std::move(values)));
        } catch (const std::exception& e) {
            LOG_ERROR(std::string("native script function failed: ") + e.what());
        }
        if (result) {
            any = true;
            pushed = script::pushText(ctx, *result);
        }
    }
    return any ? script::returned(ctx, pushed) : 0;
}

}  // namespace

ScriptEngine::ScriptEngine() : allocator_(std::make_unique<Allocator>()) {
    ctx_ = duk_create_heap(&Allocator::alloc, &Allocator::realloc, &Allocator::free, allocator_.get(), &fatal);
    if (!ctx_) {
        LOG_ERROR("script engine: no heap");
        std::abort();
    }
}

ScriptEngine::~ScriptEngine() {
    if (ctx_) duk_destroy_heap(ctx_);
}

size_t ScriptEngine::memoryUsed() const { return allocator_->used; }

void ScriptEngine::setMemoryLimit(size_t bytes) { allocator_->limit = std::min(bytes, kMemoryLimit); }

std::string ScriptEngine::describeError(duk_context* ctx, int index) {
    std::string text;
    duk_dup(ctx, index);
    text = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    if (duk_is_object(ctx, index) && text.find("(line ") == std::string::npos) {
        duk_get_prop_string(ctx, index, "lineNumber");
        if (duk_is_number(ctx, -1))
            text += " (line " + std::to_string(static_cast<long>(duk_get_number(ctx, -1))) + ")";
        duk_pop(ctx);
    }
    return text;
}

base::Result<std::string> ScriptEngine::evaluate(std::string_view source, std::string_view fileName) {
    duk_idx_t top = duk_get_top(ctx_);
    duk_push_lstring(ctx_, fileName.data(), fileName.size());
    if (duk_pcompile_lstring_filename(ctx_, DUK_COMPILE_EVAL, source.data(), source.size()) != 0) {
        std::string why = describeError(ctx_, -1);
        duk_set_top(ctx_, top);
        return base::fail(why);
    }
    if (!call(0)) {
        std::string why = describeError(ctx_, -1);
        duk_set_top(ctx_, top);
        return base::fail(why);
    }
    std::string text;
    if (!duk_is_null_or_undefined(ctx_, -1)) text = duk_safe_to_string(ctx_, -1);
    duk_set_top(ctx_, top);
    return text;
}

bool ScriptEngine::call(int arguments) {
    bool ok = false;
    bool stopped = false;
    {
        Run run(*allocator_);
        ok = duk_pcall(ctx_, arguments) == DUK_EXEC_SUCCESS;
        stopped = allocator_->stopping;
    }
    if (stopped) {
        // Whatever the script made of the failures it met, the run was stopped.
        LOG_WARN("web page: a script ran longer than " << allocator_->timeLimit << " s and was stopped");
        duk_pop(ctx_);
        duk_push_string(ctx_, kStoppedMessage);
        return false;
    }
    return ok;
}

void ScriptEngine::setDefaultTimeLimit(double seconds) { defaultTimeLimit() = seconds; }

double ScriptEngine::timeLimit() const { return allocator_->timeLimit; }

void ScriptEngine::setTimeLimit(double seconds) { allocator_->timeLimit = seconds; }

bool ScriptEngine::timedOut() const { return allocator_->timedOut; }

void ScriptEngine::defineFunction(const std::string& name, NativeFunction fn) {
    natives_.push_back(std::make_unique<NativeFunction>(std::move(fn)));
    duk_push_global_object(ctx_);
    duk_push_c_function(ctx_, &callNative, DUK_VARARGS);
    duk_push_pointer(ctx_, natives_.back().get());
    duk_put_prop_string(ctx_, -2, kNativeKey);
    duk_put_prop_lstring(ctx_, -2, name.data(), name.size());
    duk_pop(ctx_);
}

}  // namespace web
