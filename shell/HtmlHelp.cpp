/*
 * Turns the help file path into file URLs and passes them to the desktop opener.
 */
#include "shell/HtmlHelp.h"

#include "shell/OutsidePrograms.h"

QUrl HelpTopicAddress(const QString& HelpFile)
{
    return QUrl::fromLocalFile(HelpFile);
}

QUrl HelpContextAddress(const QString& HelpFile, quint16 Context)
{
    QUrl Address = QUrl::fromLocalFile(HelpFile);
    Address.setFragment(QStringLiteral("context-") + QString::number(Context));
    return Address;
}

bool ShowHelpTopic(const QString& HelpFile)
{
    return OpenWithDesktop(HelpTopicAddress(HelpFile));
}

bool ShowHelpContext(const QString& HelpFile, quint16 Context)
{
    return OpenWithDesktop(HelpContextAddress(HelpFile, Context));
}
