// Messages of the libraries the program uses, kept off standard error.
#include "app/process/librarymessages.h"

#include <QtGlobal>

namespace
{

// An editor that pipes standard error and never drains it would block the program on a full pipe; the program
// has no log.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void keepLibraryMessagesOffStandardError()
{
    qInstallMessageHandler(dropMessage);
}
