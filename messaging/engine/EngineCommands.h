// EngineCommands: the list of the commands the engine launches, one entry a class. The
// engine makes each command it launches with NewCommand, which takes only a listed
// class, and the tests walk the same list (the owner-switch table gives every listed
// command its row), so a new command is listed once and tested from there.
#pragma once

#include <memory>

#include "messaging/engine/CCommand.h"

#define CUBBY_ENGINE_COMMANDS(X)      \
    X(CUserInfoCommand)               \
    X(CAddBlacklistCommand)           \
    X(CRemoveBlacklistCommand)        \
    X(CBlacklistStatusCommand)        \
    X(CBlacklistInfoCommand)          \
    X(CBlockPushCommand)              \
    X(CAddPushSettingCommand)         \
    X(CRemovePushSettingCommand)      \
    X(CQueryPushSettingCommand)       \
    X(CSubscribeCommand)              \
    X(CAccountCommand)                \
    X(CSearchAccountCommand)          \
    X(CUploadUserDataCommand)         \
    X(CDownloadUserDataCommand)       \
    X(CUploadUserInfoCommand)         \
    X(CSendFileCommand)               \
    X(CDownFileCommand)               \
    X(CDiscussionInfoCommand)         \
    X(CCreateInviteDiscussionCommand) \
    X(CInviteMemberDiscussionCommand) \
    X(CQuitDiscussionCommand)         \
    X(CRenameDiscussionCommand)       \
    X(CRemoveMemberDiscussionCommand) \
    X(CInviteStatusDiscussionCommand) \
    X(CSyncGroupCommand)              \
    X(CJoinGroupCommand)              \
    X(CQuitGroupCommand)              \
    X(CJoinChatRoomCommand)           \
    X(CQuitChatRoomCommand)           \
    X(CMessageCommand)                \
    X(CSyncMessageCommand)            \
    X(CChatMessageCommand)            \
    X(CHistoryCommand)                \
    X(CAddRelationCommand)

#define CUBBY_DECLARE_COMMAND(Command) class Command;
CUBBY_ENGINE_COMMANDS(CUBBY_DECLARE_COMMAND)
#undef CUBBY_DECLARE_COMMAND

template <typename Command>
inline constexpr bool kListedCommand = false;
#define CUBBY_LIST_COMMAND(Command) \
    template <>                     \
    inline constexpr bool kListedCommand<Command> = true;
CUBBY_ENGINE_COMMANDS(CUBBY_LIST_COMMAND)
#undef CUBBY_LIST_COMMAND

// A new command of a listed class, for CEngine::Launch or CCommand::LaunchNext.
template <typename Command>
std::unique_ptr<CCommand> NewCommand() {
    static_assert(kListedCommand<Command>, "list the command in CUBBY_ENGINE_COMMANDS (EngineCommands.h)");
    return std::make_unique<Command>();
}
