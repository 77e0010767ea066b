// A command's source that uses the store with no include of its header, for the ctest
// case compile_fails.command_store_without_include (never built into a program). The
// case compiles it at the end of each of the engine's unity batches, as the build
// compiles the folder's files: with USES_THE_STORE it must fail in every batch, so no
// command reaches the store through what another file of its batch includes (the files
// granted the store are built apart from the batches).
#include "messaging/engine/CCommand.h"

#ifdef USES_THE_STORE
bool CommandWithoutStoreIncludeFlushes() { return CMessageStore::GetInstance().Flush(); }
#endif
