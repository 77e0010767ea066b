#include "frame/SignInGeneration.h"

#include "frame/Helper.h"

namespace frame {

SignInGeneration SignInGeneration::now() { return SignInGeneration(Helper::shareHelper().generation()); }

bool SignInGeneration::isCurrent() const { return Helper::shareHelper().generation() == value_; }

}  // namespace frame
