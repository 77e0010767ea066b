/*
 * Applies animated changes at once and leaves only the callbacks to the main run loop. Block
 * animations push their duration on a stack while their changes run, which is how
 * currentAnimationDuration() answers from inside them. Begin/commit animations use a second stack:
 * the setters edit its top entry and commitAnimations() pops it. Layer animations instead keep
 * running and finished flags, with a generation number by which a queued callback recognises that
 * it is out of date.
 */
#include "platform/ui/Animation.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

struct Keyframe {
    double start, length;
    std::function<void()> changes;
};

// `keyframes` is set only while animateKeyframes() collects steps. It points at a local of that
// call, so the block must be popped before the call returns.
struct Block {
    double duration = 0;
    std::vector<Keyframe>* keyframes = nullptr;
};

// The defaults hold for an animation whose setters are not called: 0.2 s, no delay.
struct Committed {
    std::string name;
    double duration = 0.2;
    double delay = 0;
    std::function<void(const std::string&, bool)> didStop;
};

// Never destroyed: views released during static destruction may still ask.
std::vector<Block>& blocks() {
    static auto* b = new std::vector<Block>();
    return *b;
}
std::vector<Committed>& commits() {
    static auto* c = new std::vector<Committed>();
    return *c;
}
bool enabled = true;
// Counts callbacks queued through after(). Layer animations post to the loop directly and are not
// included.
size_t pending = 0;

// Runs `done` once the clock has moved `seconds` on (next turn of the loop for 0).
void after(double seconds, std::function<void()> done) {
    ++pending;
    auto run = [done = std::move(done)] {
        // Lowered before the callback runs, so a completion that reads the count no longer finds
        // itself in it.
        --pending;
        done();
    };
    if (seconds > 0)
        base::RunLoop::main().postAfter(seconds, std::move(run));
    else
        base::RunLoop::main().post(std::move(run));
}

}  // namespace

void animate(double duration, std::function<void()> changes, AnimationCompletion completion) {
    animate(duration, 0, 0, std::move(changes), std::move(completion));
}

void animate(double duration, double delay, std::function<void()> changes, AnimationCompletion completion) {
    animate(duration, delay, 0, std::move(changes), std::move(completion));
}

void animate(double duration, double delay, unsigned options, std::function<void()> changes,
             AnimationCompletion completion) {
    if (!enabled) duration = delay = 0;
    duration = std::max(0.0, duration);
    delay = std::max(0.0, delay);
    // A stack lets blocks nest: inside a 0.1 s block within a 0.3 s one the current duration is
    // 0.1, and after the inner block it is 0.3 again.
    blocks().push_back({duration, nullptr});
    if (changes) changes();
    blocks().pop_back();
    if (options & AnimationOptionRepeat) return;
    if (completion) after(delay + duration, [completion] { completion(true); });
}

// Works in two passes: the first call only collects steps, then they are sorted by start and
// applied. Steps with equal starts keep the order they were added in, so starts 0.5, 0, 0.5 run as
// second, first, third.
void animateKeyframes(double duration, double delay, unsigned options, std::function<void()> keyframes,
                      AnimationCompletion completion) {
    std::vector<Keyframe> steps;
    blocks().push_back({std::max(0.0, duration), &steps});
    if (keyframes) keyframes();
    blocks().pop_back();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.start < b.start; });
    // Has no keyframe list, so an addKeyframe() made by a running step cannot grow `steps` during
    // the loop over it.
    blocks().push_back({std::max(0.0, duration), nullptr});
    for (auto& s : steps)
        if (s.changes) s.changes();
    blocks().pop_back();
    // The changes are already made; this call handles just the completion, with its delay, repeat
    // and disabled rules.
    animate(duration, delay, options, {}, std::move(completion));
}

void addKeyframe(double relativeStart, double relativeDuration, std::function<void()> changes) {
    // Searches from the innermost block outwards, so a step added inside a plain animate() still
    // reaches the keyframe group around it.
    for (auto it = blocks().rbegin(); it != blocks().rend(); ++it) {
        if (it->keyframes) {
            it->keyframes->push_back({relativeStart, relativeDuration, std::move(changes)});
            return;
        }
    }
    // Outside a keyframe group the step simply happens.
    if (changes) changes();
}

void beginAnimations(const std::string& name) {
    Committed c;
    c.name = name;
    commits().push_back(std::move(c));
}
// Acts on the innermost open begin; without one the value is dropped.
void setAnimationDuration(double s) {
    if (!commits().empty()) commits().back().duration = s;
}
void setAnimationDelay(double s) {
    if (!commits().empty()) commits().back().delay = s;
}
void setAnimationCurve(AnimationCurve) {}
void setAnimationDidStop(std::function<void(const std::string&, bool)> didStop) {
    if (!commits().empty()) commits().back().didStop = std::move(didStop);
}
void commitAnimations() {
    if (commits().empty()) return;
    Committed c = std::move(commits().back());
    commits().pop_back();
    // Negative times count as zero: delay -1 with duration 0.3 gives 0.3, not -0.7.
    double total = enabled ? std::max(0.0, c.delay) + std::max(0.0, c.duration) : 0;
    if (c.didStop) after(total, [c] { c.didStop(c.name, true); });
}

