/*
 * Restores an execute block to the defaults the programs use, and fills in a six-byte INQUIRY
 * command.
 */
#include "platform/aspi/AspiRequests.h"

namespace plat {

void TAspiExecuteBlock::Reset()
{
    Status = AspiStatusPending;
    AdapterId = 0;
    Flags = 0;
    Target = 0;
    Lun = 0;
    DataLength = 0;
    Data = {};
    SenseLength = 14;
    CdbLength = 6;
    AdapterStatus = 0;
    TargetStatus = 0;
    PostProc = nullptr;
    Cdb.fill(0);
    Sense.fill(0);
    Transferred = 0;
}

void SetInquiryCdb(TAspiExecuteBlock& Block, quint32 Length)
{
    Block.Cdb.fill(0);
    Block.Cdb[0] = ScsiOpInquiry;
    // Length 36 gives bytes 2 to 4 as 0, 0, 36, while Cdb[1] and Cdb[5] stay 0 from the fill.
    Block.Cdb[2] = static_cast<quint8>(Length >> 16);
    Block.Cdb[3] = static_cast<quint8>(Length >> 8);
    Block.Cdb[4] = static_cast<quint8>(Length);
    Block.CdbLength = 6;
}

}  // namespace plat
