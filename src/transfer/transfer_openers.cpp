#include "transfer/transfer_openers.h"

#include "core/kdopeners.h"

void RegisterTransferOpeners()
{
}
