// The one definition of the key the command tests hold (CommandTestKey.h).
#include "messaging/engine/CommandTestKey.h"

CommandTestKey::CommandTestKey() = default;