void setAnimationsEnabled(bool e) { enabled = e; }
bool areAnimationsEnabled() { return enabled; }
void performWithoutAnimation(const std::function<void()>& changes) {
    // Restores the earlier value instead of true, so a nested call does not switch animations back
    // on for its caller.
    bool was = enabled;
    enabled = false;
    blocks().push_back({0, nullptr});
    if (changes) changes();
    blocks().pop_back();
    enabled = was;
}

double currentAnimationDuration() {
    if (!enabled) return 0;
    // An open block takes precedence over an open begin/commit animation.
    if (!blocks().empty()) return blocks().back().duration;
    if (!commits().empty()) return commits().back().duration;
    return 0;
}

size_t pendingAnimationCount() { return pending; }

// ---- layer animations -----------------------------------------------------------------

std::shared_ptr<LayerAnimation> LayerAnimation::basic(std::string keyPath, std::optional<double> from,
                                                      std::optional<double> to) {
    auto a = std::make_shared<LayerAnimation>();
    a->keyPath = std::move(keyPath);
    a->fromValue = from;
    a->toValue = to;
    return a;
}

std::shared_ptr<LayerAnimation> LayerAnimation::keyframe(std::string keyPath, std::vector<double> values,
                                                         std::vector<double> keyTimes) {
    auto a = std::make_shared<LayerAnimation>();
    a->keyPath = std::move(keyPath);
    a->values = std::move(values);
    a->keyTimes = std::move(keyTimes);
    return a;
}

std::shared_ptr<LayerAnimation> LayerAnimation::group(std::vector<std::shared_ptr<LayerAnimation>> members) {
    auto a = std::make_shared<LayerAnimation>();
    a->animations = std::move(members);
    return a;
}

double LayerAnimation::totalTime() const {
    if (std::isinf(repeatCount)) return HUGE_VAL;
    double once = duration * (autoreverses ? 2 : 1);
    // A repeatCount below 1 still means one pass. With beginTime 0.5, duration 0.25, autoreverses
    // and repeatCount 3 the total is 0.5 + 0.5 x 3 = 2.
    return std::max(0.0, beginTime) + once * std::max(1.0, repeatCount);
}

std::optional<double> LayerAnimation::finalValue() const {
    if (std::isinf(repeatCount)) return std::nullopt;
    // A reversing animation ends where it began, so the first value counts, not the last. In both
    // directions keyframe values go before from/to.
    if (autoreverses) {
        if (!values.empty()) return values.front();
        return fromValue;
    }
    if (!values.empty()) return values.back();
    if (toValue) return toValue;
    return fromValue;
}

std::optional<double> LayerAnimation::presentedValue(const std::string& path) const {
    bool held = finished_ && !removedOnCompletion && (fillMode == FillMode::Forwards || fillMode == FillMode::Both);
    if (!running_ && !held) return std::nullopt;
    if (std::isinf(repeatCount)) return std::nullopt;
    std::optional<double> v;
    if (keyPath == path) v = finalValue();
    // The group's own flags decide whether anything shows; members' running state is not
    // consulted. If several members animate the path, the last one with a value wins, and members'
    // own groups are not searched.
    for (auto& m : animations) {
        if (!m || std::isinf(m->repeatCount)) continue;
        if (m->keyPath == path)
            if (auto mv = m->finalValue()) v = mv;
    }
    return v;
}

void LayerAnimation::started(std::weak_ptr<View> view, const std::string& key) {
    running_ = true;
    finished_ = false;
    // Each start and stop takes a new number, so callbacks queued for an earlier run see a
    // mismatch and return. An animation stopped before the next loop turn therefore sends no
    // didStart.
    unsigned gen = ++generation_;
    auto self = shared_from_this();
    base::RunLoop::main().post([self, gen] {
        if (gen != self->generation_) return;
        if (auto d = self->delegate.lock()) d->animationDidStart(*self);
    });
    double total = totalTime();
    if (std::isinf(total)) return;
    base::RunLoop::main().postAfter(total, [self, gen, view, key] {
        if (gen != self->generation_ || !self->running_) return;
        if (auto v = view.lock(); v && self->removedOnCompletion) {
            auto it = v->animations_.find(key);
            // The key may have been given to another animation since; only this one's own entry is
            // erased.
            if (it != v->animations_.end() && it->second == self) v->animations_.erase(it);
        }
        // Comes after the erase, so an animation that a callback adds under the same key is kept.
        self->stopped(true);
    });
}

void LayerAnimation::stopped(bool finished) {
    // A second stop is ignored, so one run reports its end once.
    if (!running_) return;
    running_ = false;
    finished_ = finished;
    // State is settled before the callbacks, so a delegate that reads the flags sees the animation
    // stopped.
    ++generation_;
    if (auto d = delegate.lock()) d->animationDidStop(*this, finished);
    if (didStop) didStop(*this, finished);
}

}  // namespace ui
