// The list a driver fills from the SCSI layer's worker: the dialog is told of new rows once per batch
// of rows that arrived while it was busy, and always sees every row in order.

#include "platform/threads/MainThread.h"
#include "sampler/SampleListView.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(SampleListView, RowsFromAnotherThreadReachTheMainThreadInOneNoticePerBatch)
{
    int Notices = 0;
    QList<TSampleListRow> Seen;
    TSampleListView View([&] {
        ++Notices;
        Seen = View.Rows();
    });
    std::thread Worker([&View] {
        for (int I = 0; I < 500; ++I)
            View.AddRow({QString::number(I), QStringLiteral("S%1").arg(I), "20 bytes", "16", "mono"});
    });
    Worker.join();
    plat::ProcessMainThreadCalls();
    EXPECT_EQ(Notices, 1);
    ASSERT_EQ(Seen.size(), 500);
    for (int I = 0; I < 500; ++I)
        EXPECT_EQ(Seen[I].Number, QString::number(I));

    // A row after the notice ran is told again.
    std::thread([&View] { View.AddRow({"500", "S500", "20 bytes", "16", "mono"}); }).join();
    plat::ProcessMainThreadCalls();
    EXPECT_EQ(Notices, 2);
    EXPECT_EQ(Seen.size(), 501);
}

}  // namespace
