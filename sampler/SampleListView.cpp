/*
 * Keeps the rows under FMutex and reports each change: Changed runs at once on the main thread,
 * otherwise one notice at a time is posted there, tied to FAlive so it is dropped once the list is
 * gone.
 */
#include "sampler/SampleListView.h"

#include "platform/threads/MainThread.h"

TSampleListView::TSampleListView(TChanged Changed)
    : FChanged(std::move(Changed))
{
}

TSampleListView::~TSampleListView() = default;

void TSampleListView::Clear()
{
    {
        std::lock_guard Lock(FMutex);
        FRows.clear();
    }
    // Called outside the lock, so Changed can call Rows without locking FMutex again.
    ReportChange();
}

void TSampleListView::AddRow(const TSampleListRow& Row)
{
    {
        std::lock_guard Lock(FMutex);
        FRows.append(Row);
    }
    ReportChange();
}

int TSampleListView::RowCount() const
{
    std::lock_guard Lock(FMutex);
    return FRows.size();
}

QList<TSampleListRow> TSampleListView::Rows() const
{
    std::lock_guard Lock(FMutex);
    return FRows;
}

void TSampleListView::ReportChange()
{
    if (!FChanged)
        return;
    if (plat::IsMainThread()) {
        FChanged();
        return;
    }
    if (FNoticePending.exchange(true))
        return;
    plat::PostToMainThread(std::weak_ptr<const void>(FAlive), [this] {
        // Cleared before Changed runs, so a row added meanwhile posts a fresh notice.
        FNoticePending = false;
        FChanged();
    });
}
