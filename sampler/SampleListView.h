#pragma once
// The list a driver fills with the samples a sampler holds (ListSamples): one row per sample, the
// sample number as its caption, then the name, the size, the bits and the type ("mono"/"stereo").
// The Request sample dialog shows the rows in its list view.
//
// Clear and AddRow may be called from any thread (listings run in SCSI post procedures); the rows are
// kept here, and the Changed procedure, when given, runs on the main thread after a change so the
// dialog can show them: at once on the main thread, else handed over, one notice waiting at a time
// (it finds every row added before it runs), so a fast listing never piles notices up. Changes
// reported after the list was destroyed are dropped.

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct TSampleListRow {
    QString Number;
    QString Name;
    QString Size;
    QString Bits;
    QString Type;

    friend bool operator==(const TSampleListRow&, const TSampleListRow&) = default;
};

class TSampleListView {
public:
    using TChanged = std::function<void()>;

    explicit TSampleListView(TChanged Changed = {});
    ~TSampleListView();
    TSampleListView(const TSampleListView&) = delete;
    TSampleListView& operator=(const TSampleListView&) = delete;

    void Clear();
    void AddRow(const TSampleListRow& Row);
    int RowCount() const;
    QList<TSampleListRow> Rows() const;

private:
    void ReportChange();

    mutable std::mutex FMutex;  // guards FRows
    QList<TSampleListRow> FRows;
    TChanged FChanged;
    std::atomic<bool> FNoticePending{false};
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
