#include "frame/SignInGeneration.h"

#include "frame/Helper.h"

namespace app {

SignInGeneration SignInGeneration::now() { return SignInGeneration(Helper::shareHelper().generation()); }

bool SignInGeneration::isCurrent() const { return Helper::shareHelper().generation() == value_; }

}  // namespace app
