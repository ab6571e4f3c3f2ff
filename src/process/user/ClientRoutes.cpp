#include "process/user/ClientRoutes.h"

#include "process/user/CUserCharacterPasswordCommand.h"
#include "process/user/CUserDeleteCommand.h"
#include "process/user/CUserEnterCommand.h"
#include "process/user/CUserMakeCommand.h"
#include "process/user/CUserRenameCommand.h"
#include "process/user/CUserSecondPasswordCommand.h"
#include "process/user/CUserSelectCommand.h"
#include "process/user/CUserSlotChangeCommand.h"

const ClientRoutes& ClientRoutes::Get() {
  static const ClientRoutes table = [] {
    ClientRoutes t;
    CUserEnterCommand::AddTo(t);
    CUserDeleteCommand::AddTo(t);
    CUserMakeCommand::AddTo(t);
    CUserCharacterPasswordCommand::AddTo(t);
    CUserSecondPasswordCommand::AddTo(t);
    CUserSelectCommand::AddTo(t);
    CUserRenameCommand::AddTo(t);
    CUserSlotChangeCommand::AddTo(t);
    return t;
  }();
  return table;
}
