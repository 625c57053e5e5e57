#include "TLinkLoss.h"

QString LostWriteText(const QString& what, bool mayHaveArrived, const QString& reachedBefore) {
  QString t = mayHaveArrived ? QStringLiteral(
                                   "The connection was lost while the device was confirming "
                                   "%1: it may have arrived.")
                                   .arg(what)
                             : QStringLiteral(
                                   "The connection was lost before %1 reached the device: "
                                   "it was not written.")
                                   .arg(what);
  if (!reachedBefore.isEmpty())
    t += QStringLiteral(" Before it, %1 had reached the device.").arg(reachedBefore);
  return t + QStringLiteral(" Connect again and read the device to see what it holds.");
}
