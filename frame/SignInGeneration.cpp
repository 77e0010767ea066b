#include "frame/SignInGeneration.h"

#include <atomic>

namespace frame {

namespace {

// Sign-ins and sign-outs of the process so far.
std::atomic<uint64_t> signIns{0};

}  // namespace

SignInGeneration SignInGeneration::now() { return SignInGeneration(signIns.load(std::memory_order_acquire)); }

bool SignInGeneration::isCurrent() const { return signIns.load(std::memory_order_acquire) == value_; }

void SignInGeneration::advance() { signIns.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace frame
