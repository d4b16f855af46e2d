#pragma once
// The help file's pages, opened with the desktop's opener. HelpFile is the full path of the help
// file beside the program. Main thread.
//
// A topic of a context number is addressed as the help file with the fragment "context-<number>"
// (the default topic is the file itself); the help file's pages carry those anchors.

#include <QString>
#include <QUrl>

// The address of the default topic and of the topic of Context.
QUrl HelpTopicAddress(const QString& HelpFile);
QUrl HelpContextAddress(const QString& HelpFile, quint16 Context);

// Opens the default topic, or the topic of Context; false when the opener refused it.
bool ShowHelpTopic(const QString& HelpFile);
bool ShowHelpContext(const QString& HelpFile, quint16 Context);
