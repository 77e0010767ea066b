// The one definition of the key test code holds (StoreTestKey.h).
#include "messaging/store/StoreTestKey.h"

StoreTestKey::StoreTestKey() = default;
