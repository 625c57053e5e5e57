#pragma once
// Settings of the display connection made before the application object:
// the window and the tools that show it (benchmarks, screenshots) start the
// same way.

// On X11, repaints are sent in the request instead of through MIT-SHM,
// unless the environment already says (QT_XCB_NO_MITSHM) or asks to keep
// it (LUMOTUNE_XCB_SHM=1).
void PrepareDisplay();
