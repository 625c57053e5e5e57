#include "DisplaySetup.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareDisplay() {
  // The meters repaint a few small strips ten times a second. Through
  // MIT-SHM every such repaint first waits for a round trip to the X server
  // (the shared image must not change while the server still reads it);
  // sent in the request, the strips cost the window less and the server no
  // more. Larger repaints (a page shown) are rare.
  if (qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) return;
  if (qgetenv("LUMOTUNE_XCB_SHM") == "1") return;
  qputenv("QT_XCB_NO_MITSHM", "1");
}
