#pragma once
// A generated CD image shown as the last drive of the list, opened; the references a rip is checked
// against: the image's own bytes and cd-paranoia's rip of the same image; sox to read what was written.

#include "platform/cdrom/CdExtraction.h"
#include "tests/peers/cdimage/CdImage.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class CdDriveFixture : public ::testing::Test {
protected:
    // Three tracks whose lengths are multiples of neither block size: 300, 200 and 150 frames.
    cdimage::TCdImage Image{{300, 200, 150}};
    QString Cue;
    plat::HCDROM Drive = 0;

    void SetUp() override
    {
        Cue = Image.Write(TestDir(), QStringLiteral("disc"));
        ASSERT_FALSE(Cue.isEmpty());
        qputenv("QUORVEL_CD_IMAGES", Cue.toUtf8());
        qunsetenv("QUORVEL_CD_BAD_SECTORS");
    }
    void TearDown() override
    {
        if (Drive != 0)
            plat::CloseCDHandle(Drive);
        qunsetenv("QUORVEL_CD_IMAGES");
        qunsetenv("QUORVEL_CD_BAD_SECTORS");
    }

    // Opens the image drive (the last one of the list) as Drive.
    void OpenImageDrive()
    {
        plat::TCDList List;
        plat::GetCDList(List);
        ASSERT_GE(List.Num, 1);
        plat::TCDHandleParams Params;
        Params.HostAdapter = List.Cd[List.Num - 1].HostAdapter;
        Drive = plat::GetCDHandle(Params);
        ASSERT_NE(Drive, 0);
    }

    // Runs Program with Arguments; its standard output, or an empty array after a failure.
    static QByteArray Run(const QString& Program, const QStringList& Arguments)
    {
        QProcess Process;
        Process.start(Program, Arguments);
        if (!Process.waitForFinished(120000) || Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0) {
            ADD_FAILURE() << Program.toStdString() << " failed: " << Process.readAllStandardError().toStdString();
            return {};
        }
        return Process.readAllStandardOutput();
    }

    // cd-paranoia's WAV rip of track Track (1-based) of the image.
    QByteArray ReferenceRip(int Track) const { return ReferenceRip(QString::number(Track)); }
    // The same of a span of tracks ("1-3": the whole disc of three tracks as one file).
    QByteArray ReferenceRip(const QString& Span) const
    {
        const QString Out = TestDir() + QStringLiteral("/reference%1.wav").arg(Span);
        Run(QStringLiteral("cd-paranoia"), {QStringLiteral("-q"), QStringLiteral("-d"), Cue, QStringLiteral("-w"), Span, Out});
        return ReadFileBytes(Out);
    }

    // The samples sox reads from File, as raw signed little-endian samples of Bits bits.
    static QByteArray SoxSamples(const QString& File, int Bits)
    {
        return Run(QStringLiteral("sox"), {File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                           QStringLiteral("signed"), QStringLiteral("-b"), QString::number(Bits),
                                           QStringLiteral("-L"), QStringLiteral("-")});
    }
};
