/*
 * Gives every driver operation of the base class an empty body, so a driver overrides only those
 * it supports. The getters leave their argument as handed in, the setters keep nothing, and
 * PrepareLink, SendSample, ReceiveSample and ListSamples call none of the continuations or done
 * procedures they are given.
 */
#include "sampler/SamplerClass.h"

TSamplerClass::TSamplerClass(QObject* Owner)
    : QObject(Owner)
{
}

TSamplerClass::~TSamplerClass() = default;

void TSamplerClass::GetErrorText(QString&) {}
void TSamplerClass::SetCompletionEvent(std::shared_ptr<TCompletionEvent>) {}
void TSamplerClass::SetWaveReader(TWaveSmoother*) {}
void TSamplerClass::SetSampleNames(const QStringList*) {}
void TSamplerClass::Abort() {}
void TSamplerClass::SetSourceStream(plat::TStream*) {}
void TSamplerClass::MapSamples(const TMapSamplesArgs&) {}
void TSamplerClass::SetProfile(const TSamplerProfile&) {}
void TSamplerClass::SetScsiCommandProc(TScsiCommandProc) {}
void TSamplerClass::SetReceiveStream(TFileAndMemoryStream*) {}
void TSamplerClass::SetStatusPanel(TStatusPanel*) {}
void TSamplerClass::SetMidiPorts(TMidiInput*, TMidiOutput*) {}
void TSamplerClass::SetSendThread(plat::TThread*) {}
void TSamplerClass::ClearAbort() {}
void TSamplerClass::GetSampleDirectory(TSampleDirectory&) {}
bool TSamplerClass::HasFailed() { return false; }
// The continuation is dropped uncalled, so no operation step after this one follows through the
// base driver.
void TSamplerClass::PrepareLink(TContinuation) {}
void TSamplerClass::SendSample(const TSendSampleArgs&) {}
void TSamplerClass::ReceiveSample(qint32, TReceiveDone) {}
void TSamplerClass::ListSamples(TContinuation, TSampleListView*) {}
void TSamplerClass::GetSampleName(QString&) {}
void TSamplerClass::GetNoticeText(QString&) {}
