#pragma once
// A driver for a sampler link that this build cannot drive: every operation ends at once as a
// failure with the text "<what> is not available.", so a caller following the calling order always
// gets its end (the continuation, done with 0, 0, 0, the completion event, or a batch's error step)
// and HasFailed answers true until the next ClearAbort. Nothing is sent anywhere.

#include "sampler/SamplerClass.h"

#include <atomic>
#include <mutex>

class TUnavailableDriver : public TSamplerClass {
public:
    // What is missing, as the start of the error text ("The MIDI Sample Dump driver").
    explicit TUnavailableDriver(const QString& What, QObject* Owner = nullptr);

    void GetErrorText(QString& Text) override;
    void SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event) override;
    void Abort() override;
    void MapSamples(const TMapSamplesArgs& Args) override;
    void ClearAbort() override;
    bool HasFailed() override;
    void PrepareLink(TContinuation Continuation) override;
    void SendSample(const TSendSampleArgs& Args) override;
    void ReceiveSample(qint32 Number, TReceiveDone Done) override;
    void ListSamples(TContinuation Done, TSampleListView* List) override;

    QString ErrorText() const;

private:
    void Fail();

    const QString FErrorText;
    std::atomic<bool> FFailed{false};
    std::atomic<bool> FLastSendWasBatch{false};
    std::mutex FMutex;  // guards FEvent
    std::shared_ptr<TCompletionEvent> FEvent;
};
